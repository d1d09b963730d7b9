#!/usr/bin/env bash
# Installs what is missing, configures, builds on all cores and starts the program. Until the desktop
# application exists, the program is the import check: it imports the files given on the command line
# through the importer plug-ins and prints the samples and channels it made.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${OSTREL_BUILD_DIR:-$top/build}
"$top/scripts/install-deps.sh"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" --parallel "$(nproc)"
exec "$build/bin/ostrel_importcheck" "$@"
