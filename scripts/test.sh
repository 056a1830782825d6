#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test. Database tests run against a private
# PostgreSQL that the run starts and stops itself (or yours, when the libpq settings point at one).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}

"$root/scripts/setup.sh"
cmake -S "$root" -B "$build" >/dev/null
cmake --build "$build" -j2
cd "$build"
ctest --output-on-failure -j2 "$@"
