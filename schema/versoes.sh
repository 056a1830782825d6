# Sourced by load.sh and migrate.sh: the program's schema version and the database's.
# The program's version is the number of the newest file migrations/NNNN_name.sql (1, the first
# release's schema, when there is none); the build reads the same folder for the station's.

# migracoes: every migration file, in order; refuses two files of one number.
migracoes() {
  local f n anterior=
  for f in "$here"/migrations/[0-9][0-9][0-9][0-9]_*.sql; do
    [ -e "$f" ] || continue
    n=$(basename "$f"); n=${n%%_*}
    if [ "$n" = "$anterior" ]; then
      echo "$(basename "$0"): two migrations numbered $n in $here/migrations" >&2
      return 1
    fi
    anterior=$n
    printf '%s\n' "$f"
  done
}

numero_migracao() { local n; n=$(basename "$1"); n=${n%%_*}; echo $((10#$n)); }

versao_programa() {
  local v=1 f
  migracoes >/dev/null || return 1
  while IFS= read -r f; do v=$(numero_migracao "$f"); done < <(migracoes)
  echo "$v"
}

# versao_banco DATABASE: "vazio" (no plant in it), "sem-registro" (a plant loaded before versions
# were recorded: the first release), else the version number.
versao_banco() {
  local plano
  plano=$(psql -X -q -A -t -v ON_ERROR_STOP=1 -d "$1" <<'SQL'
SELECT CASE WHEN to_regclass('tavro_pcp.versao_esquema') IS NOT NULL THEN 'versionado'
            WHEN to_regclass('tavro_pcp.lote_entrada') IS NOT NULL THEN 'sem-registro'
            ELSE 'vazio' END
SQL
)
  if [ "$plano" = versionado ]; then
    psql -X -q -A -t -v ON_ERROR_STOP=1 -d "$1" -c 'SELECT coalesce(max(versao), 1) FROM tavro_pcp.versao_esquema'
  else
    echo "$plano"
  fi
}

# argumentos_migracao FROM TO: psql arguments that take a database at version FROM to TO (the
# files after FROM, between the opening and closing of the upgrade), into the array "passos".
argumentos_migracao() {
  local de=$1 para=$2 f aplicadas=
  passos=(-v "de=$de" -v "para=$para" -f "$here/versao/inicio.sql")
  while IFS= read -r f; do
    [ "$(numero_migracao "$f")" -gt "$de" ] || continue
    passos+=(-f "$f")
    aplicadas+="$(numero_migracao "$f")=$(basename "$f" .sql) "
  done < <(migracoes)
  passos+=(-v "aplicadas=$aplicadas" -f "$here/versao/fim.sql")
}
