#!/usr/bin/python3
"""Writes the icon font's name table from the style sheet shipped with the font.

Every rule of the form ".fa-<name>:before { content: "\\f<code>"; }" (several names may share one
rule) gives one entry; the name loses its hyphens, as the program names icons ("life-ring" becomes
"lifering"). The output is a C++ fragment of initialiser rows {"name", 0xcode}, sorted by name, one
per distinct name; when two names collapse to the same text the first rule of the sheet wins.

Usage: build_icon_names.py <font-awesome.css> <output.inc>
"""

import re
import sys


def icon_names(css_text):
    rule = re.compile(r"((?:\.fa-[a-z0-9-]+:before\s*,?\s*)+)\{\s*content:\s*\"\\([0-9a-fA-F]+)\";\s*\}")
    selector = re.compile(r"\.fa-([a-z0-9-]+):before")
    table = {}
    for match in rule.finditer(css_text):
        code = int(match.group(2), 16)
        for name in selector.findall(match.group(1)):
            table.setdefault(name.replace("-", ""), code)
    return table


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    with open(sys.argv[1], encoding="utf-8") as f:
        table = icon_names(f.read())
    if not table:
        sys.exit("no icon rules found in " + sys.argv[1])
    with open(sys.argv[2], "w", encoding="utf-8") as out:
        out.write("// Generated from %s; do not edit.\n" % sys.argv[1])
        for name in sorted(table):
            out.write('{"%s", 0x%x},\n' % (name, table[name]))


if __name__ == "__main__":
    main()
