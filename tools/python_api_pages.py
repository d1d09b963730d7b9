"""Writes the reference pages of the program's Python interface from the docstrings themselves.

Run inside the program (the build does this), so that the modules it embeds can be imported:

    OSTREL_API_FOLDER=<folder> ostrel4 --python "exec(open('tools/python_api_pages.py').read())"

One page per module (ostrel.html, ostrel.pt.html, …) and data.html for the session object `data`,
as pydoc writes them; the map of the interface (docs/python.md, written as index.html by
tools/markdown_html.py) links to them. The pages are shipped on their own, so every link stays among
them: a link pydoc makes to a page that is not written here (builtins.html, numpy.html) or to an
anchor that no page has becomes its text, "index" leads to the map, and a module's file is named
without its folder (it lies in the build tree). Ends with status 1, naming the module, when one
cannot be documented.
"""
import importlib
import os
import pydoc
import re
import sys

folder = os.environ["OSTREL_API_FOLDER"]
os.makedirs(folder, exist_ok=True)
modules = ["ostrel", "ostrel.pt", "ostrel.ui", "ostrel.KLB", "ostrel_helpers"]


class ReferencePages(pydoc.HTMLDoc):
    def filelink(self, url, path):
        """The module's file by its name alone: its folder is the build's."""
        return self.escape(os.path.basename(path))


writer = ReferencePages()
link = re.compile(r'<a href="([^"]*)"([^>]*)>(.*?)</a>', re.S)
anchor = re.compile(r'<a name="([^"]*)"|\bid="([^"]*)"')
pages = {}  # file name: its HTML, until all are written


def render(name, title, contents):
    pages[name + ".html"] = writer.page(title, contents)


def shipped(page, anchors):
    """The page with its links as they may stay on a shipped page: to the web, or to a page written
    here and one of its anchors; "index" leads to the map. Any other link becomes its text."""

    def keep(match):
        target, attributes, text = match.group(1), match.group(2), match.group(3)
        if target == ".":
            return '<a href="index.html"%s>%s</a>' % (attributes, text)
        if "://" in target or target.startswith("mailto:"):
            return match.group(0)
        name, _, fragment = target.partition("#")
        name = name or page
        if name == "index.html" and not fragment:
            return match.group(0)
        if name in anchors and (not fragment or fragment in anchors[name]):
            return match.group(0)
        return text

    return keep


for name in modules:
    try:
        module = importlib.import_module(name)
    except ImportError as error:
        print("Cannot document %s: %s" % (name, error), file=sys.stderr)
        sys.exit(1)
    render(name, "module " + name, writer.docmodule(module))

# The session object every workspace holds. pydoc names the anchors of its methods after the class
# and the links to them after the name given ("#data-…"): the links are made to agree.
session = globals().get("data")
if session is None:
    print("Cannot document data: the workspace has no session object", file=sys.stderr)
    sys.exit(1)
cls = type(session)
render("data", "the session object data",
       writer.docclass(cls, "data").replace('href="#data-', 'href="#%s-' % cls.__name__))

anchors = {name: {a or i for a, i in anchor.findall(text)} for name, text in pages.items()}
for name, text in pages.items():
    with open(os.path.join(folder, name), "w", encoding="utf-8") as f:
        f.write(link.sub(shipped(name, anchors), text))
