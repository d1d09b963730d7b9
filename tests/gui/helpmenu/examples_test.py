"""Runs every Python example shipped with the program (the build's python-examples folder, which
Help > Python Examples opens) as its header says, `ostrel4 --python "exec(open('<example>.py').read())"`,
in a folder of its own with the data it needs, from a fresh home, and checks what it prints against
numbers worked out here with pandas from the same data. A shipped example without a case here fails
the test, so that no example goes untried. The command lines of docs/python.md run as written too.

    examples_test.py <ostrel4> <examples folder> <source dir>
"""
import glob
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

import pandas

PROGRAM, EXAMPLES, SOURCE = sys.argv[1:4]
SETTINGS = "agilentDateFormat:dd MM yyyy hh mm ss;;firstAgilentLoad:true"
ROWS = 100


def agilent_export(path, acquired):
    """A small Agilent export: 100 rows at 0.05 s, 0.15 s, ... of three channels that rise in steps."""
    times = [0.05 + 0.1 * i for i in range(ROWS)]
    with open(path, "w", encoding="utf-8", newline="\r\n") as f:
        f.write("D:\\Data\\Batch.b\\%s.d\n" % os.path.basename(path)[:-4])
        f.write("Intensity Vs Time,CPS\n")
        f.write("Acquired      : %s using Batch Batch.b\n" % acquired)
        f.write("Time [Sec],Li7,Na23,Ca43\n")
        for i, t in enumerate(times):
            f.write("%.4f,%.2f,%.2f,%.2f\n" % (t, 100 + 10 * i, 5000 + (i % 7), 300 + i * i / 10))


def read_export(path):
    """The export as pandas reads it: the header lines skipped, one column per channel."""
    return pandas.read_csv(path, skiprows=3).rename(columns={"Time [Sec]": "Time"})


def table(text):
    """Tab-separated lines as rows of fields."""
    return [line.split("\t") for line in text.splitlines() if line.strip()]


NOT_EXAMPLES = {"test_every_shipped_example_has_a_case", "test_command_lines_of_the_python_page",
                "test_code_blocks_of_the_python_page"}


def python_page_blocks():
    """The indented code blocks of docs/python.md, each as its text without the indentation."""
    with open(os.path.join(SOURCE, "docs/python.md"), encoding="utf-8") as f:
        lines = f.read().split("\n")
    blocks, current, previous = [], [], ""
    for line in lines:
        if line.startswith("    ") and (current or not previous.strip()):
            current.append(line[4:])
        elif current and not line.strip():
            current.append("")
        else:
            if current:
                blocks.append("\n".join(current).strip("\n"))
            current = []
        previous = line
    if current:
        blocks.append("\n".join(current).strip("\n"))
    return blocks


