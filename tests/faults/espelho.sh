#!/usr/bin/env bash
# A streaming standby of the fault suite's cluster, for the failover test:
#
#   tests/faults/espelho.sh criar    BUILD/faults PORT   a base backup of the cluster (-R: it follows
#                                                        it), started on its own socket and PORT
#   tests/faults/espelho.sh promover BUILD/faults        the standby takes writes
#   tests/faults/espelho.sh remover  BUILD/faults        stopped and removed
#
# It lives in BUILD/faults/espelho, owned by postgres when run as root (as pg.sh's cluster is).
set -euo pipefail
cmd=${1:?usage: espelho.sh criar|promover|remover BUILD/faults [PORT]}
base=$(cd "${2:?BUILD/faults}" && pwd)
dir=$base/espelho
bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)

as_owner() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

case "$cmd" in
criar)
  port=${3:?PORT}
  "$0" remover "$base"
  mkdir -p "$dir/sock"
  [ "$(id -u)" -eq 0 ] && chown postgres "$dir" "$dir/sock"
  as_owner "$bin/pg_basebackup" -h "$base/pg/sock" -p 5432 -U postgres -D "$dir/data" -R -X stream -c fast \
    >"$dir/basebackup.log" 2>&1 || { cat "$dir/basebackup.log" >&2; exit 1; }
  as_owner "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -o "-k $dir/sock -p $port -h '' -F" start >/dev/null \
    || { tail -n 20 "$dir/server.log" >&2; exit 1; }
  ;;
promover)
  as_owner "$bin/pg_ctl" -D "$dir/data" -w promote >/dev/null
  ;;
remover)
  if [ -f "$dir/data/PG_VERSION" ]; then
    as_owner "$bin/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null 2>&1 || true
  fi
  rm -rf "$dir"
  ;;
*)
  echo "usage: espelho.sh criar|promover|remover BUILD/faults [PORT]" >&2; exit 2 ;;
esac
