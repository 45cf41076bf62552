#!/usr/bin/env bash
# Builds Google Benchmark optimised into PREFIX (first argument) for the
# benchmarks. Debian's libbenchmark is built without NDEBUG: its own checks
# stay on and every run warns that the library is a debug build. The source is
# the very version Debian installed, fetched as Debian's source package through
# a private apt configuration (the machine's own sources are left alone).
# Prints the folder holding benchmarkConfig.cmake on success, nothing when the
# source cannot be had (the build then falls back to the installed library).
set -uo pipefail
PREFIX=$(realpath -m "${1:?usage: bench-lib.sh PREFIX}")
LIB_VERSION=$(dpkg-query -W -f='${Version}' libbenchmark-dev 2>/dev/null) || exit 0
CONFIG_DIR="$PREFIX/lib/cmake/benchmark"
STAMP="$PREFIX/.version"
if [ -f "$CONFIG_DIR/benchmarkConfig.cmake" ] && [ "$(cat "$STAMP" 2>/dev/null)" = "$LIB_VERSION" ]; then
  echo "$CONFIG_DIR"
  exit 0
fi

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$WORK/lists/partial" "$WORK/cache" "$WORK/src"
. /etc/os-release
echo "deb-src http://deb.debian.org/debian ${VERSION_CODENAME:-bookworm} main" >"$WORK/sources.list"
APT=(apt-get -q -o "Dir::Etc::SourceList=$WORK/sources.list" -o Dir::Etc::SourceParts=/dev/null
  -o "Dir::State::Lists=$WORK/lists" -o "Dir::Cache=$WORK/cache" -o APT::Sandbox::User=root)
if ! "${APT[@]}" update >&2 || ! (cd "$WORK/src" && "${APT[@]}" source --download-only "benchmark=$LIB_VERSION" >&2); then
  echo "bench-lib: Google Benchmark's source is out of reach; the installed (debug) library is used" >&2
  exit 0
fi
orig=$(ls "$WORK"/src/benchmark_*.orig.tar.* 2>/dev/null | head -1)
[ -n "$orig" ] || exit 0
tar -xf "$orig" -C "$WORK/src" || exit 0
srcdir=$(find "$WORK/src" -mindepth 1 -maxdepth 1 -type d -name 'benchmark-*' | head -1)
[ -n "$srcdir" ] || exit 0
if cmake -S "$srcdir" -B "$WORK/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$PREFIX" \
  -DCMAKE_INSTALL_LIBDIR=lib -DBENCHMARK_ENABLE_TESTING=OFF -DBENCHMARK_ENABLE_GTEST_TESTS=OFF \
  -DBENCHMARK_ENABLE_WERROR=OFF -DBENCHMARK_ENABLE_INSTALL=ON -DBUILD_SHARED_LIBS=OFF >&2 &&
  cmake --build "$WORK/build" >&2 && cmake --install "$WORK/build" >&2; then
  echo "$LIB_VERSION" >"$STAMP"
  echo "$CONFIG_DIR"
else
  echo "bench-lib: building Google Benchmark failed; the installed (debug) library is used" >&2
fi
