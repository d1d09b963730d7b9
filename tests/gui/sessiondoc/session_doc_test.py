"""A session file that `ostrel4 --python` writes (an Agilent export imported, an output channel whose
name holds a "/", a selection group) is read with h5py as docs/manual/outputs.md describes it: the
page's groups of the root are exactly the file's groups, its attributes of the root exactly the file's
root attributes, each of the kind the page gives (JSON or plain text, the integer version), the channel
groups and their datasets carry what the page names, and the page's h5py example runs as written.

    session_doc_test.py <ostrel4> <source dir>
"""
import json
import os
import re
import subprocess
import sys
import tempfile
import unittest

import h5py
import numpy.testing

PROGRAM, SOURCE = sys.argv[1:3]
PAGE = os.path.join(SOURCE, "docs/manual/outputs.md")
FIXTURE = os.path.join(SOURCE, "tests/data/importers/agilent/english/001SMPL.csv")
CHANNEL_GROUPS = ["Inputs", "Intermediates", "Outputs", "Splines", "Temp"]

SCRIPT = """
import datetime
import numpy as np
data.importData(%r)
li = data.timeSeries("Li7")
data.createTimeSeries("Li7/Ca43", data.Output, np.array(li.time()) + 0.0, np.array(li.data()) / 2.0, {})
group = data.createSelectionGroup("Zircon", data.Sample)
start = datetime.datetime.fromtimestamp(li.time()[0], datetime.timezone.utc)
data.createSelection(group, start, start + datetime.timedelta(seconds=0.2), "Zircon 1")
data.saveSession("session.ov4")
"""


def private_env(home):
    env = {k: v for k, v in os.environ.items() if not k.startswith(("LD_", "QT_", "XDG_", "PYTHON"))}
    env.update({"HOME": home, "XDG_CONFIG_HOME": os.path.join(home, ".config"),
                "XDG_DATA_HOME": os.path.join(home, ".local/share"), "QT_QPA_PLATFORM": "offscreen"})
    return env


def page_section():
    with open(PAGE, encoding="utf-8") as f:
        text = f.read()
    start = text.index("## Session file (.ov4)")
    end = text.index("\n## ", start + 1)
    return text[start:end].splitlines()


def bullets_after(lines, lead):
    """The items of the list that follows the paragraph starting with lead, each item's lines joined."""
    i = next(n for n, line in enumerate(lines) if line.startswith(lead)) + 1
    while not lines[i].startswith("- "):
        i += 1
    items = []
    while i < len(lines) and (lines[i].startswith("- ") or lines[i].startswith("  ")):
        if lines[i].startswith("- "):
            items.append(lines[i][2:])
        else:
            items[-1] += " " + lines[i].strip()
        i += 1
    return items


def named(items):
    """The objects each item is about: the quoted names before its first colon, as (names, text)."""
    found = []
    for item in items:
        m = re.match(r'^((?:"[^"]+"(?:, | and )?)+): (.*)$', item)
        assert m, "an item that names no object: " + item
        found.append((re.findall(r'"([^"]+)"', m.group(1)), m.group(2)))
    return found


def example(lines):
    """The page's indented h5py command, as a shell text."""
    start = next(n for n, line in enumerate(lines) if line.startswith("    /usr/bin/python3"))
    end = next(n for n in range(start, len(lines)) if lines[n].strip() == "END")
    return "\n".join(line[4:] for line in lines[start:end + 1]) + "\n"


def text(value):
    return value.decode("utf-8") if isinstance(value, bytes) else value


