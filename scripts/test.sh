#!/usr/bin/env bash
# Installs what is missing, configures, builds and runs every test, with as many jobs as there are
# cores unless OSTREL_JOBS (or CMake's CMAKE_BUILD_PARALLEL_LEVEL) gives the number. Compiler warnings
# are errors here (OSTREL_WERROR): the build is clean, and this is what the CI runs.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${OSTREL_BUILD_DIR:-$top/build}
jobs=${OSTREL_JOBS:-${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}}
"$top/scripts/install-deps.sh"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOSTREL_WERROR=ON
cmake --build "$build" --parallel "$jobs"
ctest --test-dir "$build" --output-on-failure --parallel "$jobs" --no-tests=error --timeout 300
