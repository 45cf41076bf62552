#!/usr/bin/env bash
# Runs every test of a build folder through ctest. Tests get a private runtime
# folder and the offscreen Qt platform; ctest's summary is the last output.
set -euo pipefail
BUILD_DIR=${1:-build}
JOBS=${2:-$(nproc)}

export QT_QPA_PLATFORM=offscreen
RUNTIME_DIR=$(mktemp -d)
trap 'rm -rf "$RUNTIME_DIR"' EXIT
export XDG_RUNTIME_DIR="$RUNTIME_DIR"
# Sanitizer builds: report and fail, but let leaks from Qt's own globals pass.
# Qt WebEngine's own library fails the sized-delete check; the processes
# hosting it (the viewer's tests and executable) turn that one check off
# themselves, so every other process keeps it.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# Qt starts child processes with a vfork-style clone whose child runs in our
# address space; this compiler's ThreadSanitizer takes that child's start for
# a fork of a multi-threaded process and would refuse every later thread of
# the parent (die_after_fork). The test programs route such clones around the
# sanitizer (tests/support/TestMain.cpp); the program's own executables,
# which some tests start, do not. Races are still reported. Libraries built
# without the sanitizer (Qt, the web engine's threads, libstdc++'s own string
# copies inside them) are not checked at their calls into the C library
# (ignore_noninstrumented_modules); every access of our own code still is.
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:die_after_fork=0:ignore_noninstrumented_modules=1:second_deadlock_stack=1:history_size=7:suppressions=$(pwd)/scripts/tsan.supp}

cd "$BUILD_DIR"
ctest --output-on-failure -j "$JOBS" --timeout 300
