"""Every link of the manual and the Python reference in the build tree leads to a shipped page and
anchor, and no page names the build folder (doc_links.py; tests/gui/install checks the installed,
moved tree the same way). The checker itself is first shown each kind of broken link on a small tree.

    doc_links_test.py <documents folder of the build (bin)> <build folder>
"""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import doc_links  # noqa: E402

DOCUMENTS, BUILD = sys.argv[1:3]


class Checker(unittest.TestCase):
    def test_each_kind_of_broken_link_is_found_and_good_links_pass(self):
        # (link on manual/index.html, the problem it is, or None when it leads somewhere)
        cases = [
            ("pages.html", None),
            ("pages.html#tools", None),
            ("#contents", None),
            ("../python-api/data.html#data-x", None),
            ("../python-examples/channels.py", None),
            ("https://example.org/missing.html", None),
            ("mailto:someone@example.org", None),
            ("missing.html", "no such file"),
            ("pages.html#nowhere", "no such anchor"),
            ("#nowhere", "no such anchor"),
            ("../python-api/builtins.html#object", "no such file"),
            (".", "a folder, not a page"),
            ("../python-api/", "a folder, not a page"),
            ("file:/elsewhere/ostrel_helpers.py", "a link out of the documents"),
            ("/usr/share/doc/index.html", "an absolute path"),
            ("../../README.html", "outside the shipped documents"),
        ]
        with tempfile.TemporaryDirectory() as root:
            for folder in doc_links.SHIPPED:
                os.makedirs(os.path.join(root, folder))
            files = {
                "manual/pages.html": '<h2 id="tools">Tools</h2>',
                "python-api/data.html": '<a name="data-x">x</a> built in /somewhere/build/bin',
                "python-api/pt.html": "<p>Give the layout as for --template (see the README).</p>",
                "python-examples/channels.py": "print(1)\n",
                "manual/index.html": '<h1 id="contents">Contents</h1>'
                + "".join('<a href="%s">%d</a>' % (link, i) for i, (link, _) in enumerate(cases)),
            }
            for name, text in files.items():
                with open(os.path.join(root, name), "w", encoding="utf-8") as f:
                    f.write(text)
            found = doc_links.problems(root, ["/somewhere/build"])
        expected = ["manual/index.html: %s: %s" % (link, problem) for link, problem in cases if problem]
        expected.append("python-api/data.html: names /somewhere/build")
        expected.append("python-api/pt.html: refers to the README, which is not shipped")
        self.assertEqual(sorted(found), sorted(expected))

    def test_a_folder_without_pages_is_a_problem(self):
        with tempfile.TemporaryDirectory() as root:
            self.assertEqual(len(doc_links.problems(root)), 1)


class BuildTree(unittest.TestCase):
    def test_every_link_of_the_manual_and_the_reference_resolves(self):
        pages = doc_links.pages(DOCUMENTS)
        names = {os.path.relpath(p, DOCUMENTS) for p in pages}
        for page in ("manual/index.html", "manual/batch.html", "python-api/index.html", "python-api/data.html",
                     "python-api/ostrel.html"):
            self.assertIn(page, names)
        self.assertEqual(doc_links.problems(DOCUMENTS, [os.path.abspath(BUILD), os.path.realpath(BUILD)]), [])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
