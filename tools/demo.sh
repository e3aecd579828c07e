#!/usr/bin/env bash
# Sets everything up, builds the native preset and plays the demo session on
# the demo vault that hostsim carries inside it.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh
cmake --preset native >/dev/null
cmake --build --preset native >/dev/null
root=$(mktemp -d)
build/native/bin/hostsim --root "$root" examples/demo/demo.session
echo "(local files of the demo are in $root)"
