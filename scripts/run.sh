#!/usr/bin/env bash
# Installs what is missing, builds the program and the plug-ins it ships (not the tests or benchmarks:
# scripts/test.sh builds those) on all cores, or with the number of jobs OSTREL_JOBS (or CMake's
# CMAKE_BUILD_PARALLEL_LEVEL) gives, and starts the program, ostrel4, with the arguments given
# (see ostrel4 --help). A build tree that is already configured is not configured again: ninja
# re-runs CMake itself when a CMake file changed, and an up-to-date build starts the program at once.
# Standard error is the program's, for its own errors and warnings: what the package check, CMake and
# ninja print is shown only when one of them fails, and then the program does not start.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${OSTREL_BUILD_DIR:-$top/build}
jobs=${OSTREL_JOBS:-${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}}

# Runs a step with its output held back; a step that fails shows it and ends this script with its status.
quietly() {
    local output status=0
    output=$("$@" 2>&1 </dev/null) || status=$?
    if [ "$status" -ne 0 ]; then
        printf '%s\n' "$output" >&2
        echo "run.sh: the program was not started: \"$*\" failed with status $status" >&2
        exit "$status"
    fi
}

quietly "$top/scripts/install-deps.sh"
if [ ! -f "$build/build.ninja" ]; then
    # A first build takes minutes and shows nothing else: say so at a terminal, never into a file or pipe.
    if [ -t 2 ]; then
        echo "run.sh: building the program for the first time; this takes several minutes" >&2
    fi
    quietly cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
quietly cmake --build "$build" --target ostrel_app --parallel "$jobs"
exec "$build/bin/ostrel4" "$@"
