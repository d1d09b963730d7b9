"""Reads two processing-template files with Python's json module and says whether they hold the same
template once the first one's first step has its "Settings" entry KEY set to VALUE (JSON text).

usage: compare_tpl.py EXPECTED SAVED [KEY VALUE]
prints {"equal": bool, "differences": [...]}"""
import json
import sys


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
    if isinstance(a, bool) or isinstance(b, bool):
        return [] if a is b else [f"{path}: {a!r} against {b!r}"]
    return [] if a == b else [f"{path}: {a!r} against {b!r}"]


expected = json.load(open(sys.argv[1], encoding="utf-8"))
saved = json.load(open(sys.argv[2], encoding="utf-8"))
if len(sys.argv) > 4:
    expected["Actions"][0]["Settings"][sys.argv[3]] = json.loads(sys.argv[4])
diff = differences(expected, saved)
print(json.dumps({"equal": not diff, "differences": diff}))
