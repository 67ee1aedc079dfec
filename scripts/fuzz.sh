#!/usr/bin/env bash
# Runs every libFuzzer target of a build for a short time: scripts/fuzz.sh BUILD_DIR SECONDS
set -euo pipefail
build=${1:-build/asan}
seconds=${2:-30}
shopt -s nullglob
for target in "$build"/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  corpus=$(mktemp -d)
  echo "fuzzing $(basename "$target") for ${seconds}s"
  "$target" -max_total_time="$seconds" -max_len=4096 "$corpus" 2>&1 | tail -n 3
  rm -rf "$corpus"
done
