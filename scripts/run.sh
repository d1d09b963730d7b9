#!/usr/bin/env bash
# Installs what is missing, builds the program and the plug-ins it ships (not the tests or benchmarks:
# scripts/test.sh builds those) on all cores, or with the number of jobs OSTREL_JOBS (or CMake's
# CMAKE_BUILD_PARALLEL_LEVEL) gives, and starts the program, ostrel4, with the arguments given
# (see ostrel4 --help). A build tree that is already configured is not configured again: ninja
# re-runs CMake itself when a CMake file changed, and an up-to-date build starts the program at once.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${OSTREL_BUILD_DIR:-$top/build}
jobs=${OSTREL_JOBS:-${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}}
"$top/scripts/install-deps.sh" >&2
if [ ! -f "$build/build.ninja" ]; then
    cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >&2
fi
cmake --build "$build" --target ostrel_app --parallel "$jobs" >&2
exec "$build/bin/ostrel4" "$@"
