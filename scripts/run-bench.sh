#!/usr/bin/env bash
# Runs every benchmark executable of a build folder.
set -euo pipefail
BUILD_DIR=${1:-build-bench}
export QT_QPA_PLATFORM=offscreen
for b in "$BUILD_DIR"/bench/bench_*; do
  [ -f "$b" ] && [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" --benchmark_counters_tabular=true
done
