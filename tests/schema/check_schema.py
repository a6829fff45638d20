#!/usr/bin/env python3
"""Checks startlets.schema.json against the configuration decoder's rules.

Usage: check_schema.py REPOSITORY_ROOT ACTION_NAMES_PROGRAM
       check_schema.py REPOSITORY_ROOT --documents DOCUMENT...

1. The schema is a valid draft 2020-12 schema and describes every key, each
   with a description and a default. Its list of action names is the action
   table's, which ACTION_NAMES_PROGRAM prints one a line, and the
   descriptions of "action" and "procsaction" name every action.
2. Every startlets configuration under examples/ and docs/ validates, and its
   "$schema" reference, if any, leads to the schema from the file's folder.
3. Small documents: the schema accepts what the decoder accepts (null for
   every key, unknown keys, "$schema") and rejects the type errors that make
   the decoder fail the load.

The second form checks only that the schema is valid and that every DOCUMENT
given (a configuration that the program printed, meant to sit beside the
schema) validates.

Prints one line per failure and a closing "N passed, M failed"; exits
non-zero on any failure.
"""

import json
import subprocess
import sys
from pathlib import Path

from jsonschema import Draft202012Validator
from jsonschema.exceptions import SchemaError

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, str(Path(__file__).resolve().parent.parent))
from check_tally import Checks  # noqa: E402  (tests/check_tally.py)

SCHEMA_NAME = "startlets.schema.json"

# Every entry key and the kind of value the decoder stores it as.
ENTRY_KEYS = {
    "name": "text",
    "path": "text",
    "disabled": "boolean",
    "procname": "text",
    "adopt": "boolean",
    "procs": "text list",
    "procsaction": "action",
    "flags": "text list",
    "commandline": "text",
    "expand": "boolean",
    "workdir": "text",
    "action": "action",
    "actionparams": "offset list",
    "actiondelay": "integer",
    "windowtitle": "text",
    "windowclass": "text",
    "waitwindow": "integer",
    "watch": "integer",
    "children": "boolean",
    "monitor": "monitor",
    "position": "position",
    "windowstate": "window state",
    "layouts": "layouts",
    "startstate": "start state",
    "after": "text list",
    "startdelay": "integer",
    "computers": "text list",
    "days": "days",
    "power": "power",
    "app": "app",
    "waitfor": "wait conditions",
    "waitfortimeout": "wait time-out",
}

# The top-level keys besides "entries", and the keys of a layout.
TOP_KEYS = {"settle", "hotkey", "notify"}
LAYOUT_KEYS = {"comment", "monitors", "primary", "monitor", "position", "windowstate"}

# For each kind: a value of that kind the decoder takes, and values of the
# wrong kind that it rejects as type errors.
GOOD_VALUE = {
    "text": "Editor",
    "boolean": True,
    "text list": ["a", None, ""],
    "action": "click",
    "offset list": ["200", "-15", "+3"],
    "integer": -2500,
    "monitor": 2,
    "position": ["-8", "+0", "33.3%", "100%"],
    "window state": "maximized",
    "start state": "minimized",
    "layouts": [{"monitors": 2, "primary": "1920x1080", "monitor": 2,
                 "position": ["0", "0", "50%", "100%"], "windowstate": "maximized"},
                {"primary": "1366X768", "windowstate": ""}, None],
    "days": ["Mon", "sun"],
    "power": "Battery",
    "app": "Contoso.Notes_8wekyb3d8bbwe!App",
    "wait conditions": ["path:\\\\nas\\share", "HOST:mail.example.com:993", "host:[::1]:65535",
                        "Process:vpn*.exe"],
    "wait time-out": 86400000,
}
WRONG_VALUES = {
    "text": [5, True, ["x"], {}],
    "boolean": ["true", 1],
    "text list": ["a.exe", 5, {}, [5], [True], [["x"]]],
    "action": [5, True, ["hide"]],
    "offset list": ["200", 200, [200, 15], ["200", 15]],
    "integer": ["1500", 1.5, True, [1], 2**63, -(2**63) - 1],
    "monitor": ["1", 1.5, True, [1], 2**63],
    "position": ["0 0 10 10", 5, {}, [0, 0, 10, 10], ["0", "0", 10, "10"]],
    "window state": [5, True, ["normal"]],
    "start state": [5, True, ["normal"]],
    "layouts": [{"monitors": 2, "monitor": 2}, "x", [5], [["x"]], [{"monitors": "2", "monitor": 1}],
                [{"primary": 1920, "monitor": 1}], [{"monitors": 1, "position": "0"}]],
    "days": ["mon", 5, {}, [5], [True]],
    "power": [5, True, ["ac"]],
    "app": [5, True, ["Contoso.Notes_8wekyb3d8bbwe!App"]],
    "wait conditions": ["path:D:\\", 5, {}, [5], [True], [None]],
    "wait time-out": ["60000", 1.5, True, [1]],
}

