#!/usr/bin/env bash
# The fuzz targets of the readers of outside input (tests/fuzz), built with clang, libFuzzer,
# AddressSanitizer and UndefinedBehaviorSanitizer into a build directory of their own.
#
#   scripts/fuzz.sh TARGET SECONDS   fuzz one target for that many seconds
#   scripts/fuzz.sh all SECONDS      each target in turn, that many seconds each
#   scripts/fuzz.sh replay           every file of tests/fuzz/corpus once (seconds; CI does this)
#   scripts/fuzz.sh list             the targets
#
# Fuzzing starts from tests/fuzz/corpus/<target> and keeps what it finds in
# $FUZZ_BUILD_DIR/corpus/<target> (not in the repository); a crash, a hang or a leak is written
# to $FUZZ_BUILD_DIR/findings/ and makes the script exit non-zero. Add a fixed finding to
# tests/fuzz/corpus/<target> so that the replay keeps it fixed.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT="$PWD"
FUZZ_BUILD_DIR=${FUZZ_BUILD_DIR:-build-fuzz}
CORPUS="$ROOT/tests/fuzz/corpus"

usage() { sed -n '5,9s/^# \{0,1\}//p' "$0" >&2; exit 2; }
[ $# -ge 1 ] || usage
mode=$1
case "$mode" in
  replay|list) ;;
  *) [ $# -eq 2 ] && [[ "$2" =~ ^[0-9]+$ ]] || usage ;;
esac

bash scripts/setup.sh
export CCACHE_BASEDIR="$ROOT" CCACHE_NOHASHDIR=1
if [ ! -f "$FUZZ_BUILD_DIR/build.ninja" ]; then
  CXX=clang++ cmake -S tests/fuzz -B "$FUZZ_BUILD_DIR" -G Ninja >/dev/null
fi
cmake --build "$FUZZ_BUILD_DIR"

targets=()
for src in tests/fuzz/fuzz_*.cpp; do
  name=$(basename "$src" .cpp)
  targets+=("${name#fuzz_}")
done
if [ "$mode" = list ]; then
  printf '%s\n' "${targets[@]}"
  exit 0
fi

# A failed check ends the input at once; leaks count as findings.
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export QT_QPA_PLATFORM=offscreen

if [ "$mode" = replay ]; then
  failed=0
  for t in "${targets[@]}"; do
    files=("$CORPUS/$t"/*)
    if [ ! -e "${files[0]}" ]; then
      echo "replay $t: no corpus in tests/fuzz/corpus/$t" >&2
      failed=1
      continue
    fi
    if "$FUZZ_BUILD_DIR/$t" -timeout=10 -rss_limit_mb=2048 "${files[@]}" >"$FUZZ_BUILD_DIR/replay-$t.log" 2>&1; then
      echo "replay $t: ${#files[@]} files, no finding"
    else
      echo "replay $t: FAILED (log follows)" >&2
      tail -n 60 "$FUZZ_BUILD_DIR/replay-$t.log" >&2
      failed=1
    fi
  done
  exit $failed
fi

seconds=$2
if [ "$mode" = all ]; then
  run=("${targets[@]}")
elif [ -x "$FUZZ_BUILD_DIR/$mode" ]; then
  run=("$mode")
else
  echo "no fuzz target '$mode' (scripts/fuzz.sh list)" >&2
  exit 2
fi

mkdir -p "$FUZZ_BUILD_DIR/findings"
failed=0
for t in "${run[@]}"; do
  work="$FUZZ_BUILD_DIR/corpus/$t"
  mkdir -p "$work"
  echo "fuzz $t for ${seconds}s"
  rc=0
  "$FUZZ_BUILD_DIR/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=16384 \
    -print_final_stats=1 -artifact_prefix="$FUZZ_BUILD_DIR/findings/$t-" \
    "$work" "$CORPUS/$t" >"$FUZZ_BUILD_DIR/fuzz-$t.log" 2>&1 || rc=$?
  grep -E '^(#[0-9]+[[:space:]]+(INITED|DONE)|stat::(number_of_executed_units|average_exec_per_sec|new_units_added)|==[0-9]+==ERROR|SUMMARY)' \
    "$FUZZ_BUILD_DIR/fuzz-$t.log" || true
  echo "corpus $t: $(ls "$work" | wc -l) files found, $(ls "$CORPUS/$t" | wc -l) seeds"
  if [ $rc -ne 0 ]; then
    echo "fuzz $t: FINDING (exit $rc; see $FUZZ_BUILD_DIR/fuzz-$t.log and $FUZZ_BUILD_DIR/findings/)" >&2
    failed=1
  fi
done
exit $failed
