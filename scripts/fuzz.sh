#!/usr/bin/env bash
# Builds the fuzz build (clang, every library with coverage and sanitizers) and runs each of its
# libFuzzer targets for SECONDS: scripts/fuzz.sh SECONDS [BUILD_DIR]
# (BUILD_DIR also from MIVO_FUZZ_BUILD; default build/fuzz).
#
# Each target keeps its corpus in BUILD_DIR/corpus/NAME, seeded from fuzz/NAME/corpus/ (the
# kept regression inputs, replayed first on every run); a finding is written to
# BUILD_DIR/findings/NAME/. Prints per target its executions, final coverage and findings;
# fails when any target found something.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:?usage: scripts/fuzz.sh SECONDS [BUILD_DIR]}
# Absolute paths: a target may work in a folder of its own.
build=$(realpath -m "${2:-${MIVO_FUZZ_BUILD:-build/fuzz}}")

launcher=()
command -v ccache >/dev/null &&
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DMIVO_FUZZ=ON -DMIVO_BENCH=OFF \
  "${launcher[@]}" >/dev/null
cmake --build "$build" -j "${MIVO_JOBS:-2}" --target mivo_fuzz

# Leaks count as findings too.
export ASAN_OPTIONS=abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
failed=0
for target in "$build"/fuzz/fuzz_*; do
  name=$(basename "$target")
  name=${name#fuzz_}
  corpus=$build/corpus/$name
  findings=$build/findings/$name
  log=$build/fuzz-logs/$name.log
  mkdir -p "$corpus" "$findings" "$(dirname "$log")"
  seeds=()
  [ -d "fuzz/$name/corpus" ] && seeds=("$PWD/fuzz/$name/corpus")
  status=0
  # In the background and waited for, so that the shell reports no signal of its own.
  "$target" -max_total_time="$seconds" -max_len=4096 -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$findings/" "$corpus" "${seeds[@]}" >"$log" 2>&1 &
  wait $! || status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: //p' "$log" | tail -n 1)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1 || true)
  found=$(sed -n 's/.*Test unit written to \(.*\)/\1 /p' "$log" | tr -d '\n')
  if [ "$status" -ne 0 ]; then
    failed=1
    echo "$name: ${runs:-?} executions, ${cov:-cov: ?}, FINDING (exit $status) ${found}see $log"
    grep -m 3 -E '^(==[0-9]+==ERROR|SUMMARY|.*runtime error)' "$log" || true
  else
    echo "$name: ${runs:-?} executions, ${cov:-cov: ?}, no finding"
  fi
done
exit "$failed"