# Whole documents beyond the per-key table.
ACCEPTED_DOCUMENTS = {
    "top-level null": None,
    "empty object": {},
    "null entries": {"entries": None},
    "empty entries": {"entries": []},
    "null item in entries": {"entries": [None]},
    "empty entry": {"entries": [{}]},
    "$schema key": {"$schema": "./startlets.schema.json", "entries": []},
    "comments and keys starting with _": {"comment": [1, {"x": None}], "_note": 1,
                                           "entries": [{"comment": 7, "_x": "y"}]},
    "int64 limits": {"entries": [{"actiondelay": 2**63 - 1, "waitwindow": -(2**63), "watch": 0}]},
    "empty actions": {"entries": [{"action": "", "procsaction": None}]},
    "placement": {"entries": [{"monitor": 0, "position": ["50%", "-8", "0.5%", "1"],
                                "windowstate": "", "startstate": "normal"}]},
    "settle and hot key": {"settle": 0, "hotkey": "ctrl + alt + f24", "entries": []},
    "most settle, hot key with every modifier": {"settle": 600000,
                                                  "hotkey": "Win+Shift+Alt+Ctrl+0"},
    "null settle and hot key": {"settle": None, "hotkey": None},
    "notify in any case": {"notify": "Always", "entries": []},
    "waitfor with a zero time-out": {"entries": [{"waitfor": ["host:10.0.0.1:1"],
                                                  "waitfortimeout": 0}]},
    "layout with notes": {"entries": [{"layouts": [{"comment": "docked", "_x": 1, "monitors": 1,
                                                    "monitor": 0}]}]},
}
REJECTED_DOCUMENTS = {
    "top-level array": [],
    "top-level string": "entries",
    "top-level number": 1,
    "string for entries": {"entries": "x"},
    "object for entries": {"entries": {"name": "x"}},
    "number inside entries": {"entries": [5]},
    "string inside entries": {"entries": ["x"]},
    "list inside entries": {"entries": [[]]},
    "unknown action": {"entries": [{"action": "minimise"}]},
    "action with capital": {"entries": [{"action": "Hide"}]},
    "unknown procsaction": {"entries": [{"procsaction": "kill"}]},
    "fraction as x offset": {"entries": [{"actionparams": ["1.5", "2"]}]},
    "word as y offset": {"entries": [{"actionparams": ["1", "x"]}]},
    "empty third offset": {"entries": [{"actionparams": ["1", "2", ""]}]},
    "null offset": {"entries": [{"actionparams": [None, "2"]}]},
    "type error in a later entry": {"entries": [{"name": "ok"}, None, {"watch": "5"}]},
    # Skipped by the decoder, flagged by the schema as --check warns of them.
    "unknown key in an entry": {"entries": [{"action_delay": "x"}]},
    "unknown key at the top level": {"entires": []},
    # Decoded, but stopped by the start-up checks.
    "negative monitor": {"entries": [{"monitor": -1}]},
    "three position values": {"entries": [{"position": ["0", "0", "10"]}]},
    "five position values": {"entries": [{"position": ["0", "0", "10", "10", "10"]}]},
    "zero width": {"entries": [{"position": ["0", "0", "0", "10"]}]},
    "zero percent height": {"entries": [{"position": ["0", "0", "10", "0.0%"]}]},
    "negative width": {"entries": [{"position": ["0", "0", "-10", "10"]}]},
    "percentage above 100": {"entries": [{"position": ["0", "0", "100.5%", "10"]}]},
    "negative percentage": {"entries": [{"position": ["-5%", "0", "10", "10"]}]},
    "null position value": {"entries": [{"position": [None, "0", "10", "10"]}]},
    "windowstate with capital": {"entries": [{"windowstate": "Maximized"}]},
    "unknown startstate": {"entries": [{"startstate": "hidden"}]},
    "negative settle": {"settle": -1},
    "settle above ten minutes": {"settle": 600001},
    "settle as text": {"settle": "2000"},
    "notify that names no choice": {"notify": "loud"},
    "hot key without a modifier": {"hotkey": "L"},
    "hot key without a key": {"hotkey": "Ctrl+Alt"},
    "hot key beyond F24": {"hotkey": "Ctrl+F25"},
    "hot key with an unknown modifier": {"hotkey": "Control+L"},
    "hot key as a list": {"hotkey": ["Ctrl", "L"]},
    "layout without a condition": {"entries": [{"layouts": [{"monitor": 2}]}]},
    "layout with a null condition only": {"entries": [{"layouts": [{"monitors": None,
                                                                    "monitor": 2}]}]},
    "layout without a placement key": {"entries": [{"layouts": [{"monitors": 2}]}]},
    "unknown key in a layout": {"entries": [{"layouts": [{"monitors": 2, "monitor": 1,
                                                          "monitorz": 2}]}]},
    "zero monitors": {"entries": [{"layouts": [{"monitors": 0, "monitor": 1}]}]},
    "malformed size": {"entries": [{"layouts": [{"primary": "1920*1080", "monitor": 1}]}]},
    "zero width size": {"entries": [{"layouts": [{"primary": "0x1080", "monitor": 1}]}]},
    "bad position in a layout": {"entries": [{"layouts": [{"monitors": 1,
                                                           "position": ["0", "0", "0", "1"]}]}]},
    "empty waitfor": {"entries": [{"waitfor": []}]},
    "waitfor of an unknown kind": {"entries": [{"waitfor": ["disk:D:\\"]}]},
    "waitfor path without a path": {"entries": [{"waitfor": ["path:"]}]},
    "waitfor host without a port": {"entries": [{"waitfor": ["host:mail.example.com"]}]},
    "waitfor host without a name": {"entries": [{"waitfor": ["host::993"]}]},
    "waitfor IPv6 address without brackets": {"entries": [{"waitfor": ["host:::1:8080"]}]},
    "waitfor port 0": {"entries": [{"waitfor": ["host:x:0"]}]},
    "waitfor port above 65535": {"entries": [{"waitfor": ["host:x:65536"]}]},
    "negative waitfortimeout": {"entries": [{"waitfortimeout": -1}]},
    "waitfortimeout above one day": {"entries": [{"waitfortimeout": 86400001}]},
    "windowstate with capital in a layout": {"entries": [{"layouts": [{"monitors": 1,
                                                                       "windowstate": "Normal"}]}]},
}



