#!/usr/bin/env bash
# Upgrades of a live plant database. A database of the first version with rows added, taken by
# migrate.sh to a later release's version, keeps every row and gets the new columns (the order
# items' produced totals filled from the entries it holds, and kept from then on); a failing
# migration changes nothing; a database newer than the program is refused by the loader, the
# upgrade and the station, each naming both versions.
#
#   test_migracoes.sh BUILD_DIR SOURCE_DIR TAVRO_ERP
set -euo pipefail
build=$1 source=$2 erp=$3
# shellcheck disable=SC1091
source "$build/pg/env"
tmp=$(mktemp -d)
bancos=()
trap 'for b in "${bancos[@]}"; do dropdb --if-exists --force "$b" >/dev/null 2>&1 || true; done; rm -rf "$tmp"' EXIT
falhas=0
falha() { echo "FAIL: $*" >&2; falhas=$((falhas + 1)); }
sql() { psql -X -q -A -t -v ON_ERROR_STOP=1 -d "$@"; }

# The first release: this schema without any migration. The later release: every migration of
# this one plus two more (a column filled from the plant's rows, a column with a default).
cp -r "$source/schema" "$tmp/v1"
rm -f "$tmp/v1/migrations/"[0-9]*.sql
cp -r "$source/schema" "$tmp/nova"
atual=$(source "$tmp/nova/versoes.sh" 2>/dev/null; here=$tmp/nova; versao_programa)
primeira=1
a=$((atual + 1)) b=$((atual + 2))
printf -v arq_a '%s/nova/migrations/%04d_linha_caixas_hora.sql' "$tmp" "$a"
printf -v arq_b '%s/nova/migrations/%04d_pre_etiqueta_observacao.sql' "$tmp" "$b"
cat > "$arq_a" <<'SQL'
ALTER TABLE tavro_pcp.linha_producao ADD COLUMN caixas_hora integer;
UPDATE tavro_pcp.linha_producao SET caixas_hora = 600 WHERE utiliza_esteira_automatizada = 1;
SQL
cat > "$arq_b" <<'SQL'
ALTER TABLE tavro_pcp.pre_etiqueta ADD COLUMN observacao varchar(200) NOT NULL DEFAULT '';
SQL

# novo_banco VARIABLE: a database name of this run, dropped at its end
novo_banco() { local -n nome=$1; nome="tavro_migracao_$1_$$"; bancos+=("$nome"); }

# What must survive an upgrade: every row of the plant's tables (the columns they had).
impressao() {
  sql "$1" <<'SQL'
SELECT string_agg(format('%s %s %s', t, n, h), E'\n' ORDER BY t) FROM (
  SELECT 'lote_entrada' t, count(*) n, md5(coalesce(string_agg(x::text, ',' ORDER BY x::text), '')) h FROM tavro_pcp.lote_entrada x
  UNION ALL SELECT 'producao_automatica', count(*), md5(coalesce(string_agg(x::text, ',' ORDER BY x::text), '')) FROM tavro_pcp.producao_automatica x
  UNION ALL SELECT 'linha_producao', count(*), md5(coalesce(string_agg(
      (x.id_linha_producao, x.descricao, x.ativa, x.fornecedor_esteira_automat)::text, ',' ORDER BY x.id_linha_producao), '')) FROM tavro_pcp.linha_producao x
  UNION ALL SELECT 'pre_etiqueta', count(*), md5(coalesce(string_agg(
      (x.id_pre_etiqueta, x.id_linha_producao)::text, ',' ORDER BY x.id_pre_etiqueta), '')) FROM tavro_pcp.pre_etiqueta x
) s
SQL
}

# -- A first-version plant with rows of its own, upgraded.
novo_banco v1
"$tmp/v1/load.sh" --demo "$v1" >/dev/null
sql "$v1" <<'SQL'
INSERT INTO tavro_pcp.producao_automatica (id_producao_automatica, id_linha_producao, data_criacao, mensagem_erro)
SELECT 91000 + n, 4, LOCALTIMESTAMP, 'ERROR_0005: Caixa já utilizada' FROM generate_series(1, 25) AS n;
-- four order items of the plant's orders with 10, 20, 30 and 40 entries: every fifth not
-- production, every seventh of no item
INSERT INTO tavro_pcp.item_tabela_pcp (id_item_tabela_pcp, id_tabela_pcp, sequencial_produto, situacao)
SELECT 990000 + r, id_tabela_pcp, sequencial_produto, 'A'
  FROM (SELECT i.*, row_number() OVER (ORDER BY i.id_item_tabela_pcp) AS r FROM tavro_pcp.item_tabela_pcp i) i
 WHERE r <= 4;
