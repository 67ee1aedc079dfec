#!/usr/bin/env bash
# Builds the fuzz build (clang, every library with coverage and sanitizers) and runs each of its
# libFuzzer targets for SECONDS: scripts/fuzz.sh SECONDS [BUILD_DIR]
# (BUILD_DIR also from MIVO_FUZZ_BUILD; default build/fuzz). The targets run side by side,
# MIVO_JOBS of them at a time (default: one per core), each for the whole SECONDS.
#
# Each target keeps its corpus in BUILD_DIR/corpus/NAME, seeded from fuzz/NAME/corpus/ (the
# kept regression inputs, replayed first on every run); a finding is written to
# BUILD_DIR/findings/NAME/. Prints per target, as it ends, its executions, final coverage and
# findings; fails when any target found something.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:?usage: scripts/fuzz.sh SECONDS [BUILD_DIR]}
# Absolute paths: a target may work in a folder of its own.
build=$(realpath -m "${2:-${MIVO_FUZZ_BUILD:-build/fuzz}}")
jobs=${MIVO_JOBS:-$(nproc)}

launcher=()
command -v ccache >/dev/null &&
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DMIVO_FUZZ=ON -DMIVO_BENCH=OFF \
  "${launcher[@]}" >/dev/null
cmake --build "$build" -j "$jobs" --target mivo_fuzz

# Leaks count as findings too.
export ASAN_OPTIONS=abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
logs=$build/fuzz-logs
rm -rf "$logs"
mkdir -p "$logs"

# Runs the target $1 and prints its report in one piece, so that the reports of targets ending
# together do not interleave; a finding leaves NAME.failed beside its log.
fuzz_target() {
  local target=$1 name corpus findings log seeds=() status=0 runs cov found report errors
  name=$(basename "$target")
  name=${name#fuzz_}
  corpus=$build/corpus/$name
  findings=$build/findings/$name
  log=$logs/$name.log
  mkdir -p "$corpus" "$findings"
  [ -d "fuzz/$name/corpus" ] && seeds=("$PWD/fuzz/$name/corpus")
  # In the background and waited for quietly, so that the shell reports no signal of its own.
  "$target" -max_total_time="$seconds" -max_len=4096 -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$findings/" "$corpus" "${seeds[@]}" >"$log" 2>&1 &
  wait $! 2>/dev/null || status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: //p' "$log" | tail -n 1)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1 || true)
  found=$(sed -n 's/.*Test unit written to \(.*\)/\1 /p' "$log" | tr -d '\n')
  if [ "$status" -ne 0 ]; then
    : >"$logs/$name.failed"
    report="$name: ${runs:-?} executions, ${cov:-cov: ?}, FINDING (exit $status) ${found}see $log"
    errors=$(grep -m 3 -E '^(==[0-9]+==ERROR|SUMMARY|.*runtime error)' "$log" || true)
    [ -z "$errors" ] || report+=$'\n'$(printf '%s\n' "$errors" | sed 's/^/  /')
  else
    report="$name: ${runs:-?} executions, ${cov:-cov: ?}, no finding"
  fi
  printf '%s\n' "$report"
}

for target in "$build"/fuzz/fuzz_*; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  fuzz_target "$target" &
done
wait
if compgen -G "$logs/*.failed" >/dev/null; then exit 1; fi
