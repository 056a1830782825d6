#!/usr/bin/env bash
# Installs what is missing, builds, and runs the station against the demo plant: in a private
# PostgreSQL under the build folder, or, when asked for, in a database this command creates on
# your own server. It never writes into a database it did not create.
#
#   scripts/run-station.sh [--linha N] [--caixas N] [--servidor-proprio BANCO] [tavro_erp options]
#   scripts/run-station.sh --help
#
# It runs the demo plant's serial line (line 4, station DEMO01): a barcode reader and a scale
# are simulated on pseudo-terminals and pointed at through a port map (COM2 = reader,
# COM3 = scale). The reader sends a demo code every few seconds (boxes with known pre-labels and
# a few the station refuses: a short code, an unknown pre-label, no pre-label), the scale holds
# 12.345 kg. The label printer is simulated on a free TCP port (LPT1, the station's label port, in
# the port map): good boxes are recorded and their labels land there.
# --linha N runs another line with the simulators of its equipment: a line controller that
# connects to the station ("Torfresma", demo line 21) or one the station connects to
# ("Aplipack", demo line 22), on this machine at the line's port; an "Asuan" line (demo line
# 31) gets a PLC simulated by an OPC UA server; other lines get the reader and scale.
#
# With a display the screen opens with line 4 chosen and the cycle started; stop it with its
# button or F10 and close it to end. Without a display (no DISPLAY or WAYLAND_DISPLAY,
# QT_QPA_PLATFORM not set) the station runs offscreen for N boxes (default 6), prints what the
# screen's grid shows, the production entries written and the labels the printer received, and
# ends. Ctrl-C or SIGTERM stops the cycle cleanly first.
# Other options go to the host program (tavro_erp --help); `--report` only prints what the
# station would work with.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}

