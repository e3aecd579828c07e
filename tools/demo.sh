#!/usr/bin/env bash
# Sets everything up, builds the native preset and plays the demo session on
# the demo vault that hostsim carries inside it. Each step prints one line;
# the output of the set-up, configure and build steps is shown only when the
# step fails, and then the script ends with that step's status.
set -euo pipefail
cd "$(dirname "$0")/.."

log=$(mktemp)
trap 'rm -f "$log"' EXIT
step() {  # step LABEL COMMAND...
  printf 'demo: %s ... ' "$1"
  shift
  if "$@" >"$log" 2>&1; then
    echo ok
  else
    local status=$?
    echo "FAILED (exit $status); its output:"
    cat "$log"
    exit "$status"
  fi
}

step packages tools/setup.sh
step "configure native" cmake --preset native
step "build native" cmake --build --preset native
root=$(mktemp -d)
echo "demo: play examples/demo/demo.session"
build/native/bin/hostsim --root "$root" examples/demo/demo.session
echo "(local files of the demo are in $root)"
