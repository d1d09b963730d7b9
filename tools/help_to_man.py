"""Turns the text of `ostrel4 --help` into a man page (roff, section 1).

Used by the build (cmake/OstrelInstall.cmake):
    ostrel4 --help | /usr/bin/python3 tools/help_to_man.py <version> > ostrel4.1
The help text has a usage line, a name line, free paragraphs (the batch modes, exit statuses), then the
"Options:" and "Arguments:" tables of QCommandLineParser: an entry starts two spaces in, its description
begins in a column of its own and may continue on lines indented to that column.
"""
import re
import sys

ENTRY = re.compile(r"^  (\S.*?)(?:\s{2,}(\S.*))?$")


def roff(text):
    text = text.replace("\\", "\\e").replace("-", "\\-")
    # A line starting with a dot or an apostrophe would be read as a request.
    if text.startswith((".", "'")):
        text = "\\&" + text
    return text


def table(lines):
    """The entries of an Options or Arguments block as (term, description)."""
    entries = []
    for line in lines:
        if not line.strip():
            continue
        if line.startswith("   ") and entries:
            entries[-1][1].append(line.strip())
            continue
        m = ENTRY.match(line)
        if m:
            entries.append((m.group(1).strip(), [m.group(2).strip()] if m.group(2) else []))
    return [(term, " ".join(words)) for term, words in entries]


def main(argv):
    version = argv[1] if len(argv) > 1 else ""
    lines = sys.stdin.read().splitlines()
    usage = next((l for l in lines if l.startswith("Usage:")), "Usage: ostrel4 [options] file")
    synopsis = re.sub(r"^Usage:\s*\S+", "ostrel4", usage)
    sections = {"Options:": [], "Arguments:": []}
    free = []
    current = None
    for line in lines:
        if line.startswith("Usage:"):
            continue
        if line in sections:
            current = line
            continue
        if current:
            sections[current].append(line)
        else:
            free.append(line)
    # The name line ("ostrel 4") is the help's title, not part of the description.
    while free and not free[0].strip():
        free.pop(0)
    if free and not free[0].startswith(" ") and len(free[0].split()) <= 3:
        free.pop(0)

    out = [
        '.TH OSTREL4 1 "" "ostrel4 %s" "User Commands"' % roff(version),
        ".SH NAME",
        "ostrel4 \\- reduces time\\-resolved LA\\-ICP\\-MS data",
        ".SH SYNOPSIS",
        ".B " + roff(synopsis),
        ".SH DESCRIPTION",
    ]
    paragraph_open = False
    for line in free:
        if not line.strip():
            out.append(".PP")
            paragraph_open = False
            continue
        if line.startswith(" "):
            # Examples keep their layout.
            out.extend([".nf", roff(line.strip()), ".fi"])
            paragraph_open = False
            continue
        if not paragraph_open:
            out.append(".PP")
            paragraph_open = True
        out.append(roff(line))
    for title, name in (("Options:", "OPTIONS"), ("Arguments:", "ARGUMENTS")):
        entries = table(sections[title])
        if not entries:
            continue
        out.append(".SH " + name)
        for term, description in entries:
            out.extend([".TP", ".B " + roff(term), roff(description)])
    sys.stdout.write("\n".join(out) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
