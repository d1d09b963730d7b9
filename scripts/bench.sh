#!/bin/sh
# Runs every benchmark program of a build to its end, each within a time limit, and prints per figure
# its value and, where the benchmark states one, its aim and whether it is met.
#
#   scripts/bench.sh [build folder] [regular expression of the programs to run]
#
# Environment:
#   BENCH_TIME_LIMIT  seconds each program may run before it is stopped (default 900)
#   BENCH_MIN_TIME    the least time each benchmark repeats for, in seconds (default 0.1; empty: the
#                     library's own 0.5); benchmarks with a fixed number of iterations ignore it
#   BENCH_OUT         folder for each program's JSON results and output (default: a temporary one)
#   BENCH_REPEATS     repetitions of a benchmark whose aim is not a median of paired runs (default 5,
#                     at least 5)
#
# A benchmark states an aim as a counter named like the figure with "_aim" after it ("per_cat" and
# "per_cat_aim"): the figure meets it when it is at most the aim. On a shared machine one run proves
# nothing, so an aim is judged only on a figure no single slow run can flip: a median of at least five
# paired runs (the benchmark measures the program and its reference one right after the other, five
# times or more, and reports the median of the pairs' ratios with "<figure>_pairs", the number of
# pairs, and "<figure>_lowest" / "<figure>_highest", their range; bench/support/pairedruns.h). An aim
# whose figure comes from a single pair is judged on the median of BENCH_REPEATS repetitions of its
# benchmark instead, run again at once after the program.
#
# Exit status: 0 when every program ran to its end, every benchmark without error, and every aim was
# met; 1 otherwise.
set -u
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
filter=${2:-.}
limit=${BENCH_TIME_LIMIT:-900}
min_time=${BENCH_MIN_TIME-0.1}
repeats=${BENCH_REPEATS:-5}
[ "$repeats" -ge 5 ] 2>/dev/null || repeats=5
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

# Runs a benchmark program with the arguments after the first two (its name and output file).
run_program() {
    program=$1
    log=$2
    shift 2
    case $(basename "$program") in
        bench_acceleratedplot)
            # The OpenGL plot needs a display with OpenGL: a virtual one, drawing in software.
            if command -v xvfb-run >/dev/null 2>&1; then
                QT_QPA_PLATFORM=xcb LIBGL_ALWAYS_SOFTWARE=1 timeout --kill-after=20 "$limit" \
                    xvfb-run -a "$program" "$@" >"$log" 2>&1
            else
                timeout --kill-after=20 "$limit" "$program" "$@" >"$log" 2>&1
            fi ;;
        *) timeout --kill-after=20 "$limit" "$program" "$@" >"$log" 2>&1 ;;
    esac
}

# Reads a program's results and prints them. Arguments: the JSON file, the seconds it took, the file
# that gets the names of the benchmarks to repeat (first pass), and "repeats" for the pass over the
# repetitions.
judge() {
    /usr/bin/python3 - "$@" <<'PY'
import json, re, sys

path, took, repeat_file, mode = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4]
try:
    with open(path) as f:
        results = json.load(f)
except (OSError, ValueError):
    print("   no results written")
    sys.exit(1)

def figure(value):
    return f"{value:.4g}"

# What a run reports besides its counters, and the counters that describe a figure rather than being one.
skip = {"real_time", "cpu_time", "time_unit", "name", "run_name", "run_type", "repetitions",
        "repetition_index", "threads", "iterations", "family_index", "per_family_instance_index",
        "label", "error_occurred", "error_message", "aggregate_name", "aggregate_unit"}
parts = ("_aim", "_pairs", "_lowest", "_highest")

