#!/usr/bin/env bash
# The hostile cases of the score service, timed: a new client among slow TLS
# clients and among idle connections, and SIGTERM while they hold on.
#   server/bench/hostile.sh
# Starts gyrotube-scores over HTTPS on loopback (SQLite in a temporary folder,
# default settings unless a case says otherwise) pinned to two cores
# (SERVER_CPUS, default 0,1), and gyrotube-scores-hostile on others
# (CLIENT_CPUS, default 2-5). Needs a build in build/default, and nginx
# (scripts/setup) for its row. CASES="onebyte 5000,idle 100" runs only the
# timed cases named (CASES= none), SIGTERM=0 skips the stop cases.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
bin=$root/build/default/server
work=$(mktemp -d /tmp/gyro-hostile.XXXXXX)
server_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill -KILL "$server_pid" 2>/dev/null || true
  "$here/nginx.sh" stop "$work/nginx" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 -subj /CN=localhost \
  -addext subjectAltName=IP:127.0.0.1 -keyout "$work/key.pem" -out "$work/cert.pem" >/dev/null 2>&1

start() {  # extra settings...
  rm -rf "$work/data" && mkdir -p "$work/data"
  taskset -c "${SERVER_CPUS:-0,1}" "${SERVER_BIN:-$bin/gyrotube-scores}" --secret Hostile12345 --port 0 \
    --data-dir "$work/data" --tls-cert "$work/cert.pem" --tls-key "$work/key.pem" --access-log false "$@" \
    2>"$work/server.log" &
  server_pid=$!
  for _ in $(seq 100); do grep -q '"listening"' "$work/server.log" && break; sleep 0.1; done
  port=$(grep -o '"port":[0-9]*' "$work/server.log" | head -1 | cut -d: -f2)
}
stop() {
  kill -TERM "$server_pid" 2>/dev/null || true
  wait "$server_pid" 2>/dev/null || true
  server_pid=""
}
hostile() { taskset -c "${CLIENT_CPUS:-2-5}" "$bin/gyrotube-scores-hostile" --port "$port" "$@"; }

IFS=, read -r -a cases <<<"${CASES-slow 64,idle 100,idle 2000,idle 10000,onebyte 5000}"
for case in "${cases[@]}"; do
  set -- $case
  extra=() per=()
  [ "$1" = idle ] && [ "$2" -gt 4000 ] && extra=(--max-connections 12000)  # all of them open, none closed for room
  [ "$1" = onebyte ] && per=(--per-address 63)  # 80 addresses, under the cap of 64 each
  start "${extra[@]}"
  echo "== $case ${extra[*]}"
  probes=50; [ "$1" = slow ] && probes=300  # past the 5 s deadline: the slow ones get cut and come back
  hostile --mode "$1" --count "$2" --probes $probes "${per[@]}" || echo "(some probes failed)"
  echo "service peak memory: $(grep VmHWM /proc/$server_pid/status | tr -s ' \t' ' ')"
  stop
done

# Memory per idle TLS connection (answered once, kept alive): the growth of
# the resident memory of the service, and of nginx's workers beside it on
# the same cores, while IDLE_TLS (default 4000) such connections are open.
rss() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status"; }
idle_tls() {  # label, command printing the kB now
  local before after n=${IDLE_TLS:-4000}
  before=$($2)
  hostile --mode tlsidle --count "$n" --probes 5 --per-address 60 --hold 4 >"$work/tlsidle.out" &
  local client=$!
  for _ in $(seq 600); do grep -q holding "$work/tlsidle.out" 2>/dev/null && break; sleep 0.1; done
  after=$($2)
  wait "$client" || true
  echo "$1: $n idle TLS connections, $(((after - before) / n)) kB each ($before kB before, $after kB with them)"
}
start --keep-alive-timeout 60 --max-connections 12000
echo "== idle TLS connections"
idle_tls "gyrotube-scores" "rss $server_pid"
stop
if ngx_port=$(taskset -c "${SERVER_CPUS:-0,1}" "$here/nginx.sh" start "$work/nginx" "$work/cert.pem" "$work/key.pem" 2); then
  port=$ngx_port
  idle_tls "nginx (2 workers)" "$here/nginx.sh rss $work/nginx"
  "$here/nginx.sh" stop "$work/nginx"
fi

[ "${SIGTERM:-1}" = 1 ] || exit 0
for case in "slow 3" "idle 2000"; do
  set -- $case
  start
  echo "== SIGTERM with $case (keep-alive-timeout 5)"
  hostile --mode "$1" --count "$2" --probes 5 --hold 20 >"$work/hold.out" &
  client=$!
  for _ in $(seq 200); do grep -q holding "$work/hold.out" 2>/dev/null && break; sleep 0.05; done
  t0=$(date +%s.%N)
  kill -TERM "$server_pid"
  status=0
  wait "$server_pid" || status=$?
  t1=$(date +%s.%N)
  server_pid=""
  echo "exit status $status after $(echo "$t1 - $t0" | bc) s"
  kill "$client" 2>/dev/null || true
  wait "$client" 2>/dev/null || true
done
