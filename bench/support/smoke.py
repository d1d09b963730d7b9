"""Runs each benchmark of one benchmark program once, briefly, and fails when one no longer runs.

    smoke.py [--display] <benchmark program> [extra arguments for the program]

The first instance of every benchmark (the first of its sizes, the smallest as the benchmarks are
written) runs with the least repetition time the library allows; benchmarks with a fixed number of
iterations run those. The program runs in a temporary folder of its own (TMPDIR), which is removed
afterwards, so that what benchmarks keep between runs (generated files) is made anew and two programs
never share it. The status is 1 when the program fails, ends by a signal, or a benchmark reports an
error; 0 otherwise. ctest runs it once per benchmark program (bench/CMakeLists.txt): this is how the CI
keeps every benchmark running; scripts/bench.sh runs them all in full. With --display the program
draws on a virtual display with OpenGL in software (xvfb-run), for the benchmarks of the OpenGL plot.
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile


def main():
    args = sys.argv[1:]
    display = bool(args) and args[0] == "--display"
    if display:
        args = args[1:]
    if not args:
        print(__doc__, file=sys.stderr)
        return 2
    program, extra = args[0], args[1:]
    scratch = tempfile.mkdtemp(prefix="ostrel-bench-smoke-")
    env = dict(os.environ, TMPDIR=scratch)
    env.setdefault("QT_QPA_PLATFORM", "offscreen")
    wrapper = []
    if display and shutil.which("xvfb-run"):
        wrapper = ["xvfb-run", "-a"]
        env.update(QT_QPA_PLATFORM="xcb", LIBGL_ALWAYS_SOFTWARE="1")
    try:
        listed = subprocess.run(wrapper + [program, "--benchmark_list_tests=true"] + extra, capture_output=True, text=True,
                                env=env)
        if listed.returncode != 0:
            print(f"{program} could not list its benchmarks (status {listed.returncode}):\n{listed.stderr}")
            return 1
        first = {}
        for name in (line.strip() for line in listed.stdout.splitlines()):
            if name:
                first.setdefault(name.split("/")[0], name)
        if not first:
            print(f"{program} lists no benchmark")
            return 1
        pattern = "|".join("^" + re.escape(name) + "$" for name in first.values())
        results = os.path.join(scratch, "results.json")
        print(f"running {len(first)} benchmark(s): {', '.join(first.values())}", flush=True)
        run = subprocess.run(wrapper + [program, "--benchmark_filter=" + pattern, "--benchmark_min_time=0.01",
                              "--benchmark_out=" + results, "--benchmark_out_format=json"] + extra,
                             env=env)
        if run.returncode != 0:
            what = f"signal {-run.returncode}" if run.returncode < 0 else f"status {run.returncode}"
            print(f"{program} ended with {what}")
            return 1
        try:
            with open(results) as f:
                report = json.load(f)
        except (OSError, ValueError) as e:
            print(f"{program} wrote no results: {e}")
            return 1
        ran = [b for b in report.get("benchmarks", []) if b.get("run_type") != "aggregate"]
        failed = [b for b in ran if b.get("error_occurred")]
        for b in failed:
            print(f"{b.get('name')}: {b.get('error_message', 'error')}")
        missing = sorted(set(first.values()) - {b.get("name") for b in ran})
        for name in missing:
            print(f"{name}: did not run")
        return 1 if failed or missing else 0
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
