#!/usr/bin/env bash
# Regenerates the PE fixtures of the version-information tests
# (tests/data/pe/*.dll) from their .rc sources. The results are committed, so
# neither CI nor developers need this unless a fixture changes.
#
# Needs Debian's binutils-mingw-w64-x86-64 (windres and ld) and a C
# preprocessor (cpp) for windres. That ld also has the i386pe emulation for
# PE32, but its default i386 linker scripts ship with the i686 package; a
# small script of our own (resources only) stands in for them, so the x86-64
# package is all that is needed.
# The libraries hold resources only: no code, no entry point, no time stamp,
# so the output is the same on every run.
set -euo pipefail

DIR="$(cd "$(dirname "$0")/../tests/data/pe" && pwd)"
WINDRES=${WINDRES:-x86_64-w64-mingw32-windres}
LD=${LD_MINGW:-x86_64-w64-mingw32-ld}

for tool in "$WINDRES" "$LD" cpp; do
  command -v "$tool" >/dev/null || {
    echo "missing $tool (apt-get install binutils-mingw-w64-x86-64 cpp)" >&2
    exit 1
  }
done

TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT

cat >"$TMP/rsrc-pe32.x" <<'SCRIPT'
OUTPUT_FORMAT(pei-i386)
SECTIONS
{
  . = SIZEOF_HEADERS;
  . = ALIGN(__section_alignment__);
  .rsrc __image_base__ + ( __section_alignment__ < 0x1000 ? . : __section_alignment__ ) : SUBALIGN(4)
  {
    KEEP (*(.rsrc))
    KEEP (*(.rsrc$*))
  }
  /DISCARD/ : { *(*) }
}
SCRIPT

# build <name> <windres target> <ld options...>
build() {
  local name=$1 target=$2
  shift 2
  "$WINDRES" --preprocessor=cpp -c 65001 -F "$target" -O coff \
    -i "$DIR/$name.rc" -o "$TMP/$name.o"
  "$LD" "$@" --dll -e 0 --no-insert-timestamp -s \
    -o "$DIR/$name.dll" "$TMP/$name.o"
  echo "$DIR/$name.dll: $(stat -c %s "$DIR/$name.dll") bytes"
}

build version-full pe-x86-64 -m i386pep
build version-no-varfileinfo pe-x86-64 -m i386pep
build no-version pe-x86-64 -m i386pep
build version-pe32 pe-i386 -m i386pe -T "$TMP/rsrc-pe32.x"
