#!/usr/bin/env bash
# Builds the fuzz preset and runs every fuzz target for FUZZ_SECONDS (120 by
# default), seeded from the golden sessions, the demo session and the demo
# vault. A crash, a sanitizer report or a leak fails the run, and the input
# that did it is printed.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-120}
jobs=$(nproc)
[ "$jobs" -gt 16 ] && jobs=16
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
bin=build/fuzz/bin
work=build/fuzz/run
rm -rf "$work"
mkdir -p "$work"

seed() {  # seed TARGET: the seed corpus of one target
  local dir=$work/$1/seed
  mkdir -p "$dir"
  case $1 in
    fuzz_vault_json) cp examples/demo/vault.json "$dir/demo.json" ;;
    fuzz_dispatch)
      for s in examples/demo/demo.session tests/golden/*.session; do
        if [ -f "$s" ]; then grep -v '^#' "$s" | sed 's/^load vaultbridge //' > "$dir/$(basename "$s")"; fi
      done ;;
    *)
      for s in examples/demo/demo.session tests/golden/*.session; do
        if [ -f "$s" ]; then cp "$s" "$dir/"; fi
      done ;;
  esac
}

status=0
export ASAN_OPTIONS=malloc_context_size=2:detect_leaks=1
for target in $(ls "$bin" | grep '^fuzz_'); do
  seed "$target"
  mkdir -p "$work/$target/corpus" "$work/$target/artifacts"
  log=$work/$target/log.txt
  echo "== $target: $seconds s on $jobs workers"
  if ! "$bin/$target" -fork="$jobs" -max_total_time="$seconds" -dict=fuzz/vaultbridge.dict \
       -artifact_prefix="$work/$target/artifacts/" -print_final_stats=1 \
       "$work/$target/corpus" "$work/$target/seed" > "$log" 2>&1; then
    status=1
  fi
  grep -E '^#[0-9]+' "$log" | tail -n 1 || true
  for a in "$work/$target"/artifacts/*; do
    [ -e "$a" ] || continue
    status=1
    echo "$target: finding $a"
    grep -E 'ERROR|SUMMARY|runtime error' "$log" | head -n 5 || true
    echo "input (base64):"
    base64 -w 0 "$a"; echo
  done
done
exit $status
