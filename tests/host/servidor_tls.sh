#!/usr/bin/env bash
# A PostgreSQL server of one test's own that takes connections on loopback over TLS only: a
# certificate authority made here, a server certificate for "localhost" signed by it, a second
# authority that signed nothing, and password logins (scram-sha-256).
#
#   servidor_tls.sh start DIR PORT   DIR must not exist yet; its parent must be reachable by the
#                                    postgres account when run as root
#   servidor_tls.sh stop DIR
#
# DIR then holds ca.crt (the authority), outra-ca.crt (the other one) and sock/ (the socket
# where the local administrator is trusted).
set -euo pipefail
cmd=${1:?usage: servidor_tls.sh start DIR PORT | stop DIR}
dir=${2:?usage: servidor_tls.sh start DIR PORT | stop DIR}
bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)

as_owner() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

case "$cmd" in
start)
  port=${3:?usage: servidor_tls.sh start DIR PORT}
  mkdir -m 0700 "$dir"
  cd "$dir"
  mkdir -m 0700 data sock
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=tavro teste CA" \
    -keyout ca.key -out ca.crt 2>/dev/null
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=outra CA" \
    -keyout outra-ca.key -out outra-ca.crt 2>/dev/null
  openssl req -newkey rsa:2048 -nodes -subj "/CN=localhost" -keyout server.key -out server.csr 2>/dev/null
  printf 'subjectAltName=DNS:localhost\n' > san.ext
  openssl x509 -req -in server.csr -CA ca.crt -CAkey ca.key -CAcreateserial -days 2 \
    -extfile san.ext -out server.crt 2>/dev/null
  chmod 0600 server.key
  if [ "$(id -u)" -eq 0 ]; then
    chown -R postgres "$dir"
    chmod 0711 "$dir"
  fi
  as_owner "$bin/initdb" -D "$dir/data" -U postgres --auth-local=trust --auth-host=scram-sha-256 \
    --no-sync -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 || { cat "$dir/initdb.log" >&2; exit 1; }
  printf '%s\n' 'local     all  all                trust' \
    'hostssl   all  all  127.0.0.1/32  scram-sha-256' \
    'hostnossl all  all  127.0.0.1/32  reject' | as_owner tee "$dir/data/pg_hba.conf" >/dev/null
  as_owner "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w \
    -o "-k $dir/sock -p $port -h 127.0.0.1 -F -c ssl=on -c ssl_cert_file=$dir/server.crt -c ssl_key_file=$dir/server.key" \
    start >/dev/null || { tail -n 20 "$dir/server.log" >&2; exit 1; }
  ;;
stop)
  if [ -f "$dir/data/PG_VERSION" ]; then
    as_owner "$bin/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
  fi
  rm -rf "$dir"
  ;;
*)
  echo "usage: servidor_tls.sh start DIR PORT | stop DIR" >&2; exit 2 ;;
esac
