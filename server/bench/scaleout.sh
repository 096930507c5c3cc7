#!/usr/bin/env bash
# Throughput of one, two and three service processes on one PostgreSQL.
#   server/bench/scaleout.sh [ACCOUNTS] [SECONDS] [CONNECTIONS]
# Starts a throwaway PostgreSQL with default durability pinned to PG_CPUS
# (default 0,1), seeds ACCOUNTS (default 100000), starts three
# gyrotube-scores over HTTPS on loopback, each on two cores of its own
# (SERVICE_CPUS, default "2,3 4,5 6,7"), and for N = 1, 2, 3 runs one wrk
# per process at once (each with CONNECTIONS, default 64, on cores of its
# own: WRK_CPUS, default "8,9 10,11 12,13") with the mixed script
# (SCRIPT=FILE for another). Prints each wrk's rate and p99 and their sum.
# SERVER_ARGS="..." adds settings of every process (--threads 32, say).
# Needs a build in build/default and wrk.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
accounts=${1:-100000} seconds=${2:-15} connections=${3:-64}
bin=$root/build/default/server
work=$(mktemp -d /tmp/gyro-scale.XXXXXX)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill -TERM "$p" 2>/dev/null && wait "$p" 2>/dev/null || true; done
  "$root/server/tests/pg.sh" stop "$work/pg" || true
  rm -rf "$work"
}
trap cleanup EXIT
read -r -a service_cpus <<<"${SERVICE_CPUS:-2,3 4,5 6,7}"
read -r -a wrk_cpus <<<"${WRK_CPUS:-8,9 10,11 12,13}"
script=${SCRIPT:-$here/mixed.lua}
secret=LoadTest1234
list_hash=$(printf '1%s' "$secret" | md5sum | cut -d' ' -f1)
account_hash=$(printf '0%s' "$secret" | md5sum | cut -d' ' -f1)

PG_DURABLE=1 "$root/server/tests/pg.sh" start "$work/pg"
conninfo="$(cat "$work/pg/conninfo") dbname=postgres"
postmaster=$(head -1 "$(cat "$work/pg/root")/data/postmaster.pid")
echo "== seeding $accounts accounts"
"$bin/gyrotube-scores-bench" seed --pg "$conninfo options='-c synchronous_commit=off'" --accounts "$accounts" \
  --ids "$work/ids" --threads 16
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 -subj /CN=localhost \
  -addext subjectAltName=IP:127.0.0.1 -keyout "$work/key.pem" -out "$work/cert.pem" >/dev/null 2>&1
ports=()
for i in 0 1 2; do
  taskset -c "${service_cpus[$i]}" "$bin/gyrotube-scores" --secret "$secret" --port 0 --backend postgresql \
    --pg "$conninfo" --db-connections 32 --tls-cert "$work/cert.pem" --tls-key "$work/key.pem" \
    --register-per-hour 0 --list-per-minute 0 --access-log false ${SERVER_ARGS:-} 2>"$work/server$i.log" &
  pids+=($!)
  for _ in $(seq 100); do grep -q '"listening"' "$work/server$i.log" && break; sleep 0.1; done
  ports+=("$(grep -o '"port":[0-9]*' "$work/server$i.log" | head -1 | cut -d: -f2)")
done
# The database on its cores, with every backend the services opened.
for p in $postmaster $(ps -o pid= --ppid "$postmaster"); do taskset -a -cp "${PG_CPUS:-0,1}" "$p" >/dev/null; done

for n in 1 2 3; do
  echo "== $n process(es), $connections connections each, ${seconds}s, database on cpus ${PG_CPUS:-0,1}"
  wrks=()
  for i in $(seq 0 $((n - 1))); do
    IDS_FILE="$work/ids" LIST_HASH="$list_hash" ACCOUNT_HASH="$account_hash" taskset -c "${wrk_cpus[$i]}" \
      wrk -t2 -c"$connections" -d"${seconds}s" --latency -s "$script" "https://127.0.0.1:${ports[$i]}/Vexta.php" \
      >"$work/wrk$i.txt" &
    wrks+=($!)
  done
  wait "${wrks[@]}"
  total=0
  for i in $(seq 0 $((n - 1))); do
    rate=$(awk '/Requests\/sec/ { print $2 }' "$work/wrk$i.txt")
    echo "process $((i + 1)): $rate req/s, p99 $(awk '$1 == "99%" { print $2 }' "$work/wrk$i.txt")"
    total=$(echo "$total + $rate" | bc)
  done
  echo "total: $total req/s"
done
errors=$(cat "$work"/server*.log | grep -c '"status":[45]' || true)
echo "== answers with status 4xx/5xx: $errors"
