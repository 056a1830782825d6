#!/usr/bin/env bash
# The station's Debian package, installed by apt into a fresh Debian 12 root that this test makes
# (debootstrap, then chroot: no container). apt must find every dependency the package declares in
# Debian's own archive, and the installed host program must run there against the private cluster,
# whose socket folder is bound into the root. Needs root (chroot, mount) and Debian's archive: a
# machine without either skips it and says why.
#
#   test_raiz_debian.sh BUILD_DIR VERSION
set -euo pipefail
build=$1 versao=$2
[ "$(id -u)" = 0 ] || { echo "SKIP: a Debian root needs chroot and mount, which only root may use"; exit 77; }
command -v debootstrap >/dev/null || { echo "SKIP: debootstrap is missing (scripts/setup.sh installs it)"; exit 77; }
espelho=${TAVRO_DEBIAN_MIRROR:-http://deb.debian.org/debian}
curl -fsI --max-time 30 "$espelho/dists/bookworm/Release" >/dev/null \
  || { echo "SKIP: Debian's archive ($espelho) does not answer"; exit 77; }
# shellcheck disable=SC1091
source "$build/pg/env"

# The downloads are kept between runs in the account's own cache (never a folder someone else
# made): the root itself is made anew every time.
cache=${XDG_CACHE_HOME:-$HOME/.cache}/tavro/raiz-debian12
mkdir -p -m 0700 "$cache/debootstrap" "$cache/apt"
for d in "$cache" "$cache/debootstrap" "$cache/apt"; do
  { [ -d "$d" ] && [ ! -L "$d" ] && [ -O "$d" ]; } || { echo "$d is not a folder of this account" >&2; exit 1; }
done

tmp=$(mktemp -d)
raiz=$tmp/raiz
banco=tavro_raiz_$$
montados=()
monta() { mount "$@"; montados=("${@: -1}" "${montados[@]}"); }
limpa() {
  for m in "${montados[@]}"; do umount -l "$m" 2>/dev/null || true; done
  dropdb --if-exists --force "$banco" >/dev/null 2>&1 || true
  # never remove through a mount still in place: it would reach the cluster or the cache
  if grep -q " $raiz" /proc/self/mounts; then
    echo "still mounted under $raiz, left in place: $(grep " $raiz" /proc/self/mounts | cut -d' ' -f2 | tr '\n' ' ')" >&2
  else
    rm -rf "$tmp"
  fi
}
trap limpa EXIT
falhas=0
falha() { echo "FAIL: $*" >&2; falhas=$((falhas + 1)); }

(cd "$build" && cpack -G DEB -B "$tmp/pacotes" >"$tmp/cpack.log" 2>&1) || { cat "$tmp/cpack.log" >&2; exit 1; }
deb=$tmp/pacotes/tavro-producao_${versao}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || { echo "no $(basename "$deb") among: $(ls "$tmp/pacotes")" >&2; exit 1; }

inicio=$SECONDS
debootstrap --variant=minbase --cache-dir="$cache/debootstrap" bookworm "$raiz" "$espelho" >"$tmp/debootstrap.log" 2>&1 \
  || { tail -n 30 "$tmp/debootstrap.log" >&2; exit 1; }
cat >"$raiz/etc/apt/sources.list" <<FONTES
deb $espelho bookworm main
deb $espelho bookworm-updates main
deb http://deb.debian.org/debian-security bookworm-security main
FONTES
monta -t proc proc "$raiz/proc"
monta --bind "$cache/apt" "$raiz/var/cache/apt/archives"
mkdir -p "$raiz/run/tavro-pg"
monta --bind "$PGHOST" "$raiz/run/tavro-pg"
cp "$deb" "$raiz/tmp/"
na_raiz() { chroot "$raiz" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 "$@"; }
na_raiz apt-get update -qq >"$tmp/apt.log" 2>&1 || { cat "$tmp/apt.log" >&2; exit 1; }
na_raiz DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "/tmp/$(basename "$deb")" \
  >>"$tmp/apt.log" 2>&1 || { tail -n 40 "$tmp/apt.log" >&2; exit 1; }
echo "root made and the package installed with its dependencies in $((SECONDS - inicio)) s"

saida=$(na_raiz QT_QPA_PLATFORM=offscreen tavro_erp --version 2>&1) || falha "tavro_erp --version in the root failed: $saida"
[[ $saida == *" $versao" ]] || falha "tavro_erp --version in the root says \"$saida\", not version $versao"

# the demo station's report, from a copy of the demo plant, through the bound socket
createdb -T tavro_template "$banco"
install -m 0600 "$TAVRO_SETTINGS" "$raiz/tmp/producao.conf"
saida=$(na_raiz PGHOST=/run/tavro-pg PGPORT="$PGPORT" PGDATABASE="$banco" TAVRO_SETTINGS=/tmp/producao.conf \
        ClientName=DEMO01 TAVRO_LOG=/tmp/log QT_QPA_PLATFORM=offscreen tavro_erp --report 2>&1) \
  || falha "tavro_erp --report in the root failed: $saida"
for esperado in "Biblioteca: sessão entregue, parâmetros lidos pela biblioteca" "Parâmetros da estação DEMO01:" \
                "Linhas de produção:"; do
  [[ $saida == *"$esperado"* ]] || falha "the report in the root lacks \"$esperado\": $saida"
done

[ "$falhas" = 0 ] || { echo "$falhas failed" >&2; exit 1; }
echo "tavro-producao $versao installed by apt into a fresh Debian $(cat "$raiz/etc/debian_version") root and run there"
