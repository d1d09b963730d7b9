"""Installs the build into a temporary prefix with `cmake --install --strip` (the README's lean
install), moves the installed tree elsewhere and runs the program there: --version, a --convert of a
small Agilent export read back with pandas, and where it says it looks for plug-ins and reference
materials. Checks that every shipped plug-in, library and material is installed without debugging
information, and the desktop file, icons, AppStream metainfo (with appstreamcli where installed) and
man page. The Help menu's documents (manual, Python reference, Python examples) are installed, every
link of them leads to a page of the moved tree and none names the build folder, and the Help menu's
test program, put into the moved tree's bin folder, finds and opens them there.

    install_test.py <build dir> <source dir> <version> <cmake>
"""
import configparser
import glob
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

import pandas

BUILD, SOURCE, VERSION, CMAKE = sys.argv[1:5]
sys.path.insert(0, os.path.join(SOURCE, "tests/gui/helpmenu"))
import doc_links  # noqa: E402
APP_ID = "org.ostrel_software.ostrel4"
FIXTURE = os.path.join(SOURCE, "tests/data/importers/agilent/english/001SMPL.csv")


def private_env(home):
    env = {k: v for k, v in os.environ.items() if not k.startswith(("LD_", "QT_", "XDG_", "PYTHON"))}
    env.update({"HOME": home, "XDG_CONFIG_HOME": os.path.join(home, ".config"),
                "XDG_DATA_HOME": os.path.join(home, ".local/share"), "QT_QPA_PLATFORM": "offscreen"})
    return env