class ShippedExamples(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.folder = os.path.join(self.tmp.name, "run")
        os.makedirs(os.path.join(self.folder, "data"))
        self.export = os.path.join(self.folder, "data", "001SMPL.csv")
        agilent_export(self.export, "12/03/2019 10:12:15 PM")

    def tearDown(self):
        self.tmp.cleanup()

    def run_example(self, name):
        example = os.path.join(EXAMPLES, name)
        shutil.copy(example, self.folder)
        home = os.path.join(self.tmp.name, "home")
        os.makedirs(home, exist_ok=True)
        env = {k: v for k, v in os.environ.items() if not k.startswith(("QT_", "XDG_", "DISPLAY", "WAYLAND"))}
        env["HOME"] = home
        run = subprocess.run([PROGRAM, "--settings", SETTINGS, "--python", "exec(open('%s').read())" % name],
                             cwd=self.folder, env=env, capture_output=True, text=True, timeout=120)
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        return run.stdout

    def test_every_shipped_example_has_a_case(self):
        shipped = sorted(os.path.basename(p) for p in glob.glob(os.path.join(EXAMPLES, "*.py")))
        in_source = sorted(os.path.basename(p) for p in glob.glob(os.path.join(SOURCE, "docs/python-examples/*.py")))
        self.assertEqual(shipped, in_source)
        cases = sorted(n[len("test_"):] + ".py" for n in dir(self) if n.startswith("test_") and n not in NOT_EXAMPLES)
        self.assertEqual(shipped, cases)

    def test_command_lines_of_the_python_page(self):
        with open(os.path.join(SOURCE, "docs/python.md"), encoding="utf-8") as f:
            commands = [line.strip() for line in f if line.startswith("    ostrel4 ")]
        self.assertTrue(commands)
        env = {k: v for k, v in os.environ.items() if not k.startswith(("QT_", "XDG_", "DISPLAY", "WAYLAND"))}
        env["HOME"] = os.path.join(self.tmp.name, "home")
        os.makedirs(env["HOME"], exist_ok=True)
        env["PATH"] = os.path.dirname(PROGRAM) + os.pathsep + env.get("PATH", "")
        for command in commands:
            run = subprocess.run(["/bin/bash", "-e", "-c", command], cwd=self.folder, env=env, capture_output=True,
                                 text=True, timeout=120)
            self.assertEqual(run.returncode, 0, command + "\n" + run.stdout + run.stderr)

    def test_code_blocks_of_the_python_page(self):
        """Every Python block of the page runs as written: the command lines are the test above."""
        blocks = [b for b in python_page_blocks() if not b.startswith("ostrel4 ")]
        self.assertGreaterEqual(len(blocks), 2)
        home = os.path.join(self.tmp.name, "home")
        os.makedirs(home, exist_ok=True)
        env = {k: v for k, v in os.environ.items() if not k.startswith(("QT_", "XDG_", "DISPLAY", "WAYLAND"))}
        env["HOME"] = home
        # The template loop runs in a week folder of two days, each with the export in its data folder,
        # and a day template that imports that folder.
        week = os.path.join(self.tmp.name, "week")
        for day in ("2024-05-06", "2024-05-07"):
            os.makedirs(os.path.join(week, day, "data"))
            shutil.copy(self.export, os.path.join(week, day, "data"))
        with open(os.path.join(week, "day.tpl"), "w", encoding="utf-8") as f:
            json.dump({"Actions": [{"Name": "Import", "Type": "ImportMS",
                                    "Settings": {"Import Type": "Folder", "Path": "data"}}]}, f)
        for block in blocks:
            with self.subTest(block=block.splitlines()[0]):
                run = subprocess.run([PROGRAM, "--settings", SETTINGS, "--python", block], cwd=week, env=env,
                                     capture_output=True, text=True, timeout=180)
                self.assertEqual(run.returncode, 0, block + "\n" + run.stdout + run.stderr)
                # What a block says it prints, in its comments, is what it prints.
                for line in block.splitlines():
                    if "print(" in line and "#" in line:
                        self.assertIn(line.split("#", 1)[1].strip(), run.stdout, block)
                self.assertNotIn("stopped at", run.stdout, run.stderr)

    def test_channels(self):
        rows = table(self.run_example("channels.py"))
        self.assertEqual(rows[0], ["channel", "points", "mean", "maximum"])
        expected = read_export(self.export)
        self.assertEqual([r[0] for r in rows[1:]], ["Li7", "Na23", "Ca43"])
        for name, points, mean, maximum in rows[1:]:
            self.assertEqual(int(points), ROWS, name)
            self.assertAlmostEqual(float(mean), expected[name].mean(), delta=1e-5 * abs(expected[name].mean()))
            self.assertAlmostEqual(float(maximum), expected[name].max(), delta=1e-5 * abs(expected[name].max()))

    def test_windows(self):
        rows = table(self.run_example("windows.py"))
        self.assertEqual(rows[0], ["selection", "Li7", "Na23", "Ca43"])
        expected = read_export(self.export)
        start, end = expected["Time"].iloc[0], expected["Time"].iloc[-1]
        step = (end - start) / 4
        self.assertEqual([r[0] for r in rows[1:]], ["Window 1", "Window 2", "Window 3", "Window 4"])
        for i, row in enumerate(rows[1:]):
            # No row lies on a boundary (the rows are at odd twentieths of a second).
            inside = expected[(expected["Time"] >= start + i * step - 1e-9) & (expected["Time"] <= start + (i + 1) * step + 1e-9)]
            self.assertGreater(len(inside), 20)
            for name, value in zip(["Li7", "Na23", "Ca43"], row[1:]):
                self.assertAlmostEqual(float(value), inside[name].mean(), delta=1e-5 * abs(inside[name].mean()), msg=row[0] + " " + name)

    def test_template(self):
        template = {"Actions": [{"Name": "Import", "Type": "ImportMS",
                                 "Settings": {"Import Type": "Folder", "Path": "data", "Machine": "", "AlreadyLoaded": "Warn",
                                              "LIBSPreset": "", "LIBS": False}}]}
        with open(os.path.join(self.folder, "day.tpl"), "w", encoding="utf-8") as f:
            json.dump(template, f)
        self.assertEqual(table(self.run_example("template.py")), [["Import", "done"]])

    def test_materials(self):
        rows = table(self.run_example("materials.py"))
        materials = {}
        for path in glob.glob(os.path.join(SOURCE, "src/resources/ReferenceMaterials/*.json")):
            with open(path, encoding="utf-8") as f:
                material = json.load(f)
            materials[material["Properties"]["Name"]] = material["Results"]
        self.assertEqual(sorted(r[0] for r in rows), sorted(materials))
        by_name = {r[0]: r for r in rows}
        for name, results in materials.items():
            self.assertEqual(by_name[name][1], "%d values" % len(results), name)
            uranium = [r for r in results if r["Name"] == "U"]
            if uranium:
                # "U Result(<value>, <uncertainty>)"
                printed = by_name[name][2]
                self.assertTrue(printed.startswith("U Result("), printed)
                self.assertAlmostEqual(float(printed[len("U Result("):].split(",")[0]), uranium[0]["Value"], msg=name)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
