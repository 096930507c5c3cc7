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
# the one in build/default (to compare two builds on one board), and
# BENCH_BIN=FILE seeds with that gyrotube-scores-bench (an older service
# refuses a database made by a newer schema). THREADS=N sets its threads
# (default: the service's own default). PERF_DATA=FILE records a perf profile
# (call graphs) of the service during the runs.
# After each run against the service, the same run goes against
# gyrotube-scores-reference (a trivial server on the same TLS stack and as
# many threads, pinned to the same cores) for the floor, and against nginx
# (two workers on the same cores, a constant board-sized answer: bench/nginx.sh)
# when it is installed; REFERENCE=0 skips both. At the end the peak memory of
# each (VmHWM; nginx: its workers' resident memory) is printed.
# SCRIPT=FILE runs that wrk script instead of list.lua: mixed.lua is the
# write-heavy mix (REGISTER_EVERY=N, default 10: one request in N registers).
# SERVER_ARGS="..." adds settings of the service; SERVER_LOG=FILE keeps its
# log there, to its closing lines. On SQLite the WAL's size is
# sampled every 50 ms during the runs and its largest size printed, with the
# largest per minute; on PostgreSQL the CPU time of the database's processes
# during each run is printed per request, as the service's is on both.
# PG_CPUS=LIST pins the database
# (postmaster and every backend) to those cores.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
backend=${1:?usage: loadtest.sh sqlite|postgresql [ACCOUNTS] [SECONDS] [CONNECTIONS]}
accounts=${2:-1000000} seconds=${3:-20} connections=${4:-16,64}
bin=$root/build/default/server
work=$(mktemp -d /tmp/gyro-load.XXXXXX)
server_pid="" sampler_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill -TERM "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null || true
  [ -n "$sampler_pid" ] && kill "$sampler_pid" 2>/dev/null || true
  [ -n "${reference_pid:-}" ] && kill -TERM "$reference_pid" 2>/dev/null && wait "$reference_pid" 2>/dev/null || true
  [ -n "${nginx_port:-}" ] && "$here/nginx.sh" stop "$work/nginx" || true
  [ "$backend" = postgresql ] && "$root/server/tests/pg.sh" stop "$work/pg" || true
  rm -rf "$work"
}
trap cleanup EXIT

secret=LoadTest1234
list_hash=$(printf '1%s' "$secret" | md5sum | cut -d' ' -f1)
account_hash=$(printf '0%s' "$secret" | md5sum | cut -d' ' -f1)
script=${SCRIPT:-$here/list.lua}
[ -f "$script" ] || { echo "loadtest.sh: no wrk script $script (give SCRIPT a path that exists)" >&2; exit 2; }
if [ "$backend" = postgresql ]; then
  PG_DURABLE=1 "$root/server/tests/pg.sh" start "$work/pg"
  conninfo="$(cat "$work/pg/conninfo") dbname=postgres"
  postmaster=$(head -1 "$(cat "$work/pg/root")/data/postmaster.pid")
  if [ -n "${PG_CPUS:-}" ]; then
    for p in $postmaster $(ps -o pid= --ppid "$postmaster"); do taskset -a -cp "$PG_CPUS" "$p" >/dev/null; done
  fi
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
  "${BENCH_BIN:-$bin/gyrotube-scores-bench}" seed "${seed_storage[@]}" --accounts "$accounts" --ids "$work/ids" --threads 16
fi
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 -subj /CN=localhost \
  -addext subjectAltName=IP:127.0.0.1 -keyout "$work/key.pem" -out "$work/cert.pem" >/dev/null 2>&1

taskset -c "${SERVER_CPUS:-0,1}" "${SERVER_BIN:-$bin/gyrotube-scores}" --secret "$secret" --port 0 "${server_storage[@]}" \
  --tls-cert "$work/cert.pem" --tls-key "$work/key.pem" --register-per-hour 0 --list-per-minute 0 \
  ${THREADS:+--threads "$THREADS"} --access-log "${ACCESS_LOG:-true}" ${SERVER_ARGS:-} 2>"$work/server.log" &
server_pid=$!
reference_pid="" reference_port=""

for _ in $(seq 100); do grep -q '"listening"' "$work/server.log" && break; sleep 0.1; done
port=$(grep -o '"port":[0-9]*' "$work/server.log" | head -1 | cut -d: -f2)
[ -n "$port" ] || { cat "$work/server.log" >&2; echo "loadtest.sh: the service did not start" >&2; exit 1; }
if [ "${REFERENCE:-1}" = 1 ]; then  # as many threads as the service says it has
  threads=$(grep -o '"threads":[0-9]*' "$work/server.log" | head -1 | cut -d: -f2)
  taskset -c "${SERVER_CPUS:-0,1}" "$bin/gyrotube-scores-reference" --tls-cert "$work/cert.pem" \
    --tls-key "$work/key.pem" --threads "${threads:-2}" 2>"$work/reference.log" &
  reference_pid=$!
  for _ in $(seq 100); do grep -q '"port"' "$work/reference.log" && break; sleep 0.1; done
  reference_port=$(grep -o '"port":[0-9]*' "$work/reference.log" | head -1 | cut -d: -f2)
  nginx_port=$(taskset -c "${SERVER_CPUS:-0,1}" "$here/nginx.sh" start "$work/nginx" "$work/cert.pem" "$work/key.pem" 2) ||
    nginx_port=""
