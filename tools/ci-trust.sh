#!/bin/bash
# The checks beyond `make test`: the whole suite under AddressSanitizer and
# UndefinedBehaviorSanitizer, every fuzz target for a bounded time on its
# seed corpus, and a soak of the real server. Each stage fails the run on any
# failure, crash, leak or undefined behaviour.
#
#   tools/ci-trust.sh sanitize | fuzz [seconds] | soak [seconds] | all
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
JOBS=${JOBS:-$(nproc)}
FUZZ_TARGETS="fuzz_tag_attr fuzz_form_decode fuzz_bm_load fuzz_handle_tag fuzz_run_operation fuzz_bookmark_file"
# A server that the tests expect to exit with status 1 must not pass by
# dying of a sanitizer report, so the reports exit with statuses of their own.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:exitcode=86}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1:exitcode=87}

sanitize() {
  local dir=build-sanitize
  cmake -S . -B $dir -G Ninja -DSHELFD_SANITIZE=address,undefined -DSHELFD_BENCH=OFF >/dev/null
  cmake --build $dir -j "$JOBS"
  ctest --test-dir $dir --output-on-failure -j "$JOBS"
}

fuzz() {
  local seconds=${1:-60} dir=build-fuzz
  sh tools/install-deps.sh
  CXX=clang++ cmake -S . -B $dir -G Ninja -DSHELFD_FUZZ=ON -DSHELFD_BENCH=OFF \
    -DSHELFD_SANITIZE=address,undefined,fuzzer-no-link >/dev/null
  # shellcheck disable=SC2086
  cmake --build $dir -j "$JOBS" --target $FUZZ_TARGETS
  local work
  work=$(mktemp -d /tmp/shelfd-fuzz-run-XXXXXX)
  # The targets run side by side, each on a copy of its seed corpus, so the
  # repository's corpus stays as committed.
  local pids=()
  for t in $FUZZ_TARGETS; do
    mkdir -p "$work/$t/corpus" "$work/$t/crashes"
    cp tests/fuzz/corpus/$t/* "$work/$t/corpus/"
    (cd "$work/$t" && "$ROOT/$dir/tests/fuzz/$t" -max_total_time="$seconds" -rss_limit_mb=2048 \
      -max_len=16384 -timeout=10 -print_final_stats=1 -artifact_prefix="$work/$t/crashes/" \
      corpus >"$work/$t/log" 2>&1) &
    pids+=($!)
  done
  local failed=0 i=0
  for t in $FUZZ_TARGETS; do
    if ! wait "${pids[$i]}"; then
      failed=1
      echo "fuzz: $t FAILED" >&2
      tail -n 60 "$work/$t/log" >&2
      ls -l "$work/$t/crashes" >&2
    fi
    i=$((i + 1))
  done
  echo "fuzz executions in ${seconds}s per target:"
  for t in $FUZZ_TARGETS; do
    printf '  %-20s %s\n' "$t" "$(sed -n 's/^stat::number_of_executed_units: //p' "$work/$t/log")"
  done
  [ $failed -eq 0 ] && rm -rf "$work"
  return $failed
}

soak() {
  local seconds=${1:-60} dir=${SOAK_BUILD:-build}
  cmake -S . -B $dir -G Ninja >/dev/null
  cmake --build $dir -j "$JOBS" --target shelfd shelfd_soak
  "$dir/tests/soak/shelfd_soak" --seconds "$seconds"
}

case "${1:-all}" in
  sanitize) sanitize ;;
  fuzz) fuzz "${2:-60}" ;;
  soak) soak "${2:-60}" ;;
  all)
    sanitize
    fuzz 60
    soak 60
    ;;
  *)
    echo "usage: $0 sanitize | fuzz [seconds] | soak [seconds] | all" >&2
    exit 2
    ;;
esac
