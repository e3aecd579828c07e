#!/usr/bin/env bash
# Sets everything up, then builds and tests every preset: native, asan, and
# win32 (the real 32-bit DLLs, tested under Wine). Each step prints one line
# (a test step with ctest's count); its output is shown only when it fails,
# and then the script ends with that step's status.
set -euo pipefail
cd "$(dirname "$0")/.."

prefix=test-all
# As many tests at once as this machine gives the script cores (nproc honours
# taskset); the presets fix no count, since a preset cannot ask the machine.
export CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$(nproc)}
. tools/step.sh

step packages tools/setup.sh
for preset in native asan win32; do
  step "$preset: configure" cmake --preset "$preset"
  step "$preset: build" cmake --build --preset "$preset"
  step "$preset: test" ctest --preset "$preset"
done
