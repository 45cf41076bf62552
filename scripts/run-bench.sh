#!/usr/bin/env bash
# Runs every benchmark executable of a build folder. The start-up benchmark
# starts the real program on an X server: the one of DISPLAY, else a virtual
# one (xvfb-run); every other benchmark draws offscreen.
set -euo pipefail
BUILD_DIR=${1:-build-bench}
export QT_QPA_PLATFORM=offscreen
for b in "$BUILD_DIR"/bench/bench_*; do
  [ -f "$b" ] && [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  if [ "$(basename "$b")" = bench_start_exec ] && [ -z "${DISPLAY:-}" ]; then
    xvfb-run -a -s "-screen 0 1280x800x24" "$b" --benchmark_counters_tabular=true
  else
    "$b" --benchmark_counters_tabular=true
  fi
done
