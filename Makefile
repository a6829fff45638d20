# The commands of the README. Each installs what is missing first.
.PHONY: test demo dist setup

setup:
	@bash tools/setup

# Builds everything and runs every test: native (sanitizers), under Wine, fuzzing.
test: setup
	@bash tools/run-tests

# Runs the program's main job under Wine on examples/startlets.json.
demo: setup
	@bash tools/demo

# Builds the release zip, dist/startlets-<version>-windows-x64.zip, checks it
# and prints its SHA-256.
dist: setup
	@bash tools/dist
