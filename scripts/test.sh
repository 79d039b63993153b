#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite.
#
# SANITIZE=1: builds the unit and service tests (and the core they test) with AddressSanitizer
# and UndefinedBehaviorSanitizer into build-asan/ and runs those instead.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT="$PWD"
if [ "${SANITIZE:-0}" = 1 ]; then
  BUILD_DIR=${BUILD_DIR:-build-asan}
  export BUILD_DIR
  bash scripts/setup.sh
  if [ ! -f "$BUILD_DIR/build.ninja" ]; then
    flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
    cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
      -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
  fi
  targets=()
  for src in tests/unit/tst_*.cpp tests/services/tst_*.cpp; do
    targets+=(--target "$(basename "$src" .cpp)")
  done
  bash scripts/build.sh "${targets[@]}"
  # Qt's own allocations that live as long as the process are not findings.
  export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
  export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
  set -- -L 'unit|services' "$@"
else
  BUILD_DIR=${BUILD_DIR:-build}
  export BUILD_DIR
  bash scripts/build.sh
fi

# Tests never touch the user's own configuration, data or cache.
SANDBOX=$(mktemp -d)
export XDG_RUNTIME_DIR="$SANDBOX/run" XDG_CONFIG_HOME="$SANDBOX/config" XDG_DATA_HOME="$SANDBOX/data" XDG_CACHE_HOME="$SANDBOX/cache"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

# Everything the tests need is installed and started here: a test that misses a prerequisite
# fails with the reason instead of skipping.
export CORVEL_REQUIRE_ALL=1

source scripts/xvfb.sh
corvel_start_xvfb

cd "$ROOT/$BUILD_DIR"
ctest --output-on-failure -j2 "$@"

# The whole suite (no ctest arguments) ends with every fuzz corpus file replayed once under
# AddressSanitizer and UndefinedBehaviorSanitizer, so that a fixed crash stays fixed.
if [ $# -eq 0 ] && [ "${SANITIZE:-0}" != 1 ]; then
  cd "$ROOT"
  bash scripts/fuzz.sh replay
fi