uso() {
  cat <<'TEXT'
Usage: scripts/run-station.sh [options] [tavro_erp options]

Runs the station on the demo plant with simulated equipment (reader, scale, line controllers,
PLC and label printer), after installing what is missing and building.

Options:
  --linha N                 the demo line to run (default 4, the serial line; 21 and 22 line
                            controllers, 31 a PLC)
  --caixas N                without a display: stop after N boxes (default 6)
  --servidor-proprio BANCO  use the server your libpq settings (PGHOST, PGPORT, PGUSER,
                            PGSERVICE, ~/.pgpass) point at, in the database BANCO, which this
                            command creates (or one it created on an earlier run); without it
                            the demo runs in a private PostgreSQL under the build folder
  --gravar PASTA            record the line's traffic into PASTA (made 0700 when missing), and
                            save the database as the run starts from it there (antes.dump):
                            tavro_gravacao repete PASTA/*.gravacao --dump PASTA/antes.dump
                            replays the run
  -h, --help                this text; nothing is built, started or changed

Any other option goes to the host program (see tavro_erp --help), e.g. --report.
TEXT
}

caixas=6
linha=4
banco_proprio=
gravar=
args=()
while [ $# -gt 0 ]; do
  case "$1" in
    -h|--help) uso; exit 0 ;;
    --caixas) caixas=${2:?--caixas N}; shift 2 ;;
    --caixas=*) caixas=${1#--caixas=}; shift ;;
    --linha) linha=${2:?--linha N}; shift 2 ;;
    --linha=*) linha=${1#--linha=}; shift ;;
    --gravar) gravar=${2:?--gravar PASTA}; shift 2 ;;
    --gravar=*) gravar=${1#--gravar=}; shift ;;
    --servidor-proprio) banco_proprio=${2:?--servidor-proprio BANCO}; shift 2 ;;
    --servidor-proprio=*) banco_proprio=${1#--servidor-proprio=}; shift ;;
    *) args+=("$1"); shift ;;
  esac
done
[[ $linha =~ ^[0-9]+$ ]] || { echo "--linha takes a line id (a number)." >&2; exit 2; }
[[ $caixas =~ ^[0-9]+$ ]] || { echo "--caixas takes a number of boxes." >&2; exit 2; }

# Your own server only when asked for by name: libpq settings left in the environment for other
# work must not send the demo plant into a database of yours.
libpq_externo=${PGHOST:-}${PGPORT:-}${PGSERVICE:-}${PGDATABASE:-}
if [ -z "$banco_proprio" ] && [ -n "$libpq_externo" ]; then
  cat >&2 <<'TEXT'
Your libpq settings (PGHOST, PGPORT, PGSERVICE or PGDATABASE) point at a server of yours. This
command writes the demo plant, so it uses such a server only with --servidor-proprio BANCO (a
database it creates there). Unset them to run in the private PostgreSQL under the build folder.
TEXT
  exit 2
fi
if [ -n "$banco_proprio" ] && [ -z "$libpq_externo" ]; then
  echo "--servidor-proprio: point the libpq settings (PGHOST, PGPORT, PGSERVICE) at your server first." >&2
  exit 2
fi

"$root/scripts/setup.sh"
cmake -S "$root" -B "$build" >/dev/null
cmake --build "$build" -j2 --target tavro_erp tavro_scale_sim tavro_reader_sim printer_simulator \
  tavro_torfresma_sim tavro_aplipack_sim tavro_gravacao_ferramenta

run=$(mktemp -d "${TMPDIR:-/tmp}/tavro-estacao.XXXXXX")
pids=()
# The private cluster is stopped at the end only when this run started it (not when your own
# server is used, nor when it was already running for something else). pg.sh stop does nothing
# while the libpq settings are set, and sourcing the cluster's env sets them: it runs without.
private_pg_running() {
  local pidfile=$build/pg/data/postmaster.pid
  [ -f "$pidfile" ] && kill -0 "$(head -n 1 "$pidfile")" 2>/dev/null
}
started_pg=0
if [ -z "$banco_proprio" ] && ! private_pg_running; then
  started_pg=1
fi
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  if [ "$started_pg" = 1 ]; then
    env -u PGHOST -u PGPORT -u PGSERVICE -u PGDATABASE "$root/scripts/pg.sh" stop "$build" || true
  fi
  rm -rf "$run"
}
trap cleanup EXIT

"$root/scripts/pg.sh" start "$build"
# shellcheck disable=SC1091
source "$build/pg/env"
# The demo station's parameters are stored under this workstation name.
export ClientName=${ClientName:-${TAVRO_DEMO_STATION:-DEMO01}}

if [ -z "$banco_proprio" ]; then
  # the private cluster is this command's own: its database holds only the demo plant
  export PGDATABASE=tavro
else
  # On your server: only a database this command creates, marked as such, and a demo login it
  # created; anything else of the same name is left alone.
  marca='Demo plant of scripts/run-station.sh'
  export PGDATABASE=$banco_proprio
  comentario_banco=$(psql -X -q -A -t -d postgres -v d="$banco_proprio" <<'SQL'
SELECT 'existe:' || coalesce(shobj_description(oid, 'pg_database'), '') FROM pg_database WHERE datname = :'d'
SQL
)
  if [ -n "$comentario_banco" ] && [ "$comentario_banco" != "existe:$marca" ]; then
    echo "Database $banco_proprio already exists and was not created by this command: it is left alone." >&2
    echo "Name a database that does not exist; this command creates it." >&2
    exit 2
  fi
  demo_user=${TAVRO_DEMO_USER:-$("$TAVRO_CONFIG" valor database/user_name)}
  demo_user=${demo_user:-tavro_demo}
  comentario_conta=$(psql -X -q -A -t -d postgres -v u="$demo_user" <<'SQL'
SELECT 'existe:' || coalesce(shobj_description(oid, 'pg_authid'), '') FROM pg_roles WHERE rolname = :'u'
SQL
)
  if [ -n "$comentario_conta" ] && [ "$comentario_conta" != "existe:$marca" ]; then
    echo "The account $demo_user already exists and was not created by this command: its password is left alone." >&2
    echo "Set user_name= in the settings file (${TAVRO_SETTINGS}) to a new account for the demo." >&2
    exit 2
  fi
  servidor=${PGSERVICE:+service $PGSERVICE}
  servidor=${servidor:-${PGHOST:-the default socket}${PGPORT:+ port $PGPORT}}
  {
    echo "On your server ($servidor) this command will:"
    if [ -z "$comentario_banco" ]; then
      echo "  - create the database $banco_proprio and load the plant schema and the demo plant into it;"
    else
      echo "  - load the demo plant again into $banco_proprio (created by an earlier run; rows already there stay);"
    fi
    echo "  - create the roles tavro_user (no login) when missing and $demo_user (login, member of"
    echo "    tavro_user) with the password of ${TAVRO_SETTINGS}, when missing;"
    echo "  - set, in $banco_proprio only, the label port (and on a PLC line the PLC endpoint and tags)"
    echo "    of station $ClientName to this run's simulators, and record the boxes of the run there."
  } >&2
  if [ -z "$comentario_banco" ]; then
    createdb "$banco_proprio"
    psql -X -q -v ON_ERROR_STOP=1 -d postgres -v d="$banco_proprio" -v m="$marca" <<'SQL'
COMMENT ON DATABASE :"d" IS :'m';
SQL
  fi
fi
"$root/schema/load.sh" --demo "$PGDATABASE"
if [ -n "$banco_proprio" ] && [ -z "$comentario_conta" ]; then
  psql -X -q -v ON_ERROR_STOP=1 -d postgres -v u="$demo_user" -v m="$marca" <<'SQL'
COMMENT ON ROLE :"u" IS :'m';
SQL
fi

# The line's equipment and controller endpoint (the id goes in as a psql variable).
IFS='|' read -r equipamento host_controlador porta_controlador < <(psql -q -A -t -v linha="$linha" <<'SQL'
SELECT coalesce(fornecedor_esteira_automat, ''), coalesce(host_automatizacao, ''), coalesce(port_automatizacao, 0)
  FROM tavro_pcp.linha_producao WHERE id_linha_producao = :'linha'::bigint
SQL
) || true
case "$equipamento" in
  Torfresma|Aplipack|Asuan) ;;
  *) equipamento=serial ;;
esac
echo "Line $linha: ${equipamento}${porta_controlador:+, controller port $porta_controlador}" >&2

# The demo codes: the product's code (9 digits), pre-label (10 digits), "R", "1", pieces (3,
# default 12), "%". With the scale at 12.345 kg:
codigo() { printf '%09d%010dR1%03d%%\n' "$1" "$2" "${3:-12}"; }
if [ "$equipamento" = serial ]; then
{
  codigo 1001 400001             # accepted: order 104 of line 4, 1.2 kg tare, 11.145 kg net
  codigo 1002 400002             # ERROR_0015: standard weight 18 kg, the box nets 11.145 kg
  codigo 1003 400003 | cut -c1-24   # 24 characters: ERROR_0019
  codigo 1004 1100002            # accepted: order 112 (priority 1) of line 11, trolley and hook tares
  codigo 1003 1400001            # ERROR_0020: first box of a sampled batch (then ERROR_0018 until collected)
  codigo 1005 1600001            # ERROR_0017: 12 pieces where the raw material leaves 3
  codigo 1001 499999             # no such pre-label: ERROR_0004
  codigo 1001 0                  # no pre-label id: ERROR_0001
  codigo 1003 400006             # accepted into an export batch: plastic-packed, 1.3 kg tare
  codigo 1002 1100003            # ERROR_0006: the product's item on line 11 is concluded
  codigo 1001 1200001            # accepted: line 12 (process "I") takes order 122 by priority
  codigo 1003 1400019            # ERROR_0018: a sample not collected yet
  codigo 1001 1500001            # ERROR_0022: order 143 was started and still misses 40 kg
  codigo 1001 400004 31          # ERROR_0012: 31 pieces
} > "$run/codigos.txt"

# The line's weighing window is 3 s: a code every 4.5 s leaves each box its window.
"$build/tools/simulators/tavro_scale_sim" --link "$run/balanca" --weight 12.345 --interval 200 \
  >"$run/balanca.log" 2>&1 &
pids+=($!)
"$build/tools/simulators/tavro_reader_sim" --link "$run/leitor" --codes-file "$run/codigos.txt" \
  --interval 4500 --loop >"$run/leitor.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
  [ -e "$run/balanca" ] && [ -e "$run/leitor" ] && break
  sleep 0.1
done
[ -e "$run/balanca" ] && [ -e "$run/leitor" ] || { echo "The simulators did not start." >&2; exit 1; }
fi

# A "Torfresma" controller sends whole item strings (weight in grams) and gets one reply per box;
# an "Aplipack" controller sends 25-character messages (id_alfa, product, pieces, kilograms).
item() { printf '%09d%010dR1%03d%%%dg\n' "$1" "$2" "${4:-12}" "$3"; }
caixa() { printf '  %-7s %06d%03d %5s\n' "$1" "$2" "${4:-12}" "$3"; }
if [ "$equipamento" = Torfresma ] || [ "$equipamento" = Aplipack ]; then
  [ "$porta_controlador" -gt 0 ] 2>/dev/null || { echo "Line $linha has no controller port." >&2; exit 1; }
fi
if [ "$equipamento" = Torfresma ]; then
  p=$((linha * 100000))
  {
    item 1001 $((p + 1)) 12345       # accepted: 200
    item 1002 $((p + 2)) 19200       # standard weight 18 kg net: accepted
    item 1001 $((p + 99999)) 12345   # no such pre-label: 400 ERROR_0004
    item 1001 $((p + 4)) 12345       # accepted
    item 1001 $((p + 4)) 12345       # the same message again: taken once, no reply
    item 1003 $((p + 6)) 40000       # 38.7 kg net, above 35: refused
    item 1001 0 12345                # no pre-label id: 400 ERROR_0001
    item 1001 $((p + 7)) 12345       # accepted
  } > "$run/itens.txt"
  # the station listens once it starts; the controller keeps trying until then
  "$build/tools/simulators/tavro_torfresma_sim" --connect "127.0.0.1:$porta_controlador" \
    --items-file "$run/itens.txt" --interval 2500 --loop >"$run/controlador.log" 2>&1 &
  pids+=($!)
elif [ "$equipamento" = Aplipack ]; then
  case "$host_controlador" in
    127.*|localhost|::1) ;;
    *) echo "Line $linha's controller is $host_controlador: the demo runs controllers on this machine only." >&2; exit 1 ;;
  esac
  # the demo messages name line 22's pre-labels by their id_alfa
  {
    caixa "AP00001" 1001 12.50       # pre-label 2200001: accepted
    caixa "AP00002" 1002 19.20       # standard weight: accepted
    caixa "ZZ99999" 1001 12.50       # no pre-label with that code: ERROR_0004
    caixa "AP00004" 1001 1.2AB       # weight that is no number: ERROR_0002
    caixa "AP00005" 1002 12.50       # standard weight 18 kg, 11.3 kg net: ERROR_0015
    caixa "AP00007" 1001 14.00       # accepted
  } > "$run/caixas.txt"
  # listening before the station starts: the station connects once, at its start
  "$build/tools/simulators/tavro_aplipack_sim" --port "$porta_controlador" --boxes-file "$run/caixas.txt" \
    --interval 2500 --loop >"$run/controlador.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do grep -q '^ready' "$run/controlador.log" 2>/dev/null && break; sleep 0.1; done
  grep -q '^ready' "$run/controlador.log" || { cat "$run/controlador.log" >&2; echo "The controller simulator did not start." >&2; exit 1; }
fi

# The label printer: a raw TCP printer on a free port, the station's label port LPT1 mapped to it.
mkdir -p "$run/etiquetas"
"$build/tools/printer/printer-simulator" --port 0 --dir "$run/etiquetas" >"$run/impressora.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do grep -q '^LISTENING ' "$run/impressora.log" 2>/dev/null && break; sleep 0.1; done
porta_impressora=$(sed -n 's/^LISTENING //p' "$run/impressora.log" | head -n 1)
[ -n "$porta_impressora" ] || { echo "The printer simulator did not start." >&2; exit 1; }
# the demo station's label port is LPT1, which the port map points at the simulator
psql -q -v ON_ERROR_STOP=1 -v estacao="$ClientName" >/dev/null <<'SQL'
UPDATE tavro_pcp.parametro_balanca SET porta_impressora_1 = 'LPT1' WHERE estacao = upper(:'estacao')
SQL

# "Asuan" lines (the demo's line 31): the PLC is the OPC UA simulator (node-opcua under
# build/node), the demo station's PLC parameters point at its endpoint and tags, and it announces
# demo boxes one at a time as the station asks for them.
if [ "$equipamento" = Asuan ]; then
  "$root/scripts/setup-node.sh" "$build"
  mkfifo "$run/clp.in"
  NODE_PATH="$build/node/node_modules" node "$root/tools/simulators/plc/servidor_clp.js" --porta 0 \
    --linha "Linha$linha" --pki "$build/node/pki" <"$run/clp.in" >"$run/clp.log" 2>"$run/clp.err" &
  pids+=($!)
  exec {clp}>"$run/clp.in"
  for _ in $(seq 600); do grep -q '^pronto ' "$run/clp.log" 2>/dev/null && break; sleep 0.1; done
  url_clp=$(sed -n 's/^pronto //p' "$run/clp.log" | head -n 1)
  [ -n "$url_clp" ] || { echo "The PLC simulator did not start:" >&2; cat "$run/clp.err" >&2; exit 1; }
  psql -q -v ON_ERROR_STOP=1 -v url="$url_clp" -v base="ns=1;s=Linha$linha" -v estacao="$ClientName" >/dev/null <<'SQL'
UPDATE tavro_pcp.parametro_balanca
   SET plc_tag_server = :'url', plc_tag_identificador = :'base' || '.Ident',
       plc_tag_read_item1 = :'base' || '.Dado', plc_tag_write_item1 = :'base' || '.Escrita'
 WHERE estacao = upper(:'estacao')
SQL
  # the item strings: product, pre-label, "R1", pieces, "%", grams, "g" (line 31's pre-labels)
  anuncio() { printf 'anunciar %09d%010dR1%03d%%%dg\n' "$1" "$2" "${3:-12}" "${4:-12345}"; }
  {
    anuncio 1001 3100001            # accepted
    anuncio 1003 3100003            # accepted
    anuncio 1001 3100099            # no such pre-label: ERROR_0004
    anuncio 1001 3100004 31         # ERROR_0012: 31 pieces
    anuncio 1001 3100007            # accepted
    anuncio 1001 3100001            # already boxed: ERROR_0005
  } >&"$clp"
  echo "PLC simulator at $url_clp; the station's writes to its tag are in $run/clp.log" >&2
fi

if [ "$equipamento" = serial ]; then
  printf '[ports]\nCOM2=%s\nCOM3=%s\nLPT1=tcp://127.0.0.1:%s\n' "$run/leitor" "$run/balanca" "$porta_impressora" \
    > "$run/portas.ini"
else
  printf '[ports]\nLPT1=tcp://127.0.0.1:%s\n' "$porta_impressora" > "$run/portas.ini"
fi
export TAVRO_PORT_MAP="$run/portas.ini"
# the cycle's own lines; debug traffic only when asked for
export QT_LOGGING_RULES=${QT_LOGGING_RULES:-station.*.debug=false}

case " ${args[*]-} " in
  *" --report "*|*" --relatorio "*) ;;
  *)
    args=(--linha "$linha" --iniciar "${args[@]}")
    if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}${QT_QPA_PLATFORM:-}" ]; then
      echo "No display: running the station offscreen for $caixas boxes." >&2
      export QT_QPA_PLATFORM=offscreen
      args+=(--caixas "$caixas" --tempo-maximo 600)
    fi
    ;;
esac

# The recording, and the database as this run starts from it, for a replay of the run.
if [ -n "$gravar" ]; then
  mkdir -p "$gravar"
  chmod 700 "$gravar"
  gravar=$(cd "$gravar" && pwd)
  pg_dump -Fc -f "$gravar/antes.dump" "$PGDATABASE"
  export TAVRO_GRAVACAO=$gravar
  echo "Recording into $gravar (the database before the run: $gravar/antes.dump)" >&2
fi

# entries of earlier runs and of the demo plant are not this run's
ultima_entrada=$(psql -q -A -t -c "SELECT coalesce(max(id_lote_entrada), 0) FROM tavro_pcp.lote_entrada")
"$build/bin/tavro_erp" "${args[@]}" &
erp=$!
trap 'kill -TERM "$erp" 2>/dev/null || true' INT TERM
status=0
wait "$erp" || status=$?
# a signal interrupts the first wait; the program then stops its cycle and ends by itself
if kill -0 "$erp" 2>/dev/null; then
  status=0
  wait "$erp" || status=$?
fi
echo
echo "Production entries written (box number | product | net kg | order):"
psql -q -A -F ' | ' -t -v desde="$ultima_entrada" <<'SQL' || true
SELECT l.numero_caixa, p.codigo_produto, l.peso, l.id_tabela_pcp
  FROM tavro_pcp.lote_entrada l JOIN tavro_ven.produto p ON p.sequencial_produto = l.sequencial_produto
 WHERE l.id_lote_entrada > :'desde'::bigint
 ORDER BY l.id_lote_entrada
SQL
if [ "$equipamento" = Torfresma ]; then
  echo "Replies the controller received:"
  sed -n 's/^reply /  /p' "$run/controlador.log" || true
fi
echo "Labels the printer received: $(find "$run/etiquetas" -name 'job-*.prn' | wc -l)"
for job in "$run"/etiquetas/job-*.prn; do
  [ -e "$job" ] || continue
  # the barcode: the box number, or on an error label the id of the refused box's log row
  printf '  %s: %s bytes, barcode %s\n' "$(basename "$job")" "$(wc -c <"$job")" \
    "$(grep -a -o '\^FD[0-9]\{1,\}\^FS' "$job" | tail -n 1 | sed 's/^^FD//; s/\^FS$//')"
done
exit "$status"
