#!/usr/bin/env bash
# Installs the PLC simulator's packages (node-opcua, pinned by tools/simulators/plc's lock file)
# into BUILD/node, never globally. Does nothing when they are there for the same lock file.
#
#   scripts/setup-node.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-${BUILD_DIR:-$root/build}}
src=$root/tools/simulators/plc
dest=$build/node

if [ -d "$dest/node_modules/node-opcua-server" ] && cmp -s "$src/package-lock.json" "$dest/package-lock.json"; then
  exit 0
fi
command -v npm >/dev/null || { echo "npm is missing: run scripts/setup.sh" >&2; exit 1; }
mkdir -p "$dest"
cp "$src/package.json" "$src/package-lock.json" "$dest/"
cd "$dest"
npm ci --no-audit --no-fund --ignore-scripts --loglevel=error