def example_configurations(root):
    """Every *.json under examples/ and docs/ that is a startlets configuration:
    an object with an "entries" key (any case) or a reference to the schema."""
    found = []
    for folder in ("examples", "docs"):
        for path in sorted((root / folder).rglob("*.json")):
            try:
                document = json.loads(path.read_text(encoding="utf-8"))
            except (UnicodeDecodeError, json.JSONDecodeError) as error:
                found.append((path, error))
                continue
            if not isinstance(document, dict):
                continue
            keys = {key.lower() for key in document}
            if "entries" in keys or str(document.get("$schema", "")).endswith(SCHEMA_NAME):
                found.append((path, document))
    return found


def action_names(program):
    """The names of the program's action table, in table order."""
    output = subprocess.run([program], check=True, capture_output=True, text=True).stdout
    return output.split()


def check_action_names(checks, schema, names):
    checks.check(len(names) == len(set(names)) and names, f"action table names {names}")
    enum = schema.get("$defs", {}).get("action", {}).get("enum", [])
    checks.check(
        enum == [*names, "", None],
        f"schema action names {enum} are not the action table's {names} followed by \"\" and null",
    )
    entry = schema.get("$defs", {}).get("entry", {}).get("properties", {})
    for key in ("action", "procsaction"):
        description = entry.get(key, {}).get("description", "")
        for name in names:
            checks.check(f'\"{name}\"' in description, f"{key} description does not name {name!r}")


