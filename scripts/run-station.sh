#!/usr/bin/env bash
# Installs what is missing, builds, and runs the station against a private PostgreSQL loaded
# with the demo plant (or yours, when the libpq settings point at one). Arguments go to the
# host program (tavro_erp: --modal, --report, --idioma N, --empresa N).
#
# Without a display (no DISPLAY or WAYLAND_DISPLAY, QT_QPA_PLATFORM not set) the host program
# runs offscreen in report mode: it loads the library, hands over its session and prints the
# company, the production lines and the station's parameters, then ends.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}

"$root/scripts/setup.sh"
cmake -S "$root" -B "$build" >/dev/null
cmake --build "$build" -j2 --target tavro_erp

"$root/scripts/pg.sh" start "$build"
trap '"$root/scripts/pg.sh" stop "$build"' EXIT
# shellcheck disable=SC1091
source "$build/pg/env"
export PGDATABASE=${PGDATABASE:-tavro}
"$root/schema/load.sh" --demo "$PGDATABASE"

args=("$@")
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}${QT_QPA_PLATFORM:-}" ]; then
  echo "No display: running the host program offscreen in report mode." >&2
  export QT_QPA_PLATFORM=offscreen
  case " ${args[*]-} " in *" --report "*) ;; *) args+=(--report) ;; esac
fi

# The demo station's parameters are stored under this workstation name.
export ClientName=${ClientName:-${TAVRO_DEMO_STATION:-DEMO01}}
"$build/bin/tavro_erp" "${args[@]}"
