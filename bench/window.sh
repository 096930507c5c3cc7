#!/usr/bin/env bash
# Benchmark of the window program on Mesa's software rasteriser under Xvfb:
# frames per second of the game scene with pacing off at 1280x720 and 540x960,
# with LP_NUM_THREADS=2 and with all cores; our own CPU time per frame (outside
# the GL driver); draw calls per frame; time from start to the first frame
# shown; peak resident memory, of the game scene and of the menu start.
#   bench/window.sh [frames]      (default 1500 frames per run; the autoplayer steers)
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${1:-}" != "--on-display" ]; then
  scripts/setup
  cmake --preset default >/dev/null
  cmake --build --preset default --target gyrotube gyro_bare_window >/dev/null
  # A private X server, so the figures do not depend on a desktop's compositor.
  exec xvfb-run -a -s "-screen 0 1920x1200x24 -nolisten tcp" "$0" --on-display "$@"
fi
shift
frames=${1:-1500}
# GAME=path compares another build of the program (its figures, the same reference).
game=${GAME:-$PWD/build/default/apps/gyrotube/gyrotube}
bare=$PWD/build/default/bench/bare/gyro_bare_window
[ -x "$bare" ] || bare=$PWD/build/default/bench/gyro_bare_window
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

run() {  # threads size [extra options]: prints the --stats lines
  local threads=$1 size=$2
  shift 2
  LP_NUM_THREADS=$threads "$game" --scene game --bot --seed 1 --mute --no-vsync --stats \
    --prefs "$work/prefs.json" --size "$size" "$@"
}

bench() {
  local cores
  cores=$(nproc)
  echo "machine: $cores cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')"
  for size in 1280x720 540x960; do
    for threads in 2 "$cores"; do
      rm -f "$work/prefs.json"
      out=$(run "$threads" "$size" --frames "$frames")
      fps=$(sed -n 's/.*frames, \([0-9.]*\) frames per second.*/\1/p' <<<"$out")
      ours=$(sed -n 's/.*our code \([0-9.]* ms\).*/\1/p' <<<"$out")
      draws=$(sed -n 's/.*draw calls per frame \([0-9.]*\) (at most \([0-9]*\)).*/\1 (at most \2)/p' <<<"$out")
      rss=$(sed -n 's/.*peak resident memory \([0-9.]*\) Mi\{0,1\}B.*/\1/p' <<<"$out")
      ref=$(LP_NUM_THREADS=$threads "$bare" "$size" "$frames" | sed -n 's/.*peak resident memory \([0-9.]*\) MiB.*/\1/p')
      share=$(awk -v a="$rss" -v b="$ref" 'BEGIN { printf "%.1f", a - b }')
      echo "$size LP_NUM_THREADS=$threads: $fps fps, our code $ours per frame, draw calls $draws," \
        "peak RSS $rss MiB (bare window $ref MiB: the game's own $share MiB)"
    done
  done
  # The menu start (what `gyrotube` opens on): it makes both music loops.
  rm -f "$work/prefs.json"
  rss=$(LP_NUM_THREADS=2 "$game" --scene menu --mute --no-vsync --stats --prefs "$work/prefs.json" \
    --size 540x960 --frames 300 | sed -n 's/.*peak resident memory \([0-9.]*\) Mi\{0,1\}B.*/\1/p')
  ref=$(LP_NUM_THREADS=2 "$bare" 540x960 300 | sed -n 's/.*peak resident memory \([0-9.]*\) MiB.*/\1/p')
  share=$(awk -v a="$rss" -v b="$ref" 'BEGIN { printf "%.1f", a - b }')
  echo "menu 540x960 LP_NUM_THREADS=2: peak RSS $rss MiB (bare window $ref MiB: the game's own $share MiB)"
  # Start-up: the median of five starts to the first frame shown.
  local starts=()
  for i in 1 2 3 4 5; do
    starts+=("$(run 2 540x960 --frames 1 | sed -n 's/.*first frame shown \([0-9.]*\) ms.*/\1/p')")
  done
  median=$(printf '%s\n' "${starts[@]}" | sort -n | sed -n 3p)
  echo "first frame shown: median $median ms after start (of ${starts[*]})"
  run 2 540x960 --frames 1 | grep 'video'
}

bench
