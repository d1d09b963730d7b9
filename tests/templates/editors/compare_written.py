"""Reads two processing-template files with Python's json module, numbers kept as the text they are
written with, and says whether they hold the same values. EDITS (JSON text, optional) is a list of
[path, value] pairs applied to the first file before the comparison: path is a list of keys and list
indices, value the JSON text of the value the second file should hold there.

usage: compare_written.py EXPECTED SAVED [EDITS]
prints {"equal": bool, "differences": [...]}"""
import json
import sys


class Number(str):
    """A number as its text in the file: 9007199254740993 and -0.0 stay what they are."""


def load(text):
    return json.loads(text, parse_int=Number, parse_float=Number, parse_constant=Number)


def differences(a, b, path=""):
    if isinstance(a, dict) and isinstance(b, dict):
        out = []
        for k in sorted(set(a) | set(b)):
            if k not in a or k not in b:
                out.append(f"{path}/{k}: only in {'saved' if k in b else 'expected'}")
            else:
                out += differences(a[k], b[k], f"{path}/{k}")
        return out
    if isinstance(a, list) and isinstance(b, list):
        if len(a) != len(b):
            return [f"{path}: {len(a)} items against {len(b)}"]
        out = []
        for i, (x, y) in enumerate(zip(a, b)):
            out += differences(x, y, f"{path}[{i}]")
        return out
    if type(a) is not type(b):
        return [f"{path}: {a!r} against {b!r}"]
    return [] if a == b else [f"{path}: {a!r} against {b!r}"]


# A file may begin with a UTF-8 byte-order mark, as the program reads and keeps it.
with open(sys.argv[1], encoding="utf-8-sig") as f:
    expected = load(f.read())
with open(sys.argv[2], encoding="utf-8-sig") as f:
    saved = load(f.read())
for path, value in json.loads(sys.argv[3]) if len(sys.argv) > 3 else []:
    place = expected
    for key in path[:-1]:
        place = place[key]
    place[path[-1]] = load(value)
diff = differences(expected, saved)
print(json.dumps({"equal": not diff, "differences": diff}))