bad = False
to_repeat = []
for b in results.get("benchmarks", []):
    aggregate = b.get("run_type") == "aggregate"
    if mode == "repeats":
        # Judged on the median of the repetitions; errors show in every repetition.
        if b.get("error_occurred"):
            print(f"   {b.get('name', '?')}: ERROR {b.get('error_message', '')}")
            bad = True
            continue
        if not aggregate or b.get("aggregate_name") != "median":
            continue
    elif aggregate:
        continue
    label = b.get("run_name", b.get("name", "?")) if mode == "repeats" else b.get("name", "?")
    if b.get("error_occurred"):
        print(f"   {label}: ERROR {b.get('error_message', '')}")
        bad = True
        continue
    unit = b.get("time_unit", "ns")
    counters = {k: v for k, v in b.items() if k not in skip and isinstance(v, (int, float))}
    aims = [k[:-4] for k in counters if k.endswith("_aim") and k[:-4] in counters]
    described = {a + p for a in aims for p in parts}
    line = f"   {label}: {figure(b.get('real_time', 0))} {unit}"
    if mode == "repeats":
        line += f"  (median of {b.get('repetitions', '?')} repetitions)"
    plain = [f"{k}={figure(v)}" for k, v in counters.items() if k not in described and k not in aims]
    if plain:
        line += "  (" + ", ".join(plain) + ")"
    print(line)
    unpaired = False
    for name in aims:
        value, aim = counters[name], counters[name + "_aim"]
        pairs = counters.get(name + "_pairs", 0)
        if mode == "first" and pairs < 5:
            # One pair, or none: a figure a slow moment can flip. The repetitions judge it.
            print(f"      {name} = {figure(value)}, aim at most {figure(aim)}: judged on repetitions below")
            unpaired = True
            continue
        if mode == "repeats":
            basis = f"median of {b.get('repetitions', '?')} repetitions"
        else:
            basis = f"median of {int(pairs)} paired runs"
            if name + "_lowest" in counters and name + "_highest" in counters:
                basis += f", {figure(counters[name + '_lowest'])} to {figure(counters[name + '_highest'])}"
        met = value <= aim
        bad = bad or not met
        verdict = "met" if met else f"NOT met ({value / aim:.2f} times the aim)"
        print(f"      {name} = {figure(value)} ({basis}), aim at most {figure(aim)}: {verdict}")
    if unpaired:
        to_repeat.append(b.get("run_name", b.get("name", "")))
if mode == "first":
    with open(repeat_file, "w") as f:
        for name in to_repeat:
            f.write("^" + re.escape(name) + "$\n")
    print(f"   ({took} s)")
sys.exit(1 if bad else 0)
PY
}

status=0
for program in $programs; do
    name=$(basename "$program")
    echo "== $name"
    set -- --benchmark_out="$out/$name.json" --benchmark_out_format=json
    [ -n "$min_time" ] && set -- "$@" --benchmark_min_time="$min_time"
    start=$(date +%s)
    run_program "$program" "$out/$name.out" "$@"
    rc=$?
    took=$(( $(date +%s) - start ))
    case $rc in
        0) ;;
        124|137) echo "   STOPPED at the time limit of ${limit} s (output: $out/$name.out)"; status=1 ;;
        *) echo "   FAILED with exit status $rc after ${took} s (output: $out/$name.out)"; tail -n 5 "$out/$name.out" | sed 's/^/   | /'; status=1 ;;
    esac
    judge "$out/$name.json" "$took" "$out/$name.repeat" first || status=1
    # The benchmarks whose aims a single pair decided, again, repeated, at once.
    if [ -s "$out/$name.repeat" ]; then
        again=$(paste -s -d '|' "$out/$name.repeat")
        echo "   -- $(wc -l < "$out/$name.repeat") benchmark(s) again, $repeats repetitions"
        run_program "$program" "$out/$name.repeats.out" --benchmark_out="$out/$name.repeats.json" \
            --benchmark_out_format=json --benchmark_filter="$again" --benchmark_repetitions="$repeats" \
            ${min_time:+--benchmark_min_time="$min_time"}
        rc=$?
        case $rc in
            0) ;;
            124|137) echo "   STOPPED at the time limit of ${limit} s (output: $out/$name.repeats.out)"; status=1 ;;
            *) echo "   FAILED with exit status $rc (output: $out/$name.repeats.out)"; status=1 ;;
        esac
        judge "$out/$name.repeats.json" 0 /dev/null repeats || status=1
    fi
done
echo "results in $out"
exit $status