INSERT INTO tavro_pcp.lote_entrada (id_lote_entrada, data_producao, sequencial_produto, peso, producao,
                                    id_tabela_pcp, id_item_tabela_pcp)
SELECT nextval('tavro_pcp.sq_lote_entrada'), current_date - n % 3, it.sequencial_produto, 9 + n * 0.125,
       CASE WHEN n % 5 = 0 THEN 0 ELSE 1 END, it.id_tabela_pcp,
       CASE WHEN n % 7 = 0 THEN NULL ELSE it.id_item_tabela_pcp END
  FROM tavro_pcp.item_tabela_pcp it
  JOIN generate_series(1, 40) AS n ON n <= 10 * (it.id_item_tabela_pcp - 990000)
 WHERE it.id_item_tabela_pcp > 990000;
SQL
[ "$(sql "$v1" -c 'SELECT max(versao) FROM tavro_pcp.versao_esquema')" = "$primeira" ] || falha "the first release loads as version $primeira"
antes=$(impressao "$v1")
# a copy of it, for the cases below
novo_banco falhando
createdb -T "$v1" "$falhando"
novo_banco sem_registro
createdb -T "$v1" "$sem_registro"

codigo=0; "$tmp/nova/migrate.sh" --check "$v1" >/dev/null || codigo=$?
[ "$codigo" = 1 ] || falha "--check of a database behind the program exits 1, not $codigo"
saida=$("$tmp/nova/migrate.sh" "$v1") || falha "the upgrade failed: $saida"
[ "$(impressao "$v1")" = "$antes" ] || falha "rows changed by the upgrade: $(diff <(echo "$antes") <(impressao "$v1"))"
[ "$(sql "$v1" -c 'SELECT string_agg(versao::text, $$ $$ ORDER BY versao) FROM tavro_pcp.versao_esquema')" \
  = "$(seq -s ' ' 1 "$b")" ] || falha "versions recorded: $(sql "$v1" -c 'TABLE tavro_pcp.versao_esquema')"
[ "$(sql "$v1" -c 'SELECT count(*) FROM tavro_pcp.linha_producao WHERE utiliza_esteira_automatizada = 1 AND caixas_hora IS DISTINCT FROM 600')" = 0 ] \
  || falha "the new column of lines was not filled"
[ "$(sql "$v1" -c "SELECT count(*) FROM tavro_pcp.pre_etiqueta WHERE observacao = ''")" \
  = "$(sql "$v1" -c 'SELECT count(*) FROM tavro_pcp.pre_etiqueta')" ] || falha "the new column of pre-labels lacks its default"
[ "$(sql "$v1" -c 'SELECT count(*) FROM tavro_pcp.pre_etiqueta')" -gt 0 ] || falha "the demo plant has pre-labels"
# the station's login reads the version
[ "$(sql "$v1" -c "SELECT has_table_privilege('tavro_user', 'tavro_pcp.versao_esquema', 'SELECT')")" = t ] \
  || falha "tavro_user cannot read the version"

# The order items' produced totals: filled from the entries (production ones of the item, in boxes
# and kilograms) and kept by the entries written after the upgrade.
divergentes='SELECT count(*) FROM tavro_pcp.item_tabela_pcp it
  LEFT JOIN (SELECT id_item_tabela_pcp, count(*) AS caixas, sum(peso) AS peso FROM tavro_pcp.lote_entrada
              WHERE producao = 1 GROUP BY 1) le USING (id_item_tabela_pcp)
 WHERE it.caixas_produzidas <> coalesce(le.caixas, 0) OR it.peso_produzido <> coalesce(le.peso, 0)'
