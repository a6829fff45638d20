#!/usr/bin/env python3
"""Checks that the README's samples and links cannot go stale unnoticed.

Usage: check_readme.py REPOSITORY_ROOT

1. No source position (a source file name with a line number) in README.md
   or in docs/*.txt: positions change with every edit of the code, so the
   samples write "<file>:<line>" in their place.
2. Every log line of a README code block (a line that starts with a time,
   after an optional "ERROR: " badge) has the program's line form with that
   placeholder: "HH:MM:SS.ffffff <file>:<line>: message". So has every line of
   docs/demo-output.txt that starts with a time, its colours removed.
3. A code block right after "<!-- sample of docs/NAME -->" shows lines of
   that file (colours removed), in the file's order; a line "..." stands for
   lines left out. Each of the demo's files under docs/ has such a sample.
4. Every link to a section ("#anchor") leads to a heading of the README, and
   every section ("## " heading) is listed in the table of contents.

Prints one line per failure and a closing "N passed, M failed"; exits
non-zero on any failure.
"""

import re
import sys
from pathlib import Path

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, str(Path(__file__).resolve().parent.parent))
from check_tally import Checks  # noqa: E402  (tests/check_tally.py)

SOURCE_POSITION = re.compile(r"\b[\w-]+\.(?:cpp|hpp|h|inc):\d+")
TIME = r"\d{2}:\d{2}:\d{2}\.\d{6}"
LOG_LINE_START = re.compile(rf"^\s*(?:ERROR: )?{TIME}\b")
LOG_LINE = re.compile(rf"^\s*(?:ERROR: )?{TIME} <file>:<line>: \S")
COLOURS = re.compile(r"\x1b\[[0-9;]*m")
SAMPLE_MARK = re.compile(r"^<!-- sample of (docs/[\w.-]+) -->$")
DEMO_FILES = ["docs/demo-output.txt", "docs/demo-windows.txt", "docs/demo-capture.txt"]



def code_blocks(lines):
    """(index of the opening fence, the block's lines) for each fenced block."""
    blocks = []
    start = None
    for index, line in enumerate(lines):
        if line.lstrip().startswith("```"):
            if start is None:
                start = index
            else:
                blocks.append((start, lines[start + 1:index]))
                start = None
    return blocks


def github_anchor(heading: str) -> str:
    """The anchor that the repository host gives a heading's text."""
    text = heading.strip().lower()
    text = re.sub(r"[^\w\- ]", "", text)
    return text.replace(" ", "-")


def headings(lines):
    """(level, text) of each heading outside code blocks."""
    found = []
    fenced = False
    for line in lines:
        if line.lstrip().startswith("```"):
            fenced = not fenced
            continue
        match = re.match(r"^(#{1,6}) (.+)$", line)
        if match and not fenced:
            found.append((len(match.group(1)), match.group(2)))
    return found


def check_positions(checks, root):
    for path in [root / "README.md", *sorted((root / "docs").glob("*.txt"))]:
        found = [f"{number}: {match.group()}"
                 for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1)
                 for match in SOURCE_POSITION.finditer(line)]
        checks.check(not found, f"{path.relative_to(root)}: source positions at lines "
                                f"{', '.join(found[:5])}{' ...' if len(found) > 5 else ''}")


def check_log_lines(checks, lines, demo_output):
    log_lines = 0
    for start, block in code_blocks(lines):
        for offset, line in enumerate(block, 1):
            if LOG_LINE_START.match(line):
                log_lines += 1
                checks.check(LOG_LINE.match(line) is not None,
                             f"README.md:{start + 1 + offset}: not the log line form: {line}")
    checks.check(log_lines > 0, "README.md shows no log lines")
    for number, line in enumerate(demo_output, 1):
        if LOG_LINE_START.match(line):
            checks.check(LOG_LINE.match(line) is not None,
                         f"docs/demo-output.txt:{number}: not the log line form: {line}")


def check_samples(checks, root, lines):
    sampled = set()
    blocks = dict(code_blocks(lines))
    for index, line in enumerate(lines):
        match = SAMPLE_MARK.match(line.strip())
        if not match:
            continue
        name = match.group(1)
        if not checks.check(index + 1 in blocks, f"README.md:{index + 1}: {name}: no code block follows"):
            continue
        source = root / name
        if not checks.check(source.is_file(), f"README.md:{index + 1}: no file {name}"):
            continue
        sampled.add(name)
        wanted = [COLOURS.sub("", l).rstrip() for l in source.read_text(encoding="utf-8").splitlines()]
        position = 0
        for offset, shown in enumerate(blocks[index + 1], 3):
            if shown.strip() == "...":
                continue
            try:
                position = wanted.index(shown.rstrip(), position) + 1
            except ValueError:
                checks.check(False, f"README.md:{index + offset}: not in {name} "
                                    f"(or out of its order): {shown}")
                continue
            checks.passed += 1
    for name in DEMO_FILES:
        checks.check(name in sampled, f"README.md has no sample of {name}")


def check_links(checks, lines):
    found = headings(lines)
    anchors = {github_anchor(text) for _, text in found}
    text = "\n".join(lines)
    for link in re.findall(r"\]\(#([^)]+)\)", text):
        checks.check(link in anchors, f"README.md: link #{link} leads to no heading")
    listed = set(re.findall(r"^\s*- \[[^\]]+\]\(#([^)]+)\)", text, flags=re.M))
    for level, heading in found:
        if level == 2 and heading != "Contents":
            checks.check(github_anchor(heading) in listed,
                         f"README.md: section '{heading}' is not in the table of contents")


def main() -> int:
    root = Path(sys.argv[1]).resolve()
    lines = (root / "README.md").read_text(encoding="utf-8").splitlines()
    demo_output = [COLOURS.sub("", l)
                   for l in (root / "docs/demo-output.txt").read_text(encoding="utf-8").splitlines()]
    checks = Checks()
    check_positions(checks, root)
    check_log_lines(checks, lines, demo_output)
    check_samples(checks, root, lines)
    check_links(checks, lines)
    return checks.summary()


if __name__ == "__main__":
    sys.exit(main())
