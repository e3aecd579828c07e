#!/usr/bin/env bash
# check_packages.sh BUILD_DIR SOURCE_DIR
# Builds both ZIPs, checks their file lists, then unpacks the simulator kit
# into an empty folder and plays the demo there under a fresh Wine prefix,
# with nothing but the kit.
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

want_kit=$( { echo KIT.txt; echo hostsim.exe
  for l in simworld cadhost cadtools vaultcli vaultgen vaultwin vlkapi; do echo "$l.dll"; done
  for p in $plugins; do echo "$p.dll"; echo "$p.rsc"; done
  echo demo/vault.json; echo demo/demo.session
  (cd "$source/examples/demo" && find files -type f | sed 's|^|demo/|'); } | sort)
got_kit=$(list "$kit")
if [ "$got_kit" != "$want_kit" ]; then
  echo "simulator kit ZIP holds:"; echo "$got_kit"; echo "wanted:"; echo "$want_kit"; exit 1
fi

mkdir "$work/kit"
(cd "$work/kit" && cmake -E tar xf "$work/packages/$kit")
export WINEPREFIX=$work/prefix WINEARCH=win32 WINEDLLOVERRIDES="mscoree,mshtml=" WINEDEBUG=-all,err+module
wineboot -i >/dev/null 2>&1
(cd "$work/kit" && wine hostsim.exe --check "$source/examples/demo/demo.expected" 'demo\demo.session')
echo "both ZIPs hold what they should; the kit plays the demo in a fresh prefix"
