#!/bin/sh
# Runs every benchmark program of a build, each within a time limit, and prints per figure its value
# and, where the benchmark states one, its aim and whether it is met.
#
#   scripts/bench.sh [build folder] [regular expression of the programs to run]
#
# Environment:
#   BENCH_TIME_LIMIT  seconds each program may run before it is stopped (default 900)
#   BENCH_MIN_TIME    the least time each benchmark repeats for, in seconds (default 0.1; empty: the
#                     library's own 0.5); benchmarks with a fixed number of iterations ignore it
#   BENCH_OUT         folder for each program's JSON results and output (default: a temporary one)
#
# A benchmark states an aim as a counter named like the figure with "_aim" after it ("per_cat" and
# "per_cat_aim"): the figure meets it when it is at most the aim. Exit status: 0 when every program
# ran to its end, every benchmark without error, and every aim was met; 1 otherwise.
set -u
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
filter=${2:-.}
limit=${BENCH_TIME_LIMIT:-900}
min_time=${BENCH_MIN_TIME-0.1}
out=${BENCH_OUT:-$(mktemp -d "${TMPDIR:-/tmp}/ostrel-bench-XXXXXX")}
mkdir -p "$out"

if [ ! -d "$build/bin" ]; then
    echo "no build in $build (build it first: ninja -C $build)" >&2
    exit 1
fi
# Most are in bin/; those that need a plug-in folder of their own beside them are elsewhere. The
# build folder itself may be a symbolic link (-H follows it, and only it).
programs=$(find -H "$build" -type f -name 'bench_*' -perm -u+x -not -path '*/CMakeFiles/*' | sort | grep -E -- "$filter")
if [ -z "$programs" ]; then
    echo "no benchmark program in $build matches $filter" >&2
    exit 1
fi

# Benchmarks with windows draw offscreen, like the tests.
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

status=0
for program in $programs; do
    name=$(basename "$program")
    echo "== $name"
    set -- --benchmark_out="$out/$name.json" --benchmark_out_format=json
    [ -n "$min_time" ] && set -- "$@" --benchmark_min_time="$min_time"
    start=$(date +%s)
    case $name in
        bench_acceleratedplot)
            # The OpenGL plot needs a display with OpenGL: a virtual one, drawing in software.
            if command -v xvfb-run >/dev/null 2>&1; then
                QT_QPA_PLATFORM=xcb LIBGL_ALWAYS_SOFTWARE=1 timeout --kill-after=20 "$limit" \
                    xvfb-run -a "$program" "$@" >"$out/$name.out" 2>&1
            else
                timeout --kill-after=20 "$limit" "$program" "$@" >"$out/$name.out" 2>&1
            fi ;;
        *) timeout --kill-after=20 "$limit" "$program" "$@" >"$out/$name.out" 2>&1 ;;
    esac
    rc=$?
    took=$(( $(date +%s) - start ))
    case $rc in
        0) ;;
        124|137) echo "   STOPPED at the time limit of ${limit} s (output: $out/$name.out)"; status=1 ;;
        *) echo "   FAILED with exit status $rc after ${took} s (output: $out/$name.out)"; tail -n 5 "$out/$name.out" | sed 's/^/   | /'; status=1 ;;
    esac
    /usr/bin/python3 - "$out/$name.json" "$took" <<'PY' || status=1
import json, sys

path, took = sys.argv[1], sys.argv[2]
try:
    with open(path) as f:
        results = json.load(f)
except (OSError, ValueError):
    print("   no results written")
    sys.exit(1)

# Counters that are not figures of their own: how much work a run did.
def figure(value):
    return f"{value:.4g}"

bad = False
for b in results.get("benchmarks", []):
    if b.get("run_type") == "aggregate":
        continue
    label = b.get("name", "?")
    if b.get("error_occurred"):
        print(f"   {label}: ERROR {b.get('error_message', '')}")
        bad = True
        continue
    unit = b.get("time_unit", "ns")
    line = f"   {label}: {figure(b.get('real_time', 0))} {unit}"
    skip = {"real_time", "cpu_time", "time_unit", "name", "run_name", "run_type", "repetitions",
            "repetition_index", "threads", "iterations", "family_index", "per_family_instance_index",
            "label", "error_occurred", "error_message", "aggregate_name", "aggregate_unit"}
    counters = {k: v for k, v in b.items() if k not in skip and isinstance(v, (int, float))}
    plain = [f"{k}={figure(v)}" for k, v in counters.items() if not k.endswith("_aim") and k + "_aim" not in counters]
    if plain:
        line += "  (" + ", ".join(plain) + ")"
    print(line)
    for k, aim in counters.items():
        if not k.endswith("_aim"):
            continue
        value = counters.get(k[:-4])
        if value is None:
            continue
        met = value <= aim
        bad = bad or not met
        verdict = "met" if met else f"NOT met ({value / aim:.2f} times the aim)"
        print(f"      {k[:-4]} = {figure(value)}, aim at most {figure(aim)}: {verdict}")
print(f"   ({took} s)")
sys.exit(1 if bad else 0)
PY
done
echo "results in $out"
exit $status
