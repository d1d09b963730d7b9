"""The manual's Markdown converter (tools/markdown_html.py) on the blocks the manual uses, and on lines
that look like the start of a block without being one: each ends, and its text stays on the page.

    markdown_html_test.py <source folder>
"""
import os
import sys
import unittest

sys.path.insert(0, os.path.join(sys.argv[1], "tools"))
import markdown_html  # noqa: E402


class Convert(unittest.TestCase):
    def test_each_block_gives_its_element(self):
        # (Markdown lines, a fragment the page must hold)
        cases = [
            (["# Title\n"], "<h1"),
            (["| a | b |\n", "|---|---|\n", "| 1 | 2 |\n"], "<td>1</td><td>2</td>"),
            (["- one\n", "- two\n"], "<li>"),
            (["```\n", "code\n", "```\n"], "<pre>"),
            (["plain words\n"], "<p>plain words</p>"),
        ]
        for lines, fragment in cases:
            with self.subTest(lines=lines):
                body, _ = markdown_html.convert(lines)
                self.assertIn(fragment, body)

    def test_a_row_of_bars_without_a_head_rule_is_a_paragraph_that_ends(self):
        # A table row with no "|---|" line under it is no table: before, no block took the line and the
        # converter read it again and again, growing without end.
        cases = [
            ["| a | b |\n"],
            ["text\n", "| a | b |\n", "more\n"],
            ["| a | b |\n", "| c | d |\n"],
        ]
        for lines in cases:
            with self.subTest(lines=lines):
                body, _ = markdown_html.convert(lines)
                for line in lines:
                    self.assertIn(line.strip().replace("|", "").split()[0], body)
                self.assertLess(body.count("<p>"), len(lines) + 1)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
