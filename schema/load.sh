#!/usr/bin/env bash
# Creates (when missing) and loads the plant database: schema/[0-9]*.sql in name order, the
# role password, and with --demo the demo plant and its login role. Everything runs in one
# transaction, so a failure leaves nothing half-created, and loading again changes nothing.
#
#   schema/load.sh [--demo] DATABASE
#
# The server and the administrator account come from the standard libpq settings (PGHOST,
# PGPORT, PGUSER, PGSERVICE, ~/.pgpass). The role password comes from TAVRO_ROLE_PASSWORD or
# from role_password= in the settings file (TAVRO_SETTINGS, default ~/.config/tavro/producao.conf).
# The demo login role and station are TAVRO_DEMO_USER (tavro_demo) and TAVRO_DEMO_STATION (DEMO01).
set -euo pipefail
shopt -s nullglob
here=$(cd "$(dirname "$0")" && pwd)

demo=0
if [ "${1:-}" = "--demo" ]; then demo=1; shift; fi
db=${1:?usage: schema/load.sh [--demo] DATABASE}

settings=${TAVRO_SETTINGS:-${XDG_CONFIG_HOME:-$HOME/.config}/tavro/producao.conf}
password=${TAVRO_ROLE_PASSWORD:-}
if [ -z "$password" ] && [ -f "$settings" ]; then
  password=$(sed -n 's/^[[:space:]]*role_password[[:space:]]*=[[:space:]]*//p' "$settings" | tail -n 1)
fi
if [ -z "$password" ]; then
  echo "load.sh: no role password configured (set TAVRO_ROLE_PASSWORD or role_password= in $settings)" >&2
  exit 2
fi
# Same rule as tavro.verifica_senha_papel: SHA-256 of role name followed by the password.
hash=$(printf '%s%s' tavro_user "$password" | sha256sum | cut -d' ' -f1)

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

files=()
for f in "$here"/[0-9]*.sql; do files+=(-f "$f"); done
files+=(-f "$here/role/senha_papel.sql")
vars=(-v "hash_senha=$hash")

if [ $demo -eq 1 ]; then
  demo_user=${TAVRO_DEMO_USER:-tavro_demo}
  demo_station=${TAVRO_DEMO_STATION:-DEMO01}
  psql_admin -d "$db" -v "u=$demo_user" <<'SQL'
SELECT format('CREATE ROLE %I LOGIN NOINHERIT', :'u')
 WHERE NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = :'u') \gexec
SQL
  for f in "$here"/demo/*.sql; do files+=(-f "$f"); done
  vars+=(-v "demo_user=$demo_user" -v "demo_station=$demo_station")
  files+=(-f "$here/role/membro_demo.sql")
fi

psql_admin -d "$db" -1 "${vars[@]}" "${files[@]}"