[ "$(sql "$v1" -c "$divergentes")" = 0 ] || falha "order items whose produced total is not their entries' after the upgrade"
totais=$(sql "$v1" -c "SELECT string_agg(caixas_produzidas || ':' || peso_produzido, ' ' ORDER BY id_item_tabela_pcp)
                         FROM tavro_pcp.item_tabela_pcp WHERE id_item_tabela_pcp > 990000")
[ "$totais" = "7:67.125 14:143.375 20:216.250 28:323.250" ] || falha "the produced totals filled (boxes:kg): $totais"
sql "$v1" <<'SQL'
DELETE FROM tavro_pcp.lote_entrada WHERE id_lote_entrada IN (SELECT min(id_lote_entrada) FROM tavro_pcp.lote_entrada
                                                              WHERE producao = 1 GROUP BY id_item_tabela_pcp);
UPDATE tavro_pcp.lote_entrada SET peso = peso + 1 WHERE id_lote_entrada IN (SELECT max(id_lote_entrada) FROM tavro_pcp.lote_entrada
                                                                            GROUP BY id_item_tabela_pcp);
SQL
[ "$(sql "$v1" -c "$divergentes")" = 0 ] || falha "order items whose produced total is not their entries' after entries were changed"

# -- Upgrading again changes nothing.
depois=$(pg_dump --no-owner "$v1" | grep -v '^\\\(un\)\?restrict ')
"$tmp/nova/migrate.sh" "$v1" | grep -q "already at schema version $b" || falha "a second upgrade does not say it has nothing to do"
[ "$(pg_dump --no-owner "$v1" | grep -v '^\\\(un\)\?restrict ')" = "$depois" ] || falha "a second upgrade changed the database"

# -- A migration that fails half-way leaves the database as it was (one transaction).
cp -r "$tmp/nova" "$tmp/quebrada"
printf -v arq_c '%s/quebrada/migrations/%04d_quebrada.sql' "$tmp" "$((b + 1))"
printf '%s\n' 'CREATE TABLE tavro_pcp.meia_migracao (id integer);' 'SELECT 1 / 0;' > "$arq_c"
antes_falha=$(pg_dump --no-owner "$falhando" | grep -v '^\\\(un\)\?restrict ')
if "$tmp/quebrada/migrate.sh" "$falhando" >/dev/null 2>&1; then falha "a failing migration reported success"; fi
[ "$(pg_dump --no-owner "$falhando" | grep -v '^\\\(un\)\?restrict ')" = "$antes_falha" ] \
  || falha "a failing upgrade left changes behind"

# -- A plant loaded before versions were recorded is the first version.
sql "$sem_registro" -c 'DROP TABLE tavro_pcp.versao_esquema'
saida=$(PGDATABASE=$sem_registro ClientName=DEMO01 QT_QPA_PLATFORM=offscreen "$erp" --report 2>&1) \
  && falha "the station started on a plant without its version recorded"
[[ $saida == *"versão (não registrada) do esquema"*"schema/migrate.sh"* ]] \
  || falha "the station's refusal of a plant without its version recorded: $saida"
"$tmp/nova/migrate.sh" "$sem_registro" >/dev/null || falha "a database without its version recorded was not upgraded"
[ "$(sql "$sem_registro" -c 'SELECT max(versao) FROM tavro_pcp.versao_esquema')" = "$b" ] \
  || falha "a database without its version recorded did not reach $b"
[ "$(sql "$sem_registro" -c "$divergentes")" = 0 ] \
  || falha "order items whose produced total is not their entries' after the upgrade of a database without its version recorded"

# -- A database newer than the program: the upgrade, the loader and the station refuse it,
# naming both versions, and change nothing.
for comando in migrate.sh load.sh; do
  codigo=0
  saida=$("$tmp/v1/$comando" "$v1" 2>&1) || codigo=$?
  [ "$codigo" = 3 ] || falha "$comando on a newer database exits $codigo, not 3"
  [[ $saida == *"version $b, newer than this program's $primeira"* ]] || falha "$comando names both versions: $saida"
done
[ "$(pg_dump --no-owner "$v1" | grep -v '^\\\(un\)\?restrict ')" = "$depois" ] || falha "a refused upgrade changed the database"

codigo=0
saida=$(PGDATABASE=$v1 ClientName=DEMO01 QT_QPA_PLATFORM=offscreen "$erp" --report 2>&1) || codigo=$?
[ "$codigo" != 0 ] || falha "the station started on a database of another version"
[[ $saida == *"versão $b do esquema e este programa usa a versão $atual"* ]] \
  || falha "the station's refusal names both versions: $saida"

[ "$falhas" = 0 ] || { echo "$falhas failed" >&2; exit 1; }
echo "all upgrade checks passed"
