#!/usr/bin/env bash
# Cost of the place lookup as the board grows, on both back ends, next to
# the cost of counting the rows above the player.
#   server/bench/place.sh [STEPS]     default 10000,100000,1000000
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
steps=${1:-10000,100000,1000000}
bench=$root/build/default/server/gyrotube-scores-bench
work=$(mktemp -d /tmp/gyro-place.XXXXXX)
trap '"$root/server/tests/pg.sh" stop "$work/pg" || true; rm -rf "$work"' EXIT
echo "== SQLite"
"$bench" place --sqlite "$work/scores.db" --steps "$steps" --threads 8
echo "== PostgreSQL"
"$root/server/tests/pg.sh" start "$work/pg" >/dev/null
"$bench" place --pg "$(cat "$work/pg/conninfo") dbname=postgres" --steps "$steps" --threads 16
