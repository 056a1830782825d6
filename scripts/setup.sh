#!/usr/bin/env bash
# Installs every Debian package the station, its tools and its tests need.
# Idempotent: when everything is present it prints nothing and touches nothing.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  qt6-base-dev qt6-serialport-dev libqt6sql6-psql qt6-tools-dev qt6-l10n-tools qt6-multimedia-dev
  qt6-charts-dev libqt6opengl6-dev  # the line board; Qt Charts needs Qt OpenGL's CMake files
  libgl-dev
  postgresql postgresql-client libpq-dev
  socat fonts-dejavu-core
  cups cups-client cups-bsd libcups2-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  dpkg-dev  # dpkg-shlibdeps: cpack reads the packages' dependencies from the binaries
  systemd   # systemd-analyze checks the service unit (nothing is started here)
  debootstrap curl  # a fresh Debian root that the station's package is installed into
)

# The PLC simulator runs on Node.js (its packages go under the build tree, scripts/setup-node.sh);
# Debian's nodejs and npm only when no node is installed at all.
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  packages+=(nodejs npm)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
# Without recommends: CUPS would otherwise pull in systemd.
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
