"""Turns the text of `ostrel4 --help` into a man page (roff, section 1).

Used by the build (cmake/OstrelInstall.cmake):
    ostrel4 --help | /usr/bin/python3 tools/help_to_man.py <version> > ostrel4.1
The help text has a usage line, a name line, free paragraphs (the batch modes, exit statuses), then the
"Options:" and "Arguments:" tables of QCommandLineParser: an entry starts two spaces in, its description
begins in a column of its own and may continue on lines indented to that column. The free text's
indented lines are such entries too (a command and what it does), or examples of one column. The
entries under the help's "Exit status:" line (a status and what it means) become the section EXIT
STATUS: the page states the statuses the program itself states, nothing else.
"""
import re
import sys

ENTRY = re.compile(r"^  (\S.*?)(?:\s{2,}(\S.*))?$")

def roff(text):
    # A double quote would end a macro's argument: written as its glyph, it reads the same everywhere.
    text = text.replace("\\", "\\e").replace("-", "\\-").replace('"', "\\(dq")
    # A line starting with a dot or an apostrophe would be read as a request.
    if text.startswith((".", "'")):
        text = "\\&" + text
    return text


def table(lines):
    """The entries of a block of two-column lines as (term, description); a line of one column is an
    entry without description."""
    entries = []
    column = None
    for line in lines:
        if not line.strip():
            continue
        # A continuation is indented to the description column (or, in the option tables, deeper than
        # an entry's two spaces).
        indent = len(line) - len(line.lstrip())
        if entries and (indent > 2 if column is None else indent >= column):
            entries[-1][1].append(line.strip())
            continue
        m = ENTRY.match(line)
        if m:
            entries.append((m.group(1).strip(), [m.group(2).strip()] if m.group(2) else []))
            column = line.index(m.group(2)) if m.group(2) else column
    return [(term, " ".join(words)) for term, words in entries]


def paragraphs(free):
    """The free text as blocks: ("text", lines) for a paragraph, ("entries", lines) for indented lines.
    A paragraph ends at an empty line, at an indented line and after a line that ends a sentence."""
    blocks = []
    for line in free:
        if not line.strip():
            blocks.append(None)
            continue
        kind = "entries" if line.startswith(" ") else "text"
        last = blocks[-1] if blocks else None
        if last and last[0] == kind and not (kind == "text" and last[1][-1].rstrip().endswith(".")):
            last[1].append(line)
        else:
            blocks.append((kind, [line]))
    return [b for b in blocks if b]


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
    exit_statuses = None
    for kind, block in paragraphs(free):
        if kind == "text" and block == ["Exit status:"]:
            exit_statuses = []
            continue
        if kind == "entries" and exit_statuses == []:
            exit_statuses = table(block)
            continue
        if kind == "text":
            out.append(".PP")
            out.extend(roff(line) for line in block)
            continue
        # A command and what it does, as a tagged paragraph; an example of one column keeps its layout.
        for term, description in table(block):
            if description:
                out.extend([".TP", ".B " + roff(term), roff(description)])
            else:
                out.extend([".RS 2", ".nf", roff(term), ".fi", ".RE"])
    for title, name in (("Options:", "OPTIONS"), ("Arguments:", "ARGUMENTS")):
        entries = table(sections[title])
        if not entries:
            continue
        out.append(".SH " + name)
        for term, description in entries:
            out.extend([".TP", ".B " + roff(term), roff(description)])
    if exit_statuses is not None:
        if not exit_statuses:
            sys.stderr.write("help_to_man.py: the help's \"Exit status:\" line has no statuses under it\n")
            return 1
        out.append(".SH EXIT STATUS")
        for status, meaning in exit_statuses:
            out.extend([".TP", (".I " if status == "n" else ".B ") + roff(status), roff(meaning)])
    sys.stdout.write("\n".join(out) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
