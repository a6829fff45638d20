"""The tally of the Python checks under tests/: each check passes or prints
one "FAIL: ..." line, and the run ends with "N passed, M failed"."""


class Checks:
    def __init__(self):
        self.passed = 0
        self.failed = 0

    def check(self, ok, what):
        """Counts one check; prints `what` when it failed. Returns `ok`."""
        if ok:
            self.passed += 1
        else:
            self.failed += 1
            print(f"FAIL: {what}")
        return ok

    def summary(self) -> int:
        """Prints the closing line; the exit status: 1 on any failure."""
        print(f"{self.passed} passed, {self.failed} failed")
        return 1 if self.failed else 0
