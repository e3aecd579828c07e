#!/usr/bin/env bash
# Sets everything up, then builds and tests every preset: native, asan, and
# win32 (the real 32-bit DLLs, tested under Wine).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh
for preset in native asan win32; do
  echo "== $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  ctest --preset "$preset"
done
