#!/usr/bin/env bash
# Brings an existing plant database to this program's schema version: the files of
# migrations/ newer than the database's version, in number order, and their record in
# tavro_pcp.versao_esquema, all in one transaction (a failure changes nothing). A database newer
# than the program is refused, and so is one that holds no plant (schema/load.sh makes those).
#
#   schema/migrate.sh DATABASE          upgrade
#   schema/migrate.sh --check DATABASE  only say the two versions (exit 0 equal, 1 the database
#                                       needs the upgrade, 3 the database is newer)
#
# The server and the administrator account come from the standard libpq settings (PGHOST,
# PGPORT, PGUSER, PGSERVICE, ~/.pgpass). Take a backup first (pg_dump -Fc).
set -euo pipefail
shopt -s nullglob
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=versoes.sh
source "$here/versoes.sh"

so_conferir=0
if [ "${1:-}" = "--check" ]; then so_conferir=1; shift; fi
db=${1:?usage: schema/migrate.sh [--check] DATABASE}

programa=$(versao_programa)
banco=$(versao_banco "$db")
case "$banco" in
  vazio)
    echo "migrate.sh: $db holds no plant database; create one with schema/load.sh" >&2
    exit 2 ;;
  sem-registro) de=1; nome_banco="1 (not recorded)" ;;
  *) de=$banco; nome_banco=$banco ;;
esac

if [ "$de" -gt "$programa" ]; then
  echo "migrate.sh: $db is at schema version $nome_banco, newer than this program's $programa: install the program of the database's version" >&2
  exit 3
fi
if [ "$so_conferir" = 1 ]; then
  echo "$db: schema version $nome_banco, program $programa"
  [ "$banco" = "$programa" ] && exit 0 || exit 1
fi
if [ "$banco" = "$programa" ]; then
  echo "$db: already at schema version $programa"
  exit 0
fi

argumentos_migracao "$de" "$programa"
# Notices ("already exists, skipping") are the normal case.
PGOPTIONS="${PGOPTIONS:-} -c client_min_messages=warning" \
  psql -X -q -v ON_ERROR_STOP=1 -d "$db" -1 "${passos[@]}"
echo "$db: schema version $nome_banco -> $programa"
