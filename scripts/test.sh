#!/usr/bin/env bash
# Installs what is missing, configures, builds and runs every test.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/setup.sh"
"$here/scripts/check-format.sh"
build="${ZV_BUILD_DIR:-$here/build}"
jobs=$(nproc 2>/dev/null || echo 4)
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZV_BUILD_TESTS=ON
cmake --build "$build" -j "$jobs"
"$here/scripts/qmllint.sh" "$build"
(cd "$build" && ctest --output-on-failure -j "$jobs" --timeout 600 "$@")
