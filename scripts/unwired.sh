#!/usr/bin/env bash
# Lists the installers and hooks declared in src/ that nothing in src/ calls: a routine named
# Install*, Set*Hook, Set*Handler or Set*Provider is how one layer plugs into another, and one
# called only from tests is a feature the running program does not have.
# A seam meant for tests only, or one whose caller comes with a later issue, is named on its own
# line in .unwired-ok at the project root: the name, then why.
# Usage: scripts/unwired.sh [project root]   (exit 1 when something is unwired)
set -u
root=${1:-.}
cd "$root" || exit 2
[ -d src ] || { echo "no src/ here"; exit 2; }
names=$(grep -rhoE '\b(Install[A-Z][A-Za-z0-9_]*|Set[A-Z][A-Za-z0-9_]*(Hook|Handler|Provider|Registrar))[[:space:]]*\(' src --include='*.h' \
        | sed -E 's/[[:space:]]*\($//' | sort -u)
missing=0
for n in $names; do
  # call sites: the name followed by "(" anywhere in src/, minus declarations and the definition line
  calls=$(grep -rnE "\b$n[[:space:]]*\(" src --include='*.cpp' --include='*.h' \
          | grep -vE "^[^:]+:[0-9]+:[[:space:]]*(static[[:space:]]+|inline[[:space:]]+|extern[[:space:]]+)*(void|bool|int|auto|[A-Za-z_][A-Za-z0-9_:<>,]*)[[:space:]*&]+$n[[:space:]]*\(" \
          | grep -vE "^[^:]+:[0-9]+:.*[A-Za-z_>]+::$n[[:space:]]*\(.*\)[[:space:]]*(const)?[[:space:]]*\{?$" | wc -l)
  if [ -f .unwired-ok ] && grep -qE "^$n([[:space:]]|$)" .unwired-ok; then continue; fi
  if [ "$calls" -eq 0 ]; then echo "unwired: $n ($(grep -rlE "\b$n[[:space:]]*\(" src --include='*.h' | head -1))"; missing=1; fi
done
[ $missing -eq 0 ] && echo "every installer and hook in src/ has a caller in src/"
exit $missing
