#!/usr/bin/env bash
# Runs every benchmark executable of a build folder, then prints ONE summary
# table: each benchmark's ratios to its peer (counters named ratio, *_ratio,
# vs_* or *_vs_*) and every benchmark whose work failed. Exits non-zero when
# any benchmark failed, so a broken piece of work never reads as a fast one.
# The start-up benchmark starts the real program on an X server: the one of
# DISPLAY, else a virtual one (xvfb-run); every other benchmark draws offscreen.
set -uo pipefail
BUILD_DIR=${1:-build-bench}
export QT_QPA_PLATFORM=offscreen
OUT_DIR=$(mktemp -d)
trap 'rm -rf "$OUT_DIR"' EXIT
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
for b in "$BUILD_DIR"/bench/bench_*; do
  [ -f "$b" ] && [ -x "$b" ] || continue
  name=$(basename "$b")
  echo "== $name"
  args=(--benchmark_counters_tabular=true --benchmark_out="$OUT_DIR/$name.json" --benchmark_out_format=json)
  if [ "$name" = bench_start_exec ] && [ -z "${DISPLAY:-}" ]; then
    xvfb-run -a -s "-screen 0 1280x800x24" "$b" "${args[@]}"
  else
    "$b" "${args[@]}"
  fi
  echo "$?" >"$OUT_DIR/$name.rc"
done
load_after=$(cut -d' ' -f1-3 /proc/loadavg)
python3 - "$OUT_DIR" "$load_before" "$load_after" <<'PY'
import glob, json, os, re, sys
out_dir, load_before, load_after = sys.argv[1:4]
ratio_name = re.compile(r'^(ratio|.*_ratio|vs_.*|.*_vs_.*)$')
rows, failed = [], []
for rc_path in sorted(glob.glob(os.path.join(out_dir, '*.rc'))):
    exe = os.path.basename(rc_path)[:-3]
    rc = open(rc_path).read().strip()
    try:
        runs = json.load(open(os.path.join(out_dir, exe + '.json'))).get('benchmarks', [])
    except (OSError, ValueError):
        runs = []
    if rc != '0':
        failed.append((exe, '', 'exit status ' + rc))
    for run in runs:
        name = run.get('name', '')
        if run.get('error_occurred'):
            failed.append((exe, name, run.get('error_message', '')))
            continue
        for key, value in run.items():
            if ratio_name.match(key) and key != 'goal_ratio' and isinstance(value, (int, float)):
                rows.append((exe, name, key, value, run.get('goal_ratio')))
print()
print('=' * 100)
print(f'Benchmark summary (load average before {load_before}, after {load_after})')
print('ratio, *_ratio: our time / the peer\'s (lower is better); vs_*, *_vs_*: as each benchmark names them')
print(f'{"executable":<26} {"benchmark":<44} {"counter":<18} {"value":>8}')
for exe, name, key, value, goal in rows:
    goal_text = f'  (goal <= {goal:g})' if goal else ''
    print(f'{exe:<26} {name[:44]:<44} {key[:18]:<18} {value:8.2f}{goal_text}')
if failed:
    print()
    print(f'FAILED ({len(failed)}):')
    for exe, name, why in failed:
        print(f'  {exe} {name}: {why}')
    sys.exit(1)
print(f'all benchmarks did their work ({len(rows)} ratios)')
PY
