#!/usr/bin/env bash
# The service unit of lines without an operator, as systemd reads it: no unknown key, no value it
# would ignore, a command that exists. systemd-analyze says what it ignores and still exits 0, so
# any word from it fails the test. Skipped (77) where systemd-analyze is missing.
#
#   test_servico.sh SOURCE_DIR TAVRO_ERP
set -euo pipefail
source=$1 erp=$2
command -v systemd-analyze >/dev/null || { echo "systemd-analyze not installed: skipped"; exit 77; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# an instance (line 21) of the template, run by the program this build made
sed "s|/usr/bin/tavro_erp|$erp|" "$source/packaging/tavro-estacao@.service" > "$tmp/tavro-estacao@21.service"
grep -q "^ExecStart=$erp " "$tmp/tavro-estacao@21.service" || { echo "the unit does not start /usr/bin/tavro_erp" >&2; exit 1; }
saida=$(systemd-analyze verify "$tmp/tavro-estacao@21.service" 2>&1) || { echo "$saida" >&2; exit 1; }
if [ -n "$saida" ]; then echo "$saida" >&2; exit 1; fi
echo "unit verified"