def check_schema_itself(checks, schema):
    try:
        Draft202012Validator.check_schema(schema)
        checks.check(True, "")
    except SchemaError as error:
        checks.check(False, f"schema is not a valid draft 2020-12 schema: {error.message}")
    checks.check(
        schema.get("$schema") == "https://json-schema.org/draft/2020-12/schema",
        "schema does not declare draft 2020-12",
    )
    described = dict(schema.get("properties", {}))
    described.update(schema.get("$defs", {}).get("entry", {}).get("properties", {}))
    # Besides the fields: the keys that are free for notes and for editors.
    known = {"entries", "comment", "$schema", *TOP_KEYS, *ENTRY_KEYS}
    checks.check(
        set(described) == known,
        f"schema keys {sorted(described)} differ from {sorted(known)}",
    )
    for key, definition in described.items():
        checks.check(
            "description" in definition and "default" in definition,
            f"key {key!r} lacks a description or a default",
        )
    # A layout's placement keys are the entry's own, by reference.
    layout = schema.get("$defs", {}).get("layout", {}).get("properties", {})
    checks.check(set(layout) == LAYOUT_KEYS,
                 f"layout keys {sorted(layout)} differ from {sorted(LAYOUT_KEYS)}")
    for key, definition in layout.items():
        checks.check(
            ("description" in definition and "default" in definition)
            or definition.get("$ref") == f"#/$defs/entry/properties/{key}",
            f"layout key {key!r} lacks a description or a default",
        )


def check_examples(checks, root, validator):
    examples = example_configurations(root)
    checks.check(bool(examples), "no startlets configuration found under examples/ or docs/")
    for path, document in examples:
        name = path.relative_to(root)
        if isinstance(document, Exception):
            checks.check(False, f"{name} is not valid JSON: {document}")
            continue
        errors = [f"{list(e.absolute_path)}: {e.message}" for e in validator.iter_errors(document)]
        checks.check(not errors, f"{name} does not validate: {errors}")
        reference = document.get("$schema")
        if reference is not None:
            target = (path.parent / reference).resolve()
            checks.check(
                target == (root / SCHEMA_NAME).resolve(),
                f"{name}: \"$schema\" {reference!r} does not lead to {SCHEMA_NAME}",
            )


def check_documents(checks, validator, names):
    def expect(document, accepted, what):
        valid = validator.is_valid(document)
        checks.check(valid == accepted, f"{'rejected' if accepted else 'accepted'} {what}: {json.dumps(document)}")

    for name in names:
        for key in ("action", "procsaction"):
            expect({"entries": [{key: name}]}, True, f"action {name} for {key}")

    for key, kind in ENTRY_KEYS.items():
        expect({"entries": [{key: None}]}, True, f"null for {key}")
        expect({"entries": [{key: GOOD_VALUE[kind]}]}, True, f"{kind} for {key}")
        for wrong in WRONG_VALUES[kind]:
            expect({"entries": [{key: wrong}]}, False, f"wrong kind for {key} ({kind})")
    for what, document in ACCEPTED_DOCUMENTS.items():
        expect(document, True, what)
    for what, document in REJECTED_DOCUMENTS.items():
        expect(document, False, what)


def check_documents_given(checks, paths, validator):
    for path in paths:
        try:
            document = json.loads(Path(path).read_text(encoding="utf-8"))
        except (OSError, UnicodeDecodeError, json.JSONDecodeError) as error:
            checks.check(False, f"{path} cannot be read as JSON: {error}")
            continue
        errors = [f"{list(e.absolute_path)}: {e.message}" for e in validator.iter_errors(document)]
        checks.check(not errors, f"{path} does not validate: {errors}")


def main():
    documents = len(sys.argv) >= 3 and sys.argv[2] == "--documents"
    if len(sys.argv) != 3 and not (documents and len(sys.argv) > 3):
        print("usage: check_schema.py REPOSITORY_ROOT ACTION_NAMES_PROGRAM\n"
              "       check_schema.py REPOSITORY_ROOT --documents DOCUMENT...", file=sys.stderr)
        return 2
    root = Path(sys.argv[1]).resolve()
    checks = Checks()
    schema = json.loads((root / SCHEMA_NAME).read_text(encoding="utf-8"))
    check_schema_itself(checks, schema)
    validator = Draft202012Validator(schema)
    if documents:
        check_documents_given(checks, sys.argv[3:], validator)
    else:
        names = action_names(sys.argv[2])
        check_action_names(checks, schema, names)
        check_examples(checks, root, validator)
        check_documents(checks, validator, names)
    return checks.summary()


if __name__ == "__main__":
    sys.exit(main())
