#!/usr/bin/env bash
# check_packages.sh BUILD_DIR SOURCE_DIR
# Builds both ZIPs and checks their file lists, that every text file in them
# has CRLF line ends and otherwise the bytes of its source, then unpacks the
# simulator kit into an empty folder and runs, under a fresh Wine prefix and
# with nothing but the kit, every command KIT.txt shows (one of them the
# demo's --check) and the demo on the kit's copy of the demo vault.
set -euo pipefail
build=$1 source=$2
work=$(mktemp -d)
trap 'WINEPREFIX=$work/prefix wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
(cd "$build" && cpack -B "$work/packages" >/dev/null)

list() { (cd "$work/packages" && cmake -E tar tf "$1" | grep -v '/$' | sort); }
deploy=$(ls "$work/packages" | grep '^vaultbridge-propstamp-.*\.zip$')
kit=$(ls "$work/packages" | grep '^hostsim-kit-.*\.zip$')

plugins="vaultbridge"
[ -f "$build/bin/propstamp.dll" ] && plugins="$plugins propstamp"
want_deploy=$( { echo INSTALL.txt; for p in $plugins; do echo "$p.dll"; echo "$p.rsc"; done; } | sort)
got_deploy=$(list "$deploy")
if [ "$got_deploy" != "$want_deploy" ]; then
  echo "deployment ZIP holds:"; echo "$got_deploy"; echo "wanted:"; echo "$want_deploy"; exit 1
fi

want_kit=$( { echo KIT.txt; echo hostsim.txt; echo hostsim.exe
  for l in simworld cadhost cadtools vaultcli vaultgen vaultwin vlkapi; do echo "$l.dll"; done
  for p in $plugins; do echo "$p.dll"; echo "$p.rsc"; done
  echo demo/vault.json; echo demo/demo.session; echo demo/demo.expected
  (cd "$source/examples/demo" && find files -type f | sed 's|^|demo/|'); } | sort)
got_kit=$(list "$kit")
if [ "$got_kit" != "$want_kit" ]; then
  echo "simulator kit ZIP holds:"; echo "$got_kit"; echo "wanted:"; echo "$want_kit"; exit 1
fi

mkdir "$work/deploy" "$work/kit"
(cd "$work/deploy" && cmake -E tar xf "$work/packages/$deploy")
(cd "$work/kit" && cmake -E tar xf "$work/packages/$kit")

# Each file of a ZIP that comes from the source tree, against its source. A
# text: every line ends in CRLF, the last one too, and without the CRs it is
# its source byte for byte (a stale copy fails here). The demo vault's stored
# files: byte for byte as they are.
status=0
texts() {
  echo "deploy/INSTALL.txt packaging/INSTALL.txt"
  echo "kit/KIT.txt packaging/KIT.txt"
  echo "kit/hostsim.txt docs/hostsim.md"
  for p in $plugins; do echo "deploy/$p.rsc $p/$p.rsc"; echo "kit/$p.rsc $p/$p.rsc"; done
  for f in vault.json demo.session demo.expected; do echo "kit/demo/$f examples/demo/$f"; done
  (cd "$source/examples/demo" && find files -type f | sed 's|.*|kit/demo/& examples/demo/&|')
}
while read -r packed original; do
  if [[ $packed == kit/demo/files/* ]]; then
    cmp -s "$work/$packed" "$source/$original" || { echo "$packed: not the bytes of $original"; status=1; }
    continue
  fi
  if grep -q $'[^\r]$\|^$' "$work/$packed" || [ "$(tail -c 2 "$work/$packed" | od -An -tx1 | tr -d ' ')" != 0d0a ]; then
    echo "$packed: a line does not end in CRLF"; status=1
  fi
  tr -d '\r' <"$work/$packed" | cmp -s - "$source/$original" || { echo "$packed: not the text of $original"; status=1; }
done < <(texts)
[ $status -eq 0 ] || exit 1

# KIT.txt's commands, as a reader types them in the kit's folder.
mapfile -t commands < <(tr -d '\r' <"$work/kit/KIT.txt" | sed -n 's/^  \(hostsim\.exe .*\)$/\1/p')
printf '%s\n' "${commands[@]}" | grep -qx 'hostsim\.exe --check demo\\demo\.expected demo\\demo\.session' ||
  { echo "KIT.txt shows no hostsim.exe --check demo\\demo.expected demo\\demo.session"; exit 1; }

export WINEPREFIX=$work/prefix WINEARCH=win32 WINEDLLOVERRIDES="mscoree,mshtml=" WINEDEBUG=-all,err+module
wineboot -i >/dev/null 2>&1
run() {  # run WORDS...: hostsim.exe in the kit's folder; its output only when it fails
  local out
  if ! out=$(cd "$work/kit" && wine "$@" 2>&1); then
    echo "in the kit: $* failed:"; echo "$out"; exit 1
  fi
}
for command in "${commands[@]}"; do
  read -ra words <<<"$command"
  run "${words[@]}"
done
# The kit's copy of the demo vault is the vault hostsim carries.
run hostsim.exe --vault demo --check 'demo\demo.expected' 'demo\demo.session'
echo "both ZIPs hold what they should, their texts with CRLF ends; in a fresh prefix the kit runs KIT.txt's ${#commands[@]} commands and plays the demo on its copy of the vault"
