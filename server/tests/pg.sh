#!/usr/bin/env bash
# A throwaway PostgreSQL server for the tests, on loopback, on a port and in
# folders of its own.
#   pg.sh start STATE   initdb + start; writes the connection string to STATE/conninfo
#   pg.sh stop STATE    stops it and removes its folders
# With PG_DURABLE=1 it keeps PostgreSQL's default durability (for benchmarks);
# otherwise fsync is off, which the tests do not need.
# initdb refuses to run as root, so as root the server runs as the postgres user.
set -euo pipefail
cmd=$1 state=$2
as_owner() { if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi; }

stop() {
  [ -f "$state/root" ] || return 0
  local root; root=$(cat "$state/root")
  if [ -d "$root/data" ]; then as_owner "$bin/pg_ctl" -D "$root/data" -m immediate -w stop >/dev/null 2>&1 || true; fi
  rm -rf "$root" "$state"
}

bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)
if [ -z "$bin" ] || [ ! -x "$bin/initdb" ]; then
  echo "pg.sh: PostgreSQL server binaries not found under /usr/lib/postgresql (run scripts/setup)" >&2
  exit 1
fi

case $cmd in
  start)
    stop
    mkdir -p "$state"
    root=$(mktemp -d /tmp/gyro-pg.XXXXXX)
    echo "$root" > "$state/root"
    chmod 755 "$root"
    [ "$(id -u)" -eq 0 ] && chown postgres: "$root"
    as_owner "$bin/initdb" -D "$root/data" -U postgres -A trust --no-sync -E UTF8 --locale=C >"$root/initdb.log" 2>&1 \
      || { cat "$root/initdb.log" >&2; exit 1; }
    # A free port: try a few random ones until the server starts on one.
    fast="-c fsync=off -c synchronous_commit=off -c full_page_writes=off"
    [ "${PG_DURABLE:-0}" = 1 ] && fast="-c shared_buffers=1GB"
    for attempt in 1 2 3 4 5 6 7 8; do
      port=$((20000 + RANDOM % 30000))
      if as_owner "$bin/pg_ctl" -D "$root/data" -l "$root/server.log" -w -t 30 \
          -o "-p $port -k $root -c listen_addresses=127.0.0.1 $fast -c max_connections=300" \
          start >/dev/null 2>&1; then
        echo "host=127.0.0.1 port=$port user=postgres" > "$state/conninfo"
        echo "pg.sh: PostgreSQL on 127.0.0.1:$port ($root)"
        exit 0
      fi
    done
    cat "$root/server.log" >&2 || true
    echo "pg.sh: PostgreSQL did not start" >&2
    exit 1
    ;;
  stop) stop ;;
  *) echo "usage: pg.sh start|stop STATE" >&2; exit 2 ;;
esac