class InstalledTree(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        staged = os.path.join(cls.tmp.name, "staged")
        run = subprocess.run([CMAKE, "--install", BUILD, "--prefix", staged, "--strip"], capture_output=True, text=True)
        if run.returncode != 0:
            raise RuntimeError("cmake --install failed:\n" + run.stdout + run.stderr)
        # Moved after installing: the program must find its parts from where it is, not from the prefix.
        cls.prefix = os.path.join(cls.tmp.name, "moved")
        shutil.move(staged, cls.prefix)
        cls.program = os.path.join(cls.prefix, "bin/ostrel4")

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def run_program(self, *args):
        home = tempfile.mkdtemp(dir=self.tmp.name)
        return subprocess.run([self.program, *args], capture_output=True, text=True, env=private_env(home),
                              cwd=home, timeout=60), home

    def test_every_shipped_part_is_installed(self):
        lib = os.path.join(self.prefix, "lib/ostrel4")
        if not os.path.isdir(lib):  # a multi-arch library folder (lib/<triplet>)
            lib = glob.glob(os.path.join(self.prefix, "lib*/**/ostrel4"), recursive=True)[0]
        for library in ("libostrel_core.so.4", "libostrel_ui_common.so.4", "libostrel_pt.so.4",
                        "libostrel_blasearlythreads.so.4"):
            self.assertTrue(os.path.exists(os.path.join(lib, library)), library)
        built = sorted(os.path.basename(p) for p in glob.glob(os.path.join(BUILD, "bin/plugins/*.so")))
        installed = sorted(os.path.basename(p) for p in glob.glob(os.path.join(lib, "plugins/*.so")))
        self.assertTrue(built)
        self.assertEqual(installed, built)
        shipped = sorted(os.path.basename(p) for p in glob.glob(os.path.join(SOURCE, "src/resources/ReferenceMaterials/*.json")))
        materials = sorted(os.path.basename(p) for p in glob.glob(os.path.join(self.prefix, "share/ostrel4/ReferenceMaterials/*.json")))
        self.assertTrue(shipped)
        self.assertEqual(materials, shipped)

    def test_the_program_and_its_libraries_carry_no_debugging_information(self):
        binaries = [self.program] + glob.glob(os.path.join(self.prefix, "lib*/**/*.so*"), recursive=True)
        self.assertGreater(len(binaries), 40)
        for binary in binaries:
            sections = subprocess.run(["readelf", "-S", "--wide", binary], capture_output=True, text=True, check=True).stdout
            self.assertNotIn(".debug_info", sections, binary)

    def test_version(self):
        run, _ = self.run_program("--version")
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(run.stdout.strip(), "ostrel4 v" + VERSION)

    def test_convert_uses_the_installed_plugins(self):
        run, home = self.run_program("--verbose", "--convert", FIXTURE, "--settings",
                                     "agilentDateFormat:dd MM yyyy hh mm ss;;firstAgilentLoad:true", "out.csv")
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        self.assertIn("Conversion complete.", run.stderr)
        self.assertIn("Looking for plugins in: " + os.path.join(self.prefix, "lib"), run.stderr)
        self.assertIn("Loading reference materials from " + os.path.join(self.prefix, "share/ostrel4/ReferenceMaterials"),
                      run.stderr)
        self.assertNotIn(BUILD + "/", run.stderr)
        # The fixture's three rows of counts (Li7, Na23, Ca43), as the file gives them, lead the output.
        table = pandas.read_csv(os.path.join(home, "out.csv"), comment="#")
        expected = pandas.read_csv(FIXTURE, skiprows=3).rename(columns={"Time [Sec]": "Time"}).dropna()
        self.assertEqual(len(expected), 3)
        table = table.head(len(expected))
        self.assertEqual(list(table.columns), ["Time", "Li7", "Na23", "Ca43"])
        for channel in ("Li7", "Na23", "Ca43"):
            pandas.testing.assert_series_equal(table[channel], expected[channel], check_dtype=False)

    def test_help_menu_opens_the_installed_documents(self):
        documents = os.path.join(self.prefix, "share/ostrel4")
        for page in ("manual/index.html", "manual/batch.html", "python-api/index.html", "python-api/data.html",
                     "python-api/ostrel.html", "python-examples/channels.py"):
            self.assertTrue(os.path.isfile(os.path.join(documents, page)), page)
        built = sorted(os.path.basename(p) for p in glob.glob(os.path.join(BUILD, "bin/python-examples/*.py")))
        installed = sorted(os.path.basename(p) for p in glob.glob(os.path.join(documents, "python-examples/*.py")))
        self.assertTrue(built)
        self.assertEqual(installed, built)
        # The Help menu's own test, run from the installed program's folder: the documents it opens
        # must be those of the moved tree.
        helper = os.path.join(BUILD, "bin/test_gui_helpmenu")
        if not os.path.exists(helper):
            self.skipTest("test_gui_helpmenu is not built")
        placed = os.path.join(self.prefix, "bin/test_gui_helpmenu")
        shutil.copy(helper, placed)
        try:
            home = tempfile.mkdtemp(dir=self.tmp.name)
            env = private_env(home)
            env["OSTREL_EXPECTED_DOCUMENTS"] = documents
            run = subprocess.run([placed], capture_output=True, text=True, env=env, cwd=home, timeout=120)
        finally:
            os.remove(placed)
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        self.assertIn("Documents expected in " + documents, run.stdout)
        self.assertIn("[       OK ] HelpMenu.ManualPythonReferenceAndExamplesOpenTheShippedDocuments", run.stdout)
        self.assertNotIn("[  FAILED  ]", run.stdout)

    def test_every_link_of_the_installed_documents_resolves_in_the_moved_tree(self):
        documents = os.path.join(self.prefix, "share/ostrel4")
        self.assertGreater(len(doc_links.pages(documents)), 10)
        forbidden = [os.path.abspath(BUILD), os.path.realpath(BUILD), os.path.join(self.tmp.name, "staged")]
        self.assertEqual(doc_links.problems(documents, forbidden), [])

    def test_desktop_entry_icon_metainfo_and_man_page(self):
        share = os.path.join(self.prefix, "share")
        desktop = os.path.join(share, "applications", APP_ID + ".desktop")
        entry = configparser.ConfigParser(interpolation=None)
        entry.optionxform = str
        entry.read(desktop)
        self.assertEqual(entry["Desktop Entry"]["Exec"].split()[0], "ostrel4")
        self.assertEqual(entry["Desktop Entry"]["Icon"], APP_ID)
        for size in (16, 32, 64, 128, 256, 512):
            png = os.path.join(share, "icons/hicolor/%dx%d/apps/%s.png" % (size, size, APP_ID))
            with open(png, "rb") as f:
                self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n", png)
        metainfo = os.path.join(share, "metainfo", APP_ID + ".metainfo.xml")
        self.assertTrue(os.path.exists(metainfo))
        if shutil.which("appstreamcli"):
            check = subprocess.run(["appstreamcli", "validate", "--no-net", metainfo], capture_output=True, text=True)
            self.assertEqual(check.returncode, 0, check.stdout + check.stderr)
        if shutil.which("desktop-file-validate"):
            check = subprocess.run(["desktop-file-validate", desktop], capture_output=True, text=True)
            self.assertEqual(check.returncode, 0, check.stdout + check.stderr)
        with open(os.path.join(share, "man/man1/ostrel4.1"), encoding="utf-8") as f:
            page = f.read()
        self.assertTrue(page.startswith(".TH OSTREL4 1"))
        for text in (".SH OPTIONS", "\\-\\-convert <data file>", "agilentDateFormat", ".SH EXIT STATUS", "130, 143"):
            self.assertIn(text, page)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
