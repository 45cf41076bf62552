#!/usr/bin/env bash
# Runs libFuzzer targets of a build folder one after the other, one process
# each: run-fuzz.sh <build folder> <seconds per target> <target>...
# Seeds come from fuzz/corpus/<target>; new inputs go to
# <build folder>/corpus/<target>, a fault's input to <build folder>/.
set -euo pipefail
BUILD_DIR=$1
SECONDS_EACH=$2
shift 2
SRC_DIR=$(cd "$(dirname "$0")/.." && pwd)
for t in "$@"; do
  mkdir -p "$BUILD_DIR/corpus/$t"
  seeds=()
  [ -d "$SRC_DIR/fuzz/corpus/$t" ] && seeds=("$SRC_DIR/fuzz/corpus/$t")
  echo "== $t (${SECONDS_EACH} s)"
  "$BUILD_DIR/fuzz/$t" -max_total_time="$SECONDS_EACH" -malloc_limit_mb=256 -rss_limit_mb=2048 \
    -artifact_prefix="$BUILD_DIR/" "$BUILD_DIR/corpus/$t" "${seeds[@]}"
done
