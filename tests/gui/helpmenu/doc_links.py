"""Walks every link of the documents the Help menu opens and says which lead nowhere.

    doc_links.py <documents folder> [<path that no page may name>...]

The documents folder is the one that holds manual/, python-api/ and python-examples/ (bin/ of a
build, share/ostrel4 of an installation). Every page of manual/ and python-api/ is read; each link
(href or src) that is not to the web (http, https, mailto) must name a file inside those three
folders, and a link with a fragment (page.html#part) must name an id or anchor name of that page.
Refused besides: file: links, absolute paths, links to a folder ("." or "dir/"), any page whose
text names one of the paths given (the build folder: a moved or installed tree does not have it),
and any page that sends its reader to the README, which is not shipped with the pages.
Exit status 0 when nothing is wrong; otherwise every problem is printed, one a line, and the status
is 1. install_test.py uses `problems` on the installed tree.
"""
import html.parser
import os
import re
import sys
import urllib.parse

SHIPPED = ("manual", "python-api", "python-examples")
PAGES = ("manual", "python-api")
WEB = ("http", "https", "mailto")
# Documents of the source tree that are not installed: a page may not send its reader there.
UNSHIPPED = re.compile(r"\bREADME\b")


class _Page(html.parser.HTMLParser):
    """The links, the anchors (ids, and names of <a>) and the text a reader sees of one page."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.links = []
        self.anchors = set()
        self.shown = []

    def handle_data(self, data):
        self.shown.append(data)

    def handle_starttag(self, tag, attrs):
        for name, value in attrs:
            if value is None:
                continue
            if name == "id" or (tag == "a" and name == "name"):
                self.anchors.add(value)
            if name in ("href", "src"):
                self.links.append(value)

    handle_startendtag = handle_starttag


def _read(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        text = f.read()
    page = _Page()
    page.feed(text)
    page.close()
    return text, page


def pages(root):
    """Every HTML page of the manual and the Python reference below root."""
    found = []
    for folder in PAGES:
        for top, _, files in os.walk(os.path.join(root, folder)):
            found.extend(os.path.join(top, f) for f in sorted(files) if f.endswith(".html"))
    return sorted(found)


def problems(root, forbidden=()):
    """The problems of the documents below root, as texts naming the page and the link."""
    root = os.path.abspath(root)
    shipped = [os.path.join(root, folder) for folder in SHIPPED]
    found = []
    parsed = {}
    all_pages = pages(root)
    if not all_pages:
        return ["no page of the manual or the Python reference in " + root]

    def page_of(path):
        if path not in parsed:
            parsed[path] = _read(path)
        return parsed[path]

    for path in all_pages:
        text, page = page_of(path)
        shown = os.path.relpath(path, root)
        for name in forbidden:
            if name and name in text:
                found.append("%s: names %s" % (shown, name))
        if UNSHIPPED.search("".join(page.shown)):
            found.append("%s: refers to the README, which is not shipped" % shown)
        for link in page.links:
            parts = urllib.parse.urlsplit(link)
            if parts.scheme in WEB:
                continue
            if parts.scheme or parts.netloc:
                found.append("%s: %s: a link out of the documents" % (shown, link))
                continue
            if parts.path.startswith("/"):
                found.append("%s: %s: an absolute path" % (shown, link))
                continue
            target = path
            if parts.path:
                target = os.path.normpath(os.path.join(os.path.dirname(path), urllib.parse.unquote(parts.path)))
            if not any(target == s or target.startswith(s + os.sep) for s in shipped):
                found.append("%s: %s: outside the shipped documents" % (shown, link))
                continue
            if os.path.isdir(target):
                found.append("%s: %s: a folder, not a page" % (shown, link))
                continue
            if not os.path.isfile(target):
                found.append("%s: %s: no such file" % (shown, link))
                continue
            if parts.fragment and target.endswith(".html"):
                if urllib.parse.unquote(parts.fragment) not in page_of(target)[1].anchors:
                    found.append("%s: %s: no such anchor" % (shown, link))
    return found


def main(argv):
    if len(argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    root, forbidden = argv[1], argv[2:]
    found = problems(root, forbidden)
    for line in found:
        print(line)
    checked = pages(root)
    print("%d pages checked, %d problems" % (len(checked), len(found)))
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
