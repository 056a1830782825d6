#!/bin/sh
# Runs a command in a network namespace of its own where this machine allows one (as root, with
# unshare): a test may then cut that namespace's loopback as a pulled cable and harm nothing
# else. Elsewhere the command runs as it is, and such tests skip themselves.
if [ "$(id -u)" -eq 0 ] && unshare --net true 2>/dev/null; then
  exec unshare --net -- env TAVRO_REDE_PROPRIA=1 "$@"
fi
exec "$@"