class SessionFile(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.folder = os.path.join(cls.tmp.name, "work")
        os.makedirs(cls.folder)
        home = os.path.join(cls.tmp.name, "home")
        os.makedirs(home)
        run = subprocess.run([PROGRAM, "--python", SCRIPT % FIXTURE], cwd=cls.folder, env=private_env(home),
                             capture_output=True, text=True, timeout=120)
        assert run.returncode == 0, run.stderr
        cls.path = os.path.join(cls.folder, "session.ov4")
        cls.file = h5py.File(cls.path, "r")
        cls.lines = page_section()

    @classmethod
    def tearDownClass(cls):
        cls.file.close()
        cls.tmp.cleanup()

    def test_the_root_holds_exactly_the_groups_the_page_names(self):
        groups = [name for names, _ in named(bullets_after(self.lines, "An HDF5 file")) for name in names]
        self.assertEqual(sorted(groups), sorted(self.file.keys()))
        for name in groups:
            self.assertIsInstance(self.file[name], h5py.Group, name)

    def test_the_root_has_exactly_the_attributes_the_page_names_of_the_kind_it_gives(self):
        items = named(bullets_after(self.lines, "Its root's attributes"))
        self.assertEqual(sorted(n for names, _ in items for n in names), sorted(self.file.attrs.keys()))
        for names, description in items:
            for name in names:
                with self.subTest(attribute=name):
                    value = self.file.attrs[name]
                    if "integer" in description:
                        self.assertEqual(int(value), 1)
                        self.assertEqual(self.file.attrs.get_id(name).dtype.kind, "i")
                        continue
                    self.assertIsInstance(text(value), str)
                    if "plain text" not in description:
                        json.loads(text(value))

    def test_channels_are_stored_as_the_page_says(self):
        stored = {}
        for group_name in CHANNEL_GROUPS:
            group = self.file[group_name]
            names = [n for n in text(group.attrs["Names"]).split(";") if n]
            stored[group_name] = names
            for name in names:
                with self.subTest(channel=group_name + "/" + name):
                    channel = group[name]
                    self.assertIsInstance(channel, h5py.Dataset)
                    properties = json.loads(text(channel.attrs["Properties"]))
                    self.assertIsInstance(properties, dict)
                    self.assertIsInstance(text(channel.attrs["units"]), str)
                    times = self.file["Special/IndexTime"] if channel.attrs["UsesIndexTime"] else group[name + "_time"]
                    self.assertEqual(len(times), len(channel))
                    # Seconds since 1970: the fixture was measured in 2019.
                    self.assertTrue(1.5e9 < times[0] < 1.6e9, times[0])
        self.assertIn("Li7", stored["Inputs"])
        # A "/" in a name is written "|".
        self.assertIn("Li7|Ca43", stored["Outputs"])
        numpy.testing.assert_array_equal(self.file["Outputs/Li7|Ca43"][:], self.file["Inputs/Li7"][:] / 2)

    def test_the_records_are_where_the_page_puts_them(self):
        f = self.file
        self.assertIn("Zircon", f["SelectionGroups"])
        group = json.loads(text(f["SelectionGroups/Zircon"][()]))
        self.assertEqual([s["Properties"]["Name"] for s in group["Selections"]], ["Zircon 1"])
        self.assertIsInstance(json.loads(text(f["Files/File 1"][()])), dict)
        self.assertIsInstance(f["Files/File 1_arrays"], h5py.Group)
        self.assertIsInstance(json.loads(text(f["Samples/Sample 1"][()])), dict)
        results = [json.loads(text(r)) for r in f["Results/Data"][:]]
        self.assertEqual([r["Name"] for r in results], ["Zircon 1"])
        self.assertIn("Li7", results[0]["Results"])
        self.assertEqual(json.loads(text(f.attrs["Overview"]))["FileName"], "session.ov4")

    def test_the_pages_h5py_example_runs_as_written(self):
        run = subprocess.run(["bash", "-c", example(self.lines)], cwd=self.folder, capture_output=True, text=True,
                             timeout=60)
        self.assertEqual(run.returncode, 0, run.stderr)
        lines = run.stdout.splitlines()
        self.assertEqual(lines[0], str(sorted(self.file.keys())))
        self.assertEqual(lines[1], str(sorted(self.file.attrs.keys())))
        first = text(self.file["Inputs"].attrs["Names"]).split(";")[0]
        self.assertTrue(lines[2].startswith(first + " "), lines[2])
        self.assertEqual(len(lines), 4)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
