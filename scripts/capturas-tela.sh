#!/usr/bin/env bash
# Makes the README's pictures again: the production screen (docs/tela_*.png), from the screen tests
# that open it at 1024x768 against the demo plant (an accepted box, a refused box, the database
# gone; a refused box in English), and the line board (docs/painel_linha.png), from the board's
# test that loads docs/painel_linha_demo.sql; each saves the window it judges. Builds first; the
# private PostgreSQL is started and stopped by the test run, as for scripts/test.sh.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}

"$root/scripts/setup.sh"
cmake -S "$root" -B "$build" >/dev/null
cmake --build "$build" -j2 --target test_producao_tela_visivel test_producao_tela_idioma test_producao_painel
cd "$build"
TAVRO_CAPTURAS="$root/docs" ctest --output-on-failure -R '^test_producao_(tela_visivel|tela_idioma|painel)$'
ls -l "$root"/docs/tela_*.png "$root"/docs/painel_linha.png
