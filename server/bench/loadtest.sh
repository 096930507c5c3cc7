#!/usr/bin/env bash
# Load test of list requests against a board of many accounts.
#   server/bench/loadtest.sh sqlite|postgresql [ACCOUNTS] [SECONDS] [CONNECTIONS,...]
# Seeds a fresh store (SQLite in a temporary folder, or a throwaway PostgreSQL
# with default durability), starts gyrotube-scores over HTTPS on loopback with
# the rate limits off, pinned to two cores (SERVER_CPUS, default 0,1), and runs
# wrk on other cores (WRK_CPUS, default 2-5). Prints requests per second and
# latency percentiles for each number of connections. RAISE_EVERY=N makes one
# list request in N post a random score (default 20; 0 never). Needs a build
# in build/default and wrk (scripts/setup). SEED_DIR=DIR (SQLite only) copies
# DIR/scores.db and DIR/ids, left by `gyrotube-scores-bench seed --sqlite
# DIR/scores.db --ids DIR/ids`, instead of seeding, so that repeated runs start
# from the same board. SERVER_BIN=FILE runs that gyrotube-scores instead of
# the one in build/default (to compare two builds on one board). THREADS=N
# sets its threads (default: the service's own default). PERF_DATA=FILE
# records a perf profile (call graphs) of the service during the runs.
# After each run against the service, the same run goes against
# gyrotube-scores-reference (a trivial server on the same TLS stack and as
# many threads, pinned to the same cores) for the floor; REFERENCE=0 skips it.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
backend=${1:?usage: loadtest.sh sqlite|postgresql [ACCOUNTS] [SECONDS] [CONNECTIONS]}
accounts=${2:-1000000} seconds=${3:-20} connections=${4:-16,64}
bin=$root/build/default/server
work=$(mktemp -d /tmp/gyro-load.XXXXXX)
server_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill -TERM "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null || true
  [ -n "${reference_pid:-}" ] && kill -TERM "$reference_pid" 2>/dev/null && wait "$reference_pid" 2>/dev/null || true
  [ "$backend" = postgresql ] && "$root/server/tests/pg.sh" stop "$work/pg" || true
  rm -rf "$work"
}
trap cleanup EXIT

secret=LoadTest1234
list_hash=$(printf '1%s' "$secret" | md5sum | cut -d' ' -f1)
if [ "$backend" = postgresql ]; then
  PG_DURABLE=1 "$root/server/tests/pg.sh" start "$work/pg"
  conninfo="$(cat "$work/pg/conninfo") dbname=postgres"
  storage=(--pg "$conninfo")
  server_storage=(--backend postgresql --pg "$conninfo" --db-connections 32)
  seed_storage=(--pg "$conninfo options='-c synchronous_commit=off'")
else
  storage=(--sqlite "$work/scores.db")
  server_storage=(--data-dir "$work")
  seed_storage=("${storage[@]}")
fi

if [ -n "${SEED_DIR:-}" ] && [ "$backend" = sqlite ]; then
  echo "== copying the board seeded in $SEED_DIR"
  cp "$SEED_DIR/scores.db" "$SEED_DIR/ids" "$work/"
else
  echo "== seeding $accounts accounts ($backend)"
  "$bin/gyrotube-scores-bench" seed "${seed_storage[@]}" --accounts "$accounts" --ids "$work/ids" --threads 16
fi
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 -subj /CN=localhost \
  -addext subjectAltName=IP:127.0.0.1 -keyout "$work/key.pem" -out "$work/cert.pem" >/dev/null 2>&1

taskset -c "${SERVER_CPUS:-0,1}" "${SERVER_BIN:-$bin/gyrotube-scores}" --secret "$secret" --port 0 "${server_storage[@]}" \
  --tls-cert "$work/cert.pem" --tls-key "$work/key.pem" --register-per-hour 0 --list-per-minute 0 \
  ${THREADS:+--threads "$THREADS"} --access-log "${ACCESS_LOG:-true}" 2>"$work/server.log" &
server_pid=$!
reference_pid="" reference_port=""

for _ in $(seq 100); do grep -q '"listening"' "$work/server.log" && break; sleep 0.1; done
port=$(grep -o '"port":[0-9]*' "$work/server.log" | head -1 | cut -d: -f2)
if [ "${REFERENCE:-1}" = 1 ]; then  # as many threads as the service says it has
  threads=$(grep -o '"threads":[0-9]*' "$work/server.log" | head -1 | cut -d: -f2)
  taskset -c "${SERVER_CPUS:-0,1}" "$bin/gyrotube-scores-reference" --tls-cert "$work/cert.pem" \
    --tls-key "$work/key.pem" --threads "${threads:-2}" 2>"$work/reference.log" &
  reference_pid=$!
  for _ in $(seq 100); do grep -q '"port"' "$work/reference.log" && break; sleep 0.1; done
  reference_port=$(grep -o '"port":[0-9]*' "$work/reference.log" | head -1 | cut -d: -f2)
fi
perf_pid=""
if [ -n "${PERF_DATA:-}" ]; then  # PERF_DATA=FILE: perf record -g of the service during the runs
  perf record -g -o "$PERF_DATA" -p "$server_pid" >/dev/null 2>&1 &
  perf_pid=$!
fi

for c in ${connections//,/ }; do
  echo "== wrk: $c connections, ${seconds}s, server on cpus ${SERVER_CPUS:-0,1}, access log ${ACCESS_LOG:-true}, raise every ${RAISE_EVERY:-20}"
  IDS_FILE="$work/ids" LIST_HASH="$list_hash" taskset -c "${WRK_CPUS:-2-5}" \
    wrk -t4 -c"$c" -d"${seconds}s" --latency -s "$here/list.lua" "https://127.0.0.1:$port/Vexta.php"
  if [ -n "$reference_port" ]; then
    echo "== wrk: the same against the reference server"
    IDS_FILE="$work/ids" LIST_HASH="$list_hash" taskset -c "${WRK_CPUS:-2-5}" \
      wrk -t4 -c"$c" -d"${seconds}s" --latency -s "$here/list.lua" "https://127.0.0.1:$reference_port/Vexta.php"
  fi
done
[ -n "$perf_pid" ] && kill -INT "$perf_pid" && wait "$perf_pid" || true
errors=$(grep -c '"status":[45]' "$work/server.log" || true)
echo "== answers with status 4xx/5xx in the server log: $errors"
