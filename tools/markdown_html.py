"""Writes Markdown pages as HTML pages, for the manual and the Python reference the program ships.

    markdown_html.py <output folder> <page.md>...

Each page becomes <output folder>/<name>.html. The Markdown is the plain kind these pages use:
headings (#), paragraphs, lists (-, 1.) with nested items indented, code blocks indented by four
blanks or fenced by ```, tables (| a | b |), `code`, **strong**, *emphasis* and [links](target).
A link to another page written in the same run (x.md) points to that page's HTML file; the pages
are shipped on their own, so they link to nothing else of the source tree. Text is escaped, so the
pages need no HTML of their own.
"""
import html
import os
import re
import sys

STYLE = """body { font-family: sans-serif; max-width: 52em; margin: 2em auto; padding: 0 1em; line-height: 1.45; }
code, pre { font-family: monospace; background: #f3f3f3; }
pre { padding: 0.6em; overflow-x: auto; }
table { border-collapse: collapse; } td, th { border: 1px solid #bbb; padding: 0.2em 0.5em; vertical-align: top; }
nav { margin-bottom: 1.5em; font-size: 0.9em; }"""


def link_target(target):
    """Another page's Markdown file is reached as its HTML file (in the same folder once written)."""
    path, hash_mark, anchor = target.partition("#")
    if path.endswith(".md") and "://" not in path:
        path = os.path.basename(path)[:-3] + ".html"
    return path + hash_mark + anchor


def inline(text):
    """Escapes the text and turns code spans, links, strong and emphasised words into HTML."""
    chunks = re.split(r"(`[^`]*`)", text)
    out = []
    for chunk in chunks:
        if chunk.startswith("`") and chunk.endswith("`") and len(chunk) >= 2:
            out.append("<code>" + html.escape(chunk[1:-1]) + "</code>")
            continue
        chunk = html.escape(chunk, quote=False)
        chunk = re.sub(r"\[([^\]]+)\]\(([^)\s]+)\)",
                       lambda m: '<a href="%s">%s</a>' % (html.escape(link_target(m.group(2))), m.group(1)), chunk)
        chunk = re.sub(r"\*\*([^*]+)\*\*", r"<strong>\1</strong>", chunk)
        chunk = re.sub(r"(?<![\w*])\*([^*\s][^*]*)\*(?![\w*])", r"<em>\1</em>", chunk)
        out.append(chunk)
    return "".join(out)


def anchor(title):
    return re.sub(r"[^a-z0-9]+", "-", title.lower()).strip("-")


def table_cells(line):
    return [c.strip() for c in line.strip().strip("|").split("|")]


def convert(lines):
    """The HTML body of a page and its first heading."""
    out, title = [], None
    i = 0
    list_stack = []  # (indent, tag) of the open lists

    def close_lists(indent=-1):
        while list_stack and list_stack[-1][0] > indent:
            out.append("</li></%s>" % list_stack.pop()[1])

    while i < len(lines):
        line = lines[i].rstrip("\n")
        stripped = line.strip()
        if not stripped:
            i += 1
            continue
        if stripped.startswith("```"):
            close_lists()
            i += 1
            code = []
            while i < len(lines) and not lines[i].strip().startswith("```"):
                code.append(lines[i].rstrip("\n"))
                i += 1
            out.append("<pre><code>" + html.escape("\n".join(code)) + "</code></pre>")
            i += 1
            continue
        heading = re.match(r"(#{1,6})\s+(.*)", line)
        if heading:
            close_lists()
            level, text = len(heading.group(1)), heading.group(2).strip()
            title = title or text
            out.append('<h%d id="%s">%s</h%d>' % (level, anchor(text), inline(text), level))
            i += 1
            continue
        item = re.match(r"(\s*)([-*]|\d+\.)\s+(.*)", line)
        if item:
            indent = len(item.group(1))
            tag = "ol" if item.group(2)[0].isdigit() else "ul"
            if list_stack and list_stack[-1][0] == indent:
                out.append("</li><li>")
            elif list_stack and list_stack[-1][0] > indent:
                close_lists(indent)
                out.append("</li><li>")
            else:
                out.append("<%s><li>" % tag)
                list_stack.append((indent, tag))
            text = [item.group(3)]
            i += 1
            # Continuation lines of the item: indented further than its marker, not a new item.
            while i < len(lines) and lines[i].strip() and len(lines[i]) - len(lines[i].lstrip()) > indent \
                    and not re.match(r"\s*([-*]|\d+\.)\s+", lines[i]):
                text.append(lines[i].strip())
                i += 1
            out.append(inline(" ".join(text)))
            continue
        if line.startswith("    ") and not list_stack:
            code = []
            while i < len(lines) and (lines[i].startswith("    ") or not lines[i].strip()):
                code.append(lines[i].rstrip("\n")[4:])
                i += 1
            while code and not code[-1].strip():
                code.pop()
            out.append("<pre><code>" + html.escape("\n".join(code)) + "</code></pre>")
            continue
        if line.startswith("    ") and list_stack:
            # A code block inside a list item.
            close_lists()
            continue
        close_lists()
        if stripped.startswith("|") and i + 1 < len(lines) and re.match(r"\s*\|[\s:|-]+\|\s*$", lines[i + 1]):
            header = table_cells(line)
            out.append("<table><tr>" + "".join("<th>%s</th>" % inline(c) for c in header) + "</tr>")
            i += 2
            while i < len(lines) and lines[i].strip().startswith("|"):
                out.append("<tr>" + "".join("<td>%s</td>" % inline(c) for c in table_cells(lines[i])) + "</tr>")
                i += 1
            out.append("</table>")
            continue
        # The line under way starts the paragraph whatever it looks like: no block above took it (a row of
        # bars without the rule that makes it a table's head, say), and leaving it would read it forever.
        paragraph = [stripped]
        i += 1
        while i < len(lines) and lines[i].strip() and not re.match(r"(#{1,6}\s|\s*([-*]|\d+\.)\s|\s*\||```)", lines[i]):
            paragraph.append(lines[i].strip())
            i += 1
        out.append("<p>" + inline(" ".join(paragraph)) + "</p>")
    close_lists()
    return "\n".join(out), title or "Ostrel 4"


def main():
    folder, pages = sys.argv[1], sys.argv[2:]
    os.makedirs(folder, exist_ok=True)
    for page in pages:
        with open(page, encoding="utf-8") as f:
            body, title = convert(f.readlines())
        name = os.path.basename(page)[:-3] + ".html"
        nav = '<nav><a href="index.html">Contents</a></nav>' if name != "index.html" else ""
        text = ('<!DOCTYPE html>\n<html lang="en"><head><meta charset="utf-8"><title>%s</title>\n<style>%s</style>'
                "</head>\n<body>\n%s\n%s\n</body></html>\n" % (html.escape(title), STYLE, nav, body))
        with open(os.path.join(folder, name), "w", encoding="utf-8") as f:
            f.write(text)


if __name__ == "__main__":
    main()
