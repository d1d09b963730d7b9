"""scripts/run.sh as a user runs it, on a stand-in tree: the script copied into a folder of its own
beside a package check and a small CMake project whose target ostrel_app writes bin/ostrel4 (a shell
script that prints its arguments). A first run configures and builds, a second finds the build up to
date (ninja still re-checks the project's globbed folder); neither prints anything on standard error,
and the program's own output and status come through unchanged. A package check or a build that
fails shows what it printed, and the program does not start.

    run_script_test.py <scripts/run.sh>
"""
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest

RUN_SH = sys.argv[1]

PROJECT = """cmake_minimum_required(VERSION 3.13)
project(stand_in NONE)
file(GLOB notes CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/notes/*.txt)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/bin/ostrel4
    COMMAND sh ${CMAKE_SOURCE_DIR}/compile.sh ${CMAKE_SOURCE_DIR}/program.sh ${CMAKE_BINARY_DIR}/bin/ostrel4
    DEPENDS ${CMAKE_SOURCE_DIR}/compile.sh ${CMAKE_SOURCE_DIR}/program.sh)
add_custom_target(ostrel_app DEPENDS ${CMAKE_BINARY_DIR}/bin/ostrel4)
"""
COMPILE = 'mkdir -p "$(dirname "$2")" && cp "$1" "$2" && chmod +x "$2"\n'
BROKEN_COMPILE = 'echo "program.sh:1: error: the compiler gave up" >&2\nexit 1\n'
PROGRAM = '#!/bin/sh\necho "started with $*"\necho "a warning of the program" >&2\nexit 3\n'
PACKAGES_PRESENT = '#!/bin/sh\necho "install-deps: all 3 packages present"\n'
PACKAGES_MISSING = '#!/bin/sh\necho "E: Unable to locate package libfoo-dev"\nexit 100\n'


def write(path, text, executable=False):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)
    if executable:
        os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)


class RunScript(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.tree = os.path.join(self.tmp.name, "tree")
        self.build = os.path.join(self.tmp.name, "build")
        self.make_tree()
        shutil.copy(RUN_SH, os.path.join(self.tree, "scripts", "run.sh"))
        os.chmod(os.path.join(self.tree, "scripts", "run.sh"), 0o755)

    def tearDown(self):
        self.tmp.cleanup()

    def make_tree(self):
        write(os.path.join(self.tree, "CMakeLists.txt"), PROJECT)
        write(os.path.join(self.tree, "compile.sh"), COMPILE)
        write(os.path.join(self.tree, "program.sh"), PROGRAM)
        write(os.path.join(self.tree, "notes", "a.txt"), "globbed\n")
        write(os.path.join(self.tree, "scripts", "install-deps.sh"), PACKAGES_PRESENT, executable=True)

    def run_script(self, *arguments):
        env = dict(os.environ, OSTREL_BUILD_DIR=self.build, OSTREL_JOBS="1")
        env.pop("CMAKE_BUILD_PARALLEL_LEVEL", None)
        return subprocess.run([os.path.join(self.tree, "scripts", "run.sh"), *arguments], env=env,
                              capture_output=True, text=True, timeout=90)

    def test_a_build_that_succeeds_leaves_standard_error_to_the_program(self):
        # The first run configures and builds; the second finds the build up to date.
        for turn in ("first run", "up to date"):
            with self.subTest(turn=turn):
                run = self.run_script("--template", "day.tpl")
                self.assertEqual(run.stdout, "started with --template day.tpl\n")
                self.assertEqual(run.stderr, "a warning of the program\n")
                self.assertEqual(run.returncode, 3)

    def test_a_step_that_fails_shows_its_output_and_the_program_does_not_start(self):
        cases = [
            ("the package check", "scripts/install-deps.sh", PACKAGES_MISSING, True,
             "E: Unable to locate package libfoo-dev"),
            ("the build", "compile.sh", BROKEN_COMPILE, False, "program.sh:1: error: the compiler gave up"),
        ]
        for what, name, text, executable, shown in cases:
            with self.subTest(what=what):
                # From a build that was up to date: the step that fails is the one changed.
                self.assertEqual(self.run_script().returncode, 3)
                write(os.path.join(self.tree, name), text, executable)
                run = self.run_script("--version")
                self.assertNotEqual(run.returncode, 0)
                self.assertNotIn("started", run.stdout)
                self.assertIn(shown, run.stderr)
                self.assertIn("the program was not started", run.stderr)
                self.make_tree()


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