fi
perf_pid=""
if [ -n "${PERF_DATA:-}" ]; then  # PERF_DATA=FILE: perf record -g of the service during the runs
  perf record -g -o "$PERF_DATA" -p "$server_pid" >/dev/null 2>&1 &
  perf_pid=$!
fi

# CPU time (clock ticks) of one process, all its threads.
proc_ticks() {
  local f
  f=$(cut -d')' -f2 "/proc/$1/stat")
  set -- $f
  echo $((${12} + ${13}))
}
# CPU time (clock ticks) of the database: the postmaster, its children and
# the children that have ended.
pg_ticks() {
  local total=0 p f
  for p in $postmaster $(ps -o pid= --ppid "$postmaster"); do
    f=$(cut -d')' -f2 "/proc/$p/stat" 2>/dev/null) || continue
    set -- $f
    total=$((total + ${12} + ${13}))
    [ "$p" = "$postmaster" ] && total=$((total + ${14} + ${15}))
  done
  echo $total
}
if [ "$backend" = sqlite ]; then  # the WAL's size in bytes every 50 ms: time, size
  start=$(date +%s.%N)
  while :; do
    echo "$(date +%s.%N) $(stat -c %s "$work/scores.db-wal" 2>/dev/null || echo 0)"
    sleep 0.05
  done >"$work/wal.txt" &
  sampler_pid=$!
fi

for c in ${connections//,/ }; do
  echo "== wrk: $c connections, ${seconds}s, server on cpus ${SERVER_CPUS:-0,1}, access log ${ACCESS_LOG:-true}, $(basename "$script"), raise every ${RAISE_EVERY:-20}"
  [ "$backend" = postgresql ] && before=$(pg_ticks)
  service_before=$(proc_ticks "$server_pid")
  IDS_FILE="$work/ids" LIST_HASH="$list_hash" ACCOUNT_HASH="$account_hash" taskset -c "${WRK_CPUS:-2-5}" \
    wrk -t4 -c"$c" -d"${seconds}s" --latency -s "$script" "https://127.0.0.1:$port/Vexta.php" | tee "$work/wrk.txt"
  requests=$(awk '/requests in/ { print $1 }' "$work/wrk.txt")
  awk -v t="$(($(proc_ticks "$server_pid") - service_before))" -v hz="$(getconf CLK_TCK)" -v n="$requests" \
    -v s="$seconds" 'BEGIN { printf "== service CPU: %.2f s (%.2f cores), %.1f us per request\n", t / hz, t / hz / s, t / hz * 1e6 / n }'
  if [ "$backend" = postgresql ]; then
    ticks=$(($(pg_ticks) - before)) requests=$(awk '/requests in/ { print $1 }' "$work/wrk.txt")
    awk -v t="$ticks" -v hz="$(getconf CLK_TCK)" -v n="$requests" \
      'BEGIN { printf "== database CPU: %.2f s, %.1f us per request\n", t / hz, t / hz * 1e6 / n }'
  fi
  if [ -n "$reference_port" ]; then
    echo "== wrk: the same against the reference server"
    IDS_FILE="$work/ids" LIST_HASH="$list_hash" ACCOUNT_HASH="$account_hash" taskset -c "${WRK_CPUS:-2-5}" \
      wrk -t4 -c"$c" -d"${seconds}s" --latency -s "$script" "https://127.0.0.1:$reference_port/Vexta.php"
  fi
  if [ -n "${nginx_port:-}" ]; then
    echo "== wrk: the same against nginx"
    IDS_FILE="$work/ids" LIST_HASH="$list_hash" ACCOUNT_HASH="$account_hash" taskset -c "${WRK_CPUS:-2-5}" \
      wrk -t4 -c"$c" -d"${seconds}s" --latency -s "$script" "https://127.0.0.1:$nginx_port/Vexta.php"
    nginx_rss=$("$here/nginx.sh" rss "$work/nginx")
  fi
done
echo "== peak memory: service $(awk '/^VmHWM:/ { print $2 }' /proc/$server_pid/status) kB${reference_pid:+, reference $(awk '/^VmHWM:/ { print $2 }' /proc/$reference_pid/status) kB}${nginx_rss:+, nginx workers $nginx_rss kB (resident at the end)}"
if [ -n "$sampler_pid" ]; then
  kill "$sampler_pid" 2>/dev/null || true
  sampler_pid=""
  awk -v t0="$start" '{ m = int(($1 - t0) / 60); if ($2 > per[m]) per[m] = $2; if ($2 > top) top = $2 }
       END { printf "== WAL: largest %.1f MB; per minute:", top / 1048576
             for (i = 0; i in per; i++) printf " %.1f", per[i] / 1048576; print " MB" }' "$work/wal.txt"
fi
[ -n "$perf_pid" ] && kill -INT "$perf_pid" && wait "$perf_pid" || true
# Stopped first, so that the kept log ends with the store's closing figures
# (group-commits, log-syncs).
kill -TERM "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null || true
server_pid=""
[ -n "${SERVER_LOG:-}" ] && cp "$work/server.log" "$SERVER_LOG"
errors=$(grep -c '"status":[45]' "$work/server.log" || true)
echo "== answers with status 4xx/5xx in the server log: $errors"
