#!/usr/bin/env bash
# Sets everything up, builds the native preset and plays the demo session on
# the demo vault that hostsim carries inside it, on a temporary root that it
# removes afterwards (KEEP_ROOT=1 keeps it). Each step prints one line;
# the output of the set-up, configure and build steps is shown only when the
# step fails, and then the script ends with that step's status.
set -euo pipefail
cd "$(dirname "$0")/.."

prefix=demo
. tools/step.sh

step packages tools/setup.sh
step "configure native" cmake --preset native
step "build native" cmake --build --preset native
# The demo's local files go to a temporary root, removed at the end unless
# KEEP_ROOT=1 asks to keep it.
root=$(mktemp -d)
if [ "${KEEP_ROOT:-}" = 1 ]; then
  trap 'rm -f "$step_log"; echo "demo: its local files are kept in $root"' EXIT
else
  trap 'rm -f "$step_log"; rm -rf "$root"; echo "demo: its local files were in $root, now removed (KEEP_ROOT=1 keeps them)"' EXIT
fi
echo "demo: play examples/demo/demo.session"
build/native/bin/hostsim --root "$root" examples/demo/demo.session
