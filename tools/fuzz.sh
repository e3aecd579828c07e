#!/usr/bin/env bash
# Builds the fuzz preset and runs every fuzz target for FUZZ_SECONDS (150 by
# default: on a machine of fifteen cores the slowest target, fuzz_publish,
# runs well over a million inputs in that time), seeded from the golden
# sessions, the demo session and the demo vault. A crash, a sanitizer report
# or a leak fails the run, and the input that did it is printed. FUZZ_JOBS
# sets the number of workers (one a core by default, at most 16).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
seconds=${FUZZ_SECONDS:-150}
jobs=${FUZZ_JOBS:-$(nproc)}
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
    fuzz_vault_folder)
      printf 'adddgn 12 C:\\Work\\plan.dgn\nsave\nplant link-out 5\nadddgn 12 C:\\Work\\plan.dgn\nsave\nload\n' > "$dir/replace"
      printf 'getdgn plan.dgn C:\\Out\nplant link-out 1\nsave\nremove 1\nsave\nplant file 11\nsave\n' > "$dir/links" ;;
    fuzz_suite)  # flags, then entries: a kind, a name, \1, the content, \2 (fuzz/suite.cpp)
      printf '\001\000a\001load vaultbridge getinput\n\002\002a\001> x\n\002\011a\001a\002\023a\001\002\034a\001l' > "$dir/one"
      printf '\000\000..\001vba run M\n\002\001b\001--vault ..\n\002' > "$dir/two" ;;
    fuzz_replay)  # recordings of the golden sessions, of both plug-ins
      for s in tests/golden/*.session; do
        if [ -f "$s" ]; then
          n=$(basename "$s" .session)
          args=$(grep -o -- '--codepage [0-9]*' "tests/golden/$n.args" 2>/dev/null || true)
          (cd tests/golden && "$root/$bin/hostsim" $args --root "$root/$work/seed-root" --record "$root/$dir/$n" "$n.session" >/dev/null) || true
        fi
      done
      cp tests/golden/*.rec.jsonl "$dir/"
      # Findings of earlier runs, kept so that each stays mended.
      cp fuzz/seeds/replay/*.rec.jsonl "$dir/" ;;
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
# A leak that glibc's thread attributes leave when the sanitizer's leak check
# meets a thread of libFuzzer's own being set up: not ours, and it would stop
# the run.
echo "leak:__pthread_attr_extension" > "$work/lsan.supp"
export LSAN_OPTIONS=suppressions=$root/$work/lsan.supp
# A quarantine of 64 MB, not 256: fifteen workers of 400 MB each wait on memory.
export ASAN_OPTIONS=malloc_context_size=2:detect_leaks=1:quarantine_size_mb=64
for target in $(ls "$bin" | grep '^fuzz_'); do
  seed "$target"
  dir=$work/$target
  mkdir -p "$dir/corpus" "$dir/artifacts" "$dir/logs"
  echo "== $target: $seconds s on $jobs workers"
  # Independent workers that share one corpus folder, each for the whole
  # time: none restarts, so none pays again for its start and its corpus.
  # Each writes its own log (fuzz-N.log in the folder it runs in).
  if ! (cd "$dir/logs" && "$root/$bin/$target" -jobs="$jobs" -workers="$jobs" -max_total_time="$seconds" \
       -dict="$root/fuzz/vaultbridge.dict" -artifact_prefix="$root/$dir/artifacts/" -print_final_stats=1 \
       "$root/$dir/corpus" "$root/$dir/seed" > "$root/$dir/log.txt" 2>&1); then
    status=1
  fi
  # Executions of all workers together, and the corpus they grew.
  runs=$(cat "$dir"/logs/fuzz-*.log | sed -n 's/^stat::number_of_executed_units: *//p' | awk '{s += $1} END {print s + 0}')
  below=""
  [ "$runs" -lt 1000000 ] && below=" (below the million a run aims at)"
  echo "$target: $runs executions$below, $((runs / (jobs * seconds))) per worker-second," \
    "corpus of $(ls "$dir/corpus" | wc -l) inputs"
  for a in "$dir"/artifacts/*; do
    [ -e "$a" ] || continue
    status=1
    echo "$target: finding $a"
    cat "$dir"/logs/fuzz-*.log | grep -E 'ERROR|SUMMARY|runtime error' | head -n 5 || true
    echo "input (base64):"
    base64 -w 0 "$a"; echo
  done
done
exit $status
