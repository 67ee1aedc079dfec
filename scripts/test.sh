#!/usr/bin/env bash
# Installs every package of the client and the tests (scripts/install-deps.sh test), builds
# everything and runs every test: the optimised g++ build and its tests, then the clang build
# under AddressSanitizer and UndefinedBehaviorSanitizer and its tests, then the fuzz targets
# briefly (MIVO_FUZZ_SECONDS each, side by side) in the fuzz build.
set -euo pipefail
cd "$(dirname "$0")/.."
[ "${MIVO_SKIP_DEPS:-}" = 1 ] || scripts/install-deps.sh test
jobs=$(nproc)
scripts/check-layers.sh

cmake -S . -B build/gcc -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++
cmake --build build/gcc -j "$jobs"
ctest --test-dir build/gcc --output-on-failure -j "$jobs" --timeout 300

cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DMIVO_SANITIZE=ON -DMIVO_FUZZ=OFF -DMIVO_BENCH=OFF
cmake --build build/asan -j "$jobs"
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build/asan --output-on-failure -j "$jobs" --timeout 300

MIVO_JOBS=$jobs scripts/fuzz.sh "${MIVO_FUZZ_SECONDS:-10}" build/fuzz
