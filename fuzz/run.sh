#!/usr/bin/env bash
# Runs one fuzz target for a bounded number of executions, or for FUZZ_SECONDS seconds when that
# is set (RUNS is then ignored):
#   fuzz/run.sh BUILD_DIR TARGET RUNS [extra libFuzzer flags]
# FUZZ_WORKERS=N splits the runs over N processes side by side (each runs the whole time). New inputs go to
# BUILD_DIR/corpus/TARGET (the committed seeds in fuzz/corpus/TARGET are only read); crashes go
# to BUILD_DIR/artifacts/. Prints the executions done, how many a second, and fails if any
# process found a crash.
set -uo pipefail
cd "$(dirname "$0")/.."
build=$1 target=$2 runs=$3
shift 3
workers=${FUZZ_WORKERS:-1}
seconds=${FUZZ_SECONDS:-}
if [ -n "$seconds" ]; then
  bound=(-runs=-1 -max_total_time="$seconds")
else
  bound=(-runs=$(( (runs + workers - 1) / workers )))
fi
mkdir -p "$build/corpus/$target" "$build/artifacts"
export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/.ci/lsan.supp}
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
start=$(date +%s)
pids=()
for w in $(seq 1 "$workers"); do
  "$build/$target" "${bound[@]}" -seed="$w" -print_final_stats=1 \
    -artifact_prefix="$build/artifacts/$target-" "$@" "$build/corpus/$target" "fuzz/corpus/$target" \
    >"$build/$target.$w.log" 2>&1 &
  pids+=($!)
done
status=0
for p in "${pids[@]}"; do wait "$p" || status=1; done
secs=$(( $(date +%s) - start ))
execs=0
for w in $(seq 1 "$workers"); do
  n=$(grep -oE "stat::number_of_executed_units: *[0-9]+" "$build/$target.$w.log" | grep -oE "[0-9]+$" || echo 0)
  execs=$(( execs + n ))
  grep -hE "^(==[0-9]+==ERROR|SUMMARY|artifact_prefix|Test unit written)" "$build/$target.$w.log" || true
done
cov=$(grep -hoE "DONE +cov: [0-9]+ ft: [0-9]+" "$build/$target".*.log | sort -t: -k2 -n | tail -1)
rate=$(( execs / (secs > 0 ? secs : 1) ))
echo "$target: $execs executions in ${secs}s ($rate executions/s) with $workers process(es); ${cov:-no final stats} (logs $build/$target.N.log)"
exit "$status"
