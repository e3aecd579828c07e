#!/usr/bin/env bash
# Sets everything up, then builds and tests every preset: native, asan, and
# win32 (the real 32-bit DLLs, tested under Wine). Each step prints one line
# (a test step with ctest's count); its output is shown only when it fails,
# and then the script ends with that step's status.
set -euo pipefail
cd "$(dirname "$0")/.."

log=$(mktemp)
trap 'rm -f "$log"' EXIT
step() {  # step LABEL COMMAND...
  printf 'test-all: %s ... ' "$1"
  shift
  if "$@" >"$log" 2>&1; then
    local summary
    summary=$(grep -m1 -E '^[0-9]+% tests passed' "$log" || true)
    echo "ok${summary:+ ($summary)}"
  else
    local status=$?
    echo "FAILED (exit $status); its output:"
    cat "$log"
    exit "$status"
  fi
}

step packages tools/setup.sh
for preset in native asan win32; do
  step "$preset: configure" cmake --preset "$preset"
  step "$preset: build" cmake --build --preset "$preset"
  step "$preset: test" ctest --preset "$preset"
done
