"""The man page the build writes from `ostrel4 --help`, read as `man -l` shows it on an 80-column
terminal: every two-column line of the help (a command or an option and what it does, continued on
lines indented to its second column) is one entry of the page with its whole description under it,
every example line of one column stays one line, groff warns about nothing, and the section EXIT STATUS
holds the entries under the help's "Exit status:" line, in their order and with their meanings, and
nothing else.

    man_page_test.py <ostrel4> <ostrel4.1>
"""
import os
import re
import subprocess
import sys
import tempfile
import unittest

PROGRAM, PAGE = sys.argv[1:3]
ENTRY = re.compile(r"^  (\S.*?)\s{2,}(\S.*)$")


def help_text():
    with tempfile.TemporaryDirectory() as home:
        env = {k: v for k, v in os.environ.items() if not k.startswith(("LD_", "QT_", "XDG_", "PYTHON"))}
        env.update({"HOME": home, "XDG_CONFIG_HOME": os.path.join(home, ".config"),
                    "XDG_DATA_HOME": os.path.join(home, ".local/share"), "QT_QPA_PLATFORM": "offscreen"})
        run = subprocess.run([PROGRAM, "--help"], env=env, capture_output=True, text=True, timeout=60)
    assert run.returncode == 0, run.stderr
    return run.stdout.splitlines()


def help_entries(lines):
    """(term, description) of every two-column line of the help, and the one-column indented lines."""
    entries, singles = [], []
    column = None
    for line in lines:
        indent = len(line) - len(line.lstrip())
        if not line.strip() or indent == 0:
            column = None
            continue
        if column is not None and indent >= column and entries:
            entries[-1][1].append(line.strip())
            continue
        m = ENTRY.match(line)
        if m:
            column = line.index(m.group(2))
            entries.append((m.group(1), [m.group(2)]))
        else:
            column = None
            singles.append(line.strip())
    return [(term, " ".join(words)) for term, words in entries], singles


def exit_statuses(lines):
    """The (status, meaning) entries under the help's "Exit status:" line."""
    start = lines.index("Exit status:") + 1
    end = next((i for i in range(start, len(lines)) if not lines[i].startswith("  ")), len(lines))
    return help_entries(lines[start:end])[0]


def rendered():
    env = dict(os.environ, MANWIDTH="80", MANPAGER="cat", PAGER="cat", LC_ALL="C.UTF-8")
    run = subprocess.run(["man", "-l", PAGE], env=env, capture_output=True, text=True, timeout=60)
    assert run.returncode == 0, run.stderr
    # man fills with hyphenation: a word broken at a line's end reads whole again.
    text = re.sub("\u2010\n *", "", run.stdout)
    return text.splitlines()


def words(text):
    return " ".join(text.split())


def entry_under(page, term):
    """The description the page shows under a tagged entry: the rest of the term's line, then the
    lines indented deeper than the term, up to the next empty line."""
    for i, line in enumerate(page):
        stripped = line.strip()
        if stripped != term and not stripped.startswith(term + "  "):
            continue
        indent = len(line) - len(line.lstrip())
        parts = [stripped[len(term):]]
        for following in page[i + 1:]:
            if not following.strip() or len(following) - len(following.lstrip()) <= indent:
                break
            parts.append(following)
        return words(" ".join(parts))
    return None


def section(page, title):
    """The lines of a section, up to the next heading (a line that starts in the first column)."""
    start = page.index(title) + 1
    end = next((i for i in range(start, len(page)) if page[i] and not page[i].startswith(" ")), len(page))
    return page[start:end]


class ManPage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.help = help_text()
        cls.page = rendered()

    def test_every_two_column_line_of_the_help_is_one_entry_with_its_whole_description(self):
        entries, _ = help_entries(self.help)
        terms = [term for term, _ in entries]
        # The batch modes of the free text and the option table are both among them.
        for term in ("ostrel4 --convert <data file> <output.csv>", "-c, --convert <data file>", "file"):
            self.assertIn(term, terms)
        for term, description in entries:
            with self.subTest(term=term):
                self.assertEqual(entry_under(self.page, term), words(description))

    def test_every_example_line_stays_one_line(self):
        _, singles = help_entries(self.help)
        self.assertIn('--settings "agilentDateFormat:MMM dd yyyy hh mm ss;;firstAgilentLoad:true"', singles)
        shown = [line.strip() for line in self.page]
        for line in singles:
            with self.subTest(line=line):
                self.assertIn(line, shown)

    def test_exit_status_states_the_statuses_of_the_help_with_their_meanings(self):
        statuses = exit_statuses(self.help)
        named = {status for term, _ in statuses for status in term.split(", ")}
        self.assertEqual(named, {"0", "1", "2", "130", "143", "255", "n"})
        lines = section(self.page, "EXIT STATUS")
        shown = [line.strip().split("  ")[0] for line in lines
                 if line.startswith("       ") and not line.startswith("        ")]
        self.assertEqual(shown, [term for term, _ in statuses])
        for term, meaning in statuses:
            with self.subTest(status=term):
                self.assertEqual(entry_under(lines, term), words(meaning))
        # The statuses have their section; the description does not repeat them.
        self.assertNotIn("Exit status:", "\n".join(self.page))

    def test_groff_warns_about_nothing(self):
        run = subprocess.run(["groff", "-man", "-ww", "-z", PAGE], capture_output=True, text=True, timeout=60)
        self.assertEqual((run.returncode, run.stderr), (0, ""))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
