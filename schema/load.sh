#!/usr/bin/env bash
# Creates (when missing) and loads the plant database: schema/[0-9]*.sql in name order (the first
# release's schema, version 1), then the migrations of migrations/ (see migrate.sh) and the
# version reached in tavro_pcp.versao_esquema; with --demo the demo plant and its login account.
# A database already loaded only gets the migrations it lacks (the numbered files are not run
# over a newer schema); one newer than this program is refused. Everything runs in one
# transaction, so a failure leaves nothing half-created, and loading again changes nothing.
#
#   schema/load.sh [--demo] DATABASE
#
# The server and the administrator account come from the standard libpq settings (PGHOST,
# PGPORT, PGUSER, PGSERVICE, ~/.pgpass). With --demo the demo login account is
# TAVRO_DEMO_USER, else user_name= of the station's settings file, else tavro_demo; its password
# is password= of that file (TAVRO_SETTINGS, default ~/.config/tavro/producao.conf), read by the
# station's own reader (the tavro_config tool built with the station: TAVRO_CONFIG, else
# BUILD_DIR/bin or build/bin). The server receives only the password's SCRAM verifier. The demo
# station is TAVRO_DEMO_STATION (DEMO01).
set -euo pipefail
shopt -s nullglob
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=versoes.sh
source "$here/versoes.sh"

demo=0
if [ "${1:-}" = "--demo" ]; then demo=1; shift; fi
db=${1:?usage: schema/load.sh [--demo] DATABASE}

if [ $demo -eq 1 ]; then
  config=${TAVRO_CONFIG:-${BUILD_DIR:-$here/../build}/bin/tavro_config}
  # installed from the package: the tool is on the path
  if [ -z "${TAVRO_CONFIG:-}" ] && [ ! -x "$config" ] && command -v tavro_config >/dev/null; then
    config=$(command -v tavro_config)
  fi
  if [ ! -x "$config" ]; then
    echo "load.sh: $config not found: build the station first (cmake --build build) or set TAVRO_CONFIG" >&2
    exit 2
  fi
  demo_user=${TAVRO_DEMO_USER:-$("$config" valor database/user_name)}
  demo_user=${demo_user:-tavro_demo}
  demo_station=${TAVRO_DEMO_STATION:-DEMO01}
  # Fails (and says why) when the settings file holds no password or others may read it.
  verificador=$("$config" verificador-senha) || {
    echo "load.sh: the demo login needs a password: set password= in the [database] section of the settings file" >&2
    exit 2
  }
fi

# Notices ("already exists, skipping") are the normal case of a second load.
export PGOPTIONS="${PGOPTIONS:-} -c client_min_messages=warning"
psql_admin() { psql -X -q -v ON_ERROR_STOP=1 "$@"; }

exists=$(printf '%s\n' "select 1 from pg_database where datname = :'d';" | psql_admin -d postgres -At -v "d=$db")
created=0
if [ -z "$exists" ]; then
  createdb "$db"
  created=1
fi
# A database this command created is dropped again when its load fails.
cleanup() {
  local rc=$?
  if [ $rc -ne 0 ] && [ $created -eq 1 ]; then dropdb --if-exists "$db"; fi
  exit $rc
}
trap cleanup EXIT

programa=$(versao_programa)
banco=$(versao_banco "$db")
files=()
case "$banco" in
  vazio|sem-registro)
    # a new database, or one loaded before versions were recorded: the first release's files
    # (each statement may run again)
    for f in "$here"/[0-9]*.sql; do files+=(-f "$f"); done
    de=1 ;;
  *) de=$banco ;;
esac
if [ "$de" -gt "$programa" ]; then
  echo "load.sh: $db is at schema version $de, newer than this program's $programa: install the program of the database's version" >&2
  exit 3
fi
argumentos_migracao "$de" "$programa"
files+=("${passos[@]}")
vars=()

if [ $demo -eq 1 ]; then
  psql_admin -d "$db" -v "u=$demo_user" <<'SQL'
SELECT format('CREATE ROLE %I LOGIN', :'u')
 WHERE NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = :'u') \gexec
SQL
  # the demo plant first: the other demo files add lines and rows on top of it
  files+=(-f "$here/demo/demo_plant.sql")
  for f in "$here"/demo/*.sql; do [ "$f" = "$here/demo/demo_plant.sql" ] || files+=(-f "$f"); done
  vars+=(-v "demo_user=$demo_user" -v "demo_station=$demo_station")
  # The verifier goes in on standard input, never on psql's command line, where every account of
  # the machine could read it (ps) and try passwords against it offline.
  files=(-f - "${files[@]}" -f "$here/role/membro_demo.sql")
fi

if [ $demo -eq 1 ]; then
  printf "\\set verificador '%s'\n" "$verificador" | psql_admin -d "$db" -1 "${vars[@]}" "${files[@]}"
else
  psql_admin -d "$db" -1 "${vars[@]}" "${files[@]}"
fi
