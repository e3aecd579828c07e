#!/usr/bin/env bash
# check_reproducible.sh SOURCE_DIR BUILD_DIR TOOLCHAIN_FILE BUILD_TYPE PACKAGES_DIR
# Builds every DLL and hostsim.exe a second time, in a folder of another name
# and length, without the tests, and compares each with the build's own
# byte for byte: no time stamp, build path or other trace of where and when
# a binary was made may be in it. Then makes the packages from that second
# build and compares them with the first build's, in PACKAGES_DIR.
set -euo pipefail
source=$(realpath "$1") build=$(realpath "$2") toolchain=$3 type=$4 packages=$(realpath "$5")
work=$(mktemp -d /tmp/vb-second-build.XXXXXXXX)
trap 'rm -rf "$work"' EXIT
second=$work/elsewhere/build
cmake -S "$source" -B "$second" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE="$type" \
  -DVB_TESTS=OFF >"$work/log" 2>&1 || { cat "$work/log"; exit 1; }
# Without the tests, everything built is shipped: the plug-ins, the stand-in's
# libraries, hostsim.
cmake --build "$second" --parallel 4 >>"$work/log" 2>&1 ||
  { cat "$work/log"; exit 1; }
status=0 compared=0
for f in "$second"/bin/*.dll "$second"/bin/*.exe; do
  name=$(basename "$f")
  if ! cmp -s "$f" "$build/bin/$name"; then
    echo "$name: the second build differs ($(cmp -l "$f" "$build/bin/$name" 2>/dev/null | wc -l) bytes)"; status=1
  fi
  compared=$((compared + 1))
done
[ -f "$second/bin/vaultbridge.dll" ] || { echo "the second build made no vaultbridge.dll"; exit 1; }
[ $status -eq 0 ] || exit 1
(cd "$second" && cpack -B "$work/staging" -D CPACK_VB_PACKAGES_DIR="$work/packages" >/dev/null) ||
  { echo "the second build makes no packages"; exit 1; }
for f in $(cut -d' ' -f3 "$packages/SHA256SUMS") SHA256SUMS; do
  cmp -s "$work/packages/$f" "$packages/$f" || { echo "$f: the second build's differs"; status=1; }
done
[ $status -eq 0 ] && echo "$compared binaries built again elsewhere, and the packages made from them: each the same bytes"
exit $status
