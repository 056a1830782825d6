#!/usr/bin/env bash
# (Re)creates the template database of a test run: the schema and the demo plant, loaded fresh
# so that every run tests the schema as it is now.
set -euo pipefail
build=${1:?usage: make_template.sh BUILD_DIR}
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck disable=SC1091
source "$build/pg/env"
dropdb --if-exists --force tavro_template
"$here/../../schema/load.sh" --demo tavro_template
