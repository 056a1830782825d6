#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test. Database tests run against a private
# PostgreSQL that the run starts and stops itself (or yours, when the libpq settings point at one).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}

"$root/scripts/setup.sh"
cmake -S "$root" -B "$build" >/dev/null
cmake --build "$build" -j2
# The test fixtures start the private cluster and stop it again; a run that is interrupted (or a
# selection of tests without the stop) would leave it running, so the command stops it as well,
# but only when it was not running before (someone else may be using it) and no server of your
# own is configured.
private_pg_running() {
  local pidfile=$build/pg/data/postmaster.pid
  [ -f "$pidfile" ] && kill -0 "$(head -n 1 "$pidfile")" 2>/dev/null
}
if [ -z "${PGHOST:-}${PGPORT:-}${PGSERVICE:-}${PGDATABASE:-}" ] && ! private_pg_running; then
  trap 'private_pg_running && "$root/scripts/pg.sh" stop "$build" || true' EXIT
fi
cd "$build"
ctest --output-on-failure -j2 "$@"
