#!/usr/bin/env bash
# Installs what is missing, configures, builds on all cores and starts the program, ostrel4, with the
# arguments given (see ostrel4 --help). The import check stays a tool of its own:
# build/bin/ostrel_importcheck.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${OSTREL_BUILD_DIR:-$top/build}
"$top/scripts/install-deps.sh"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" --parallel "$(nproc)"
exec "$build/bin/ostrel4" "$@"
