"""Writes the reference pages of the program's Python interface from the docstrings themselves.

Run inside the program (the build does this), so that the modules it embeds can be imported:

    OSTREL_API_FOLDER=<folder> ostrel4 --python "exec(open('tools/python_api_pages.py').read())"

One page per module (ostrel.html, ostrel.pt.html, …) and data.html for the session object `data`,
as pydoc writes them; the map of the interface (docs/python.md, written as index.html by
tools/markdown_html.py) links to them. Ends with status 1, naming the module, when one cannot be
documented.
"""
import importlib
import os
import pydoc
import sys

folder = os.environ["OSTREL_API_FOLDER"]
os.makedirs(folder, exist_ok=True)
writer = pydoc.HTMLDoc()


def write(name, title, contents):
    with open(os.path.join(folder, name + ".html"), "w", encoding="utf-8") as f:
        f.write(writer.page(title, contents))


modules = ["ostrel", "ostrel.pt", "ostrel.ui", "ostrel.KLB", "ostrel_helpers"]
for name in modules:
    try:
        module = importlib.import_module(name)
    except ImportError as error:
        print("Cannot document %s: %s" % (name, error), file=sys.stderr)
        sys.exit(1)
    write(name, "Python: module " + name, writer.docmodule(module))

# The session object every workspace holds.
session = globals().get("data")
if session is None:
    print("Cannot document data: the workspace has no session object", file=sys.stderr)
    sys.exit(1)
write("data", "Python: the session object data", writer.docclass(type(session), "data"))
