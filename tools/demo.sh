#!/usr/bin/env bash
# Sets everything up, builds the native preset and plays the demo session on
# the demo vault that hostsim carries inside it. Each step prints one line;
# the output of the set-up, configure and build steps is shown only when the
# step fails, and then the script ends with that step's status.
set -euo pipefail
cd "$(dirname "$0")/.."

prefix=demo
. tools/step.sh

step packages tools/setup.sh
step "configure native" cmake --preset native
step "build native" cmake --build --preset native
root=$(mktemp -d)
echo "demo: play examples/demo/demo.session"
build/native/bin/hostsim --root "$root" examples/demo/demo.session
echo "(local files of the demo are in $root)"
