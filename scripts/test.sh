#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT="$PWD"
BUILD_DIR=${BUILD_DIR:-build}
export BUILD_DIR
bash scripts/build.sh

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
