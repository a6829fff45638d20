# The two commands of the README. Both install what is missing first.
.PHONY: test demo setup

setup:
	@bash tools/setup

# Builds everything and runs every test: native (sanitizers), under Wine, fuzzing.
test: setup
	@bash tools/run-tests

# Runs the program's main job under Wine on examples/startlets.json.
demo: setup
	@bash tools/demo
