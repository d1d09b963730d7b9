"""Turns the text of `ostrel4 --help` into a man page (roff, section 1).

Used by the build (cmake/OstrelInstall.cmake):
    ostrel4 --help | /usr/bin/python3 tools/help_to_man.py <version> > ostrel4.1
The help text has a usage line, a name line, free paragraphs (the batch modes, exit statuses), then the
"Options:" and "Arguments:" tables of QCommandLineParser: an entry starts two spaces in, its description
begins in a column of its own and may continue on lines indented to that column. The free text's
indented lines are such entries too (a command and what it does), or examples of one column. The
help's "Exit status:" paragraph becomes the section EXIT STATUS, with one entry per status.
"""
import re
import sys

ENTRY = re.compile(r"^  (\S.*?)(?:\s{2,}(\S.*))?$")

# The statuses a run ends with, as the README and the batch manual state them.
EXIT_STATUSES = [
    ("0", "the run went to its end."),
    ("2", "a template ran to its end past steps with warnings (a damaged file among the imported ones, or "
          "selections the scheme found without an internal standard, say); each such step is named on "
          "standard error with its warnings."),
    ("255", "the run failed (the message names the file and the reason), or an option is unknown or lacks "
            "its value."),
    ("n", "sys.exit(n) in --python code ends the run with n."),
    ("130, 143", "SIGINT (Ctrl+C) or SIGTERM stopped the run: an interrupted template run names the steps "
                 "that ended, the one it stopped in and those it never ran; a second signal ends it at once. "
                 "A signal that came during the last step, which ran to its end all the same, leaves the "
                 "run's own status and says it came too late."),
    ("1", "the desktop application found no display."),
]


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
    exit_statuses = False
    for kind, block in paragraphs(free):
        if kind == "text" and block[0].startswith("Exit status:"):
            exit_statuses = True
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
    if exit_statuses:
        out.append(".SH EXIT STATUS")
        for status, meaning in EXIT_STATUSES:
            out.extend([".TP", (".I " if status == "n" else ".B ") + roff(status), roff(meaning)])
    sys.stdout.write("\n".join(out) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
