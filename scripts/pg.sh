#!/usr/bin/env bash
# A private PostgreSQL cluster for the station and its tests, under the build folder.
#
#   scripts/pg.sh start BUILD_DIR   create (first time) and start the cluster; write BUILD_DIR/pg/env
#                                   (libpq settings, the station's settings file, the tavro_config tool)
#   scripts/pg.sh stop  BUILD_DIR   stop it
#
# When the standard libpq settings already point at a server (PGHOST, PGPORT, PGSERVICE or
# PGDATABASE set), that server is used instead and nothing is started; BUILD_DIR/pg/env then
# only names the settings file. The env file is sourced by the run and test commands.
set -euo pipefail
cmd=${1:?usage: scripts/pg.sh start|stop BUILD_DIR}
build=$(mkdir -p "${2:?usage: scripts/pg.sh start|stop BUILD_DIR}" && cd "$2" && pwd)
dir=$build/pg
bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
port=5432

external() { [ -n "${PGHOST:-}${PGPORT:-}${PGSERVICE:-}${PGDATABASE:-}" ]; }

# initdb refuses root: as root the cluster belongs to the postgres account.
as_owner() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

# The settings reader shared with schema/load.sh: the one of this build unless named.
config=${TAVRO_CONFIG:-$build/bin/tavro_config}

case "$cmd" in
start)
  mkdir -p "$dir"
  if external; then
    settings=${TAVRO_SETTINGS:-${XDG_CONFIG_HOME:-$HOME/.config}/tavro/producao.conf}
    printf 'export TAVRO_SETTINGS=%q TAVRO_CONFIG=%q\n' "$settings" "$config" > "$dir/env"
    printf 'TAVRO_SETTINGS=%s\nTAVRO_CONFIG=%s\n' "$settings" "$config" > "$dir/libpq.env"
    exit 0
  fi
  mkdir -p "$dir/sock"
  [ "$(id -u)" -eq 0 ] && chown postgres "$dir" "$dir/sock"
  if [ ! -f "$dir/data/PG_VERSION" ]; then
    as_owner "$bin/initdb" -D "$dir/data" -U postgres -A scram-sha-256 --auth-local=peer --no-sync \
      -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 \
      || { cat "$dir/initdb.log" >&2; exit 1; }
  fi
  # Who may connect: the administrator account postgres only from the machine accounts that run
  # the set-up (peer, mapped), also to stream the cluster to a standby (the failover test), every
  # other account with its password (scram-sha-256); the server listens on its socket only.
  # Written at every start, so clusters made before follow.
  printf '%s\n' '# TYPE  DATABASE  USER      METHOD' \
    'local   all       postgres  peer map=administrador' \
    'local   replication postgres peer map=administrador' \
    'local   all       all       scram-sha-256' | as_owner tee "$dir/data/pg_hba.conf" >/dev/null
  printf '%s\n' '# MAPNAME       SYSTEM-USERNAME  PG-USERNAME' \
    'administrador   postgres         postgres' \
    "administrador   $(id -un)         postgres" | as_owner tee "$dir/data/pg_ident.conf" >/dev/null
  if ! as_owner "$bin/pg_ctl" -D "$dir/data" status >/dev/null 2>&1; then
    as_owner "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w \
      -o "-k $dir/sock -p $port -h '' -F" start >/dev/null \
      || { tail -n 20 "$dir/server.log" >&2; exit 1; }
  else
    as_owner "$bin/pg_ctl" -D "$dir/data" reload >/dev/null
  fi
  # The station's login on this private cluster: the demo account with a random password, in a
  # settings file readable by its owner only (a file of an older layout is replaced).
  settings=$dir/producao.conf
  if [ ! -f "$settings" ] || ! grep -q '^password=' "$settings"; then
    rm -f "$settings"
    (umask 077; printf '[database]\nuser_name=tavro_demo\npassword=%s\n' \
      "$(head -c 18 /dev/urandom | base64 | tr -d '/+=')" > "$settings")
  fi
  {
    printf 'export PGHOST=%q PGPORT=%q PGUSER=postgres\n' "$dir/sock" "$port"
    printf 'export TAVRO_SETTINGS=%q TAVRO_CONFIG=%q\n' "$settings" "$config"
  } > "$dir/env"
  # The same settings as plain NAME=value lines, for programs that do not run a shell.
  printf 'PGHOST=%s\nPGPORT=%s\nPGUSER=postgres\nTAVRO_SETTINGS=%s\nTAVRO_CONFIG=%s\n' \
    "$dir/sock" "$port" "$settings" "$config" > "$dir/libpq.env"
  ;;
stop)
  external && exit 0
  if [ -f "$dir/data/PG_VERSION" ]; then
    as_owner "$bin/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null 2>&1 || true
  fi
  ;;
*)
  echo "usage: scripts/pg.sh start|stop BUILD_DIR" >&2; exit 2 ;;
esac
