#!/usr/bin/env bash
# The Debian packages of this build, installed into a fresh folder root (dpkg -x, no container):
# every dependency is a Debian package, every program says the build's version, and the installed
# host program loads the installed station library and reports the demo station from the private
# cluster; the installed schema loads a new database that its upgrade command finds current.
#
#   test_pacote.sh BUILD_DIR VERSION
set -euo pipefail
build=$1 versao=$2
# shellcheck disable=SC1091
source "$build/pg/env"
tmp=$(mktemp -d)
banco=tavro_pacote_$$
novo=tavro_pacote_novo_$$
trap 'dropdb --if-exists --force "$banco" >/dev/null 2>&1 || true; dropdb --if-exists --force "$novo" >/dev/null 2>&1 || true; rm -rf "$tmp"' EXIT
falhas=0
falha() { echo "FAIL: $*" >&2; falhas=$((falhas + 1)); }

(cd "$build" && cpack -G DEB -B "$tmp/pacotes" >"$tmp/cpack.log" 2>&1) || { cat "$tmp/cpack.log" >&2; exit 1; }
arquitetura=$(dpkg --print-architecture)
estacao=$tmp/pacotes/tavro-producao_${versao}_$arquitetura.deb
simuladores=$tmp/pacotes/tavro-simuladores_${versao}_$arquitetura.deb
for deb in "$estacao" "$simuladores"; do
  [ -f "$deb" ] || { echo "no $(basename "$deb") among: $(ls "$tmp/pacotes")" >&2; exit 1; }
done

# Dependencies: names of Debian packages, the ones this build ran with (so installed here).
for deb in "$estacao" "$simuladores"; do
  depende=$(dpkg-deb -f "$deb" Depends)
  [ -n "$depende" ] || falha "$(basename "$deb") declares no dependency"
  for p in $(tr ',|' '\n\n' <<<"$depende" | sed 's/(.*//; s/^ *//; s/ *$//' | grep .); do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' \
      || falha "$(basename "$deb") depends on $p, which is no installed Debian package"
  done
done
# what the station loads at run time, which no linker sees
for p in libqt6sql6-psql postgresql-client libqt6widgets6 libpq5; do
  dpkg-deb -f "$estacao" Depends | grep -qw "$p" || falha "tavro-producao does not depend on $p"
done

raiz=$tmp/raiz
for deb in "$estacao" "$simuladores"; do dpkg -x "$deb" "$raiz"; done

# Every program: one version, the build's.
for programa in tavro_erp tavro_config tavro_scale_sim tavro_reader_sim tavro_torfresma_sim \
                tavro_aplipack_sim printer-simulator; do
  if [ ! -x "$raiz/usr/bin/$programa" ]; then falha "$programa is not installed in usr/bin"; continue; fi
  saida=$(QT_QPA_PLATFORM=offscreen "$raiz/usr/bin/$programa" --version 2>&1) || falha "$programa --version failed: $saida"
  [[ $saida == *" $versao" ]] || falha "$programa --version says \"$saida\", not version $versao"
done

# The installed host program, from the installed folder, against a copy of the demo plant.
createdb -T tavro_template "$banco"
saida=$(PGDATABASE=$banco ClientName=DEMO01 TAVRO_LOG=$tmp/log QT_QPA_PLATFORM=offscreen \
        "$raiz/usr/bin/tavro_erp" --report 2>&1) \
  || falha "the installed tavro_erp --report failed: $saida"
for esperado in "Biblioteca: sessão entregue, parâmetros lidos pela biblioteca" "Parâmetros da estação DEMO01:" \
                "Linhas de produção:"; do
  [[ $saida == *"$esperado"* ]] || falha "the installed report lacks \"$esperado\": $saida"
done
[ -f "$raiz/usr/lib/tavro/libtavro_producao.so" ] && [ -f "$raiz/usr/lib/tavro/libtavro_opcclient.so" ] \
  || falha "the station library and the OPC client are not beside the host program"
# the log library the installed programs load is the installed one, and it logs
# (ldd's list is read whole first: with pipefail, a grep -q that stops at the match leaves ldd a
# closed pipe, and its SIGPIPE failed the check now and then)
for binario in tavro_erp libtavro_producao.so; do
  bibliotecas=$(ldd "$raiz/usr/lib/tavro/$binario")
  [[ $bibliotecas == *"=> $raiz/usr/lib/tavro/libtavro_log.so"* ]] \
    || falha "the installed $binario does not load the installed libtavro_log.so: $(grep tavro <<<"$bibliotecas")"
done
grep -q 'estacao=DEMO01 linha=- station.erp info: Parâmetros da estação DEMO01:' "$tmp/log/DEMO01.log" 2>/dev/null \
  || falha "the installed host program wrote no log line to $tmp/log/DEMO01.log"

# The installed schema: a new plant database, current for the installed upgrade command.
"$raiz/usr/share/tavro/schema/load.sh" "$novo" >/dev/null || falha "the installed load.sh failed"
saida=$("$raiz/usr/share/tavro/schema/migrate.sh" --check "$novo" 2>&1) || falha "the installed migrate.sh --check: $saida"

[ "$falhas" = 0 ] || { echo "$falhas failed" >&2; exit 1; }
echo "packages installed and run: $(cd "$tmp/pacotes" && ls ./*.deb | tr '\n' ' ')"
