#!/usr/bin/env bash
# Makes the README's pictures of the production screen again (docs/tela_*.png): the screen tests
# that open it at 1024x768 against the demo plant (an accepted box, a refused box, the database
# gone; a refused box in English) save each window they judge. Builds first; the private
# PostgreSQL is started and stopped by the test run, as for scripts/test.sh.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}

"$root/scripts/setup.sh"
cmake -S "$root" -B "$build" >/dev/null
cmake --build "$build" -j2 --target test_producao_tela_visivel test_producao_tela_idioma
cd "$build"
TAVRO_CAPTURAS="$root/docs" ctest --output-on-failure -R '^test_producao_tela_(visivel|idioma)$'
ls -l "$root"/docs/tela_*.png
