#!/usr/bin/env bash
# check_packages.sh BUILD_DIR SOURCE_DIR PACKAGES_DIR WINE_PREFIX
# Makes the packages into PACKAGES_DIR (kept for the MSI's test), and again
# elsewhere, later, in another time zone and with another umask: both times
# the same bytes, and SHA256SUMS names each package with its sum, and the
# folder holds nothing else (CPack stages elsewhere). Checks
# that each ZIP holds one folder named after it, their file lists, that
# every text file in them has CRLF line ends and otherwise the bytes of its
# source, then unpacks the simulator kit into an empty folder and runs, under
# a fresh Wine prefix and with nothing but the kit, every command KIT.txt
# shows (one of them the demo's --check; another, --version --plugins on a
# folder holding the deploy ZIP's files, must name both plug-ins) and the
# demo on the kit's copy of the demo vault. The kit's guide must hold nothing
# that only the source tree has. The prefix, made afresh, is kept for the
# MSI's test on 32-bit Windows.
set -euo pipefail
build=$1 source=$2 packages=$(realpath -m "$3") prefix=$(realpath -m "$4")
work=$(mktemp -d)
trap 'WINEPREFIX=$prefix wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
rm -rf "$prefix"
rm -rf "$packages"
(cd "$build" && cpack -B "$work/staging" -D CPACK_VB_PACKAGES_DIR="$packages" >/dev/null)
sleep 2  # another second, as a ZIP records it
(cd "$build" && umask 077 && TZ=America/Los_Angeles cpack -B "$work/staging-again" -D CPACK_VB_PACKAGES_DIR="$work/again" >/dev/null)
# The packages' folder holds the packages and SHA256SUMS, and nothing else
# (CPack's staging is elsewhere, in the build as configured too).
made=$(cd "$packages" && ls -A)
configured() { tr -d '\r' <"$build/CPackConfig.cmake" | sed -n "s/^set($1 \"\\(.*\\)\")\$/\\1/p"; }
case "$(configured CPACK_PACKAGE_DIRECTORY)/" in
  "$(configured CPACK_VB_PACKAGES_DIR)/"*) echo "CPack stages in the packages' folder $(configured CPACK_VB_PACKAGES_DIR)"; exit 1 ;;
esac
for f in $made; do
  cmp "$packages/$f" "$work/again/$f" || { echo "$f: another run makes other bytes"; exit 1; }
done
(cd "$packages" && sha256sum --quiet -c SHA256SUMS) || { echo "SHA256SUMS does not match the packages"; exit 1; }
[ "$(cut -d' ' -f3 "$packages/SHA256SUMS" | sort)" = "$(grep -vx SHA256SUMS <<<"$made" | sort)" ] ||
  { echo "SHA256SUMS names $(cut -d' ' -f3 "$packages/SHA256SUMS" | tr '\n' ' '); made: $(echo $made)"; exit 1; }

deploy=$(ls "$packages" | grep '^vaultbridge-propstamp-.*\.zip$')
kit=$(ls "$packages" | grep '^hostsim-kit-.*\.zip$')
# Every entry of a ZIP is below one folder named after it.
list() {
  local entries; entries=$(cd "$packages" && cmake -E tar tf "$1" | grep -v '/$' | sort)
  if grep -qv "^${1%.zip}/" <<<"$entries"; then
    echo "$1: entries outside the folder ${1%.zip}/:" >&2; grep -v "^${1%.zip}/" <<<"$entries" >&2; exit 1
  fi
  sed "s|^${1%.zip}/||" <<<"$entries"
}

plugins="vaultbridge"
[ -f "$build/bin/propstamp.dll" ] && plugins="$plugins propstamp"
want_deploy=$( { echo INSTALL.txt
  for p in $plugins; do echo "$p.dll"; echo "$p.rsc"; echo "recording/$p.dll"; echo "recording/$p.rsc"; done
  echo probe/hostprobe.dll; echo probe/hostprobe.rsc; } | sort)
got_deploy=$(list "$deploy")
if [ "$got_deploy" != "$want_deploy" ]; then
  echo "deployment ZIP holds:"; echo "$got_deploy"; echo "wanted:"; echo "$want_deploy"; exit 1
fi

want_kit=$( { echo KIT.txt; echo hostsim.txt; echo hostsim.exe
  for l in simworld cadhost cadtools vaultcli vaultgen vaultwin vlkapi; do echo "$l.dll"; done
  for p in $plugins hostprobe; do echo "$p.dll"; echo "$p.rsc"; done
  echo demo/vault.json; echo demo/demo.session; echo demo/demo.expected
  (cd "$source/examples/demo" && find files -type f | sed 's|^|demo/|'); } | sort)
got_kit=$(list "$kit")
if [ "$got_kit" != "$want_kit" ]; then
  echo "simulator kit ZIP holds:"; echo "$got_kit"; echo "wanted:"; echo "$want_kit"; exit 1
fi

mkdir "$work/unpacked"
(cd "$work/unpacked" && cmake -E tar xf "$packages/$deploy" && cmake -E tar xf "$packages/$kit")
ln -s "unpacked/${deploy%.zip}" "$work/deploy"
ln -s "unpacked/${kit%.zip}" "$work/kit"

# Each file of a ZIP that comes from the source tree, against its source. A
# text: every line ends in CRLF, the last one too, and without the CRs it is
# its source byte for byte (a stale copy fails here). The demo vault's stored
# files: byte for byte as they are.
status=0
texts() {
  echo "deploy/INSTALL.txt packaging/INSTALL.txt"
  echo "kit/KIT.txt packaging/KIT.txt"
  for p in $plugins; do
    echo "deploy/$p.rsc $p/$p.rsc"; echo "deploy/recording/$p.rsc $p/$p.rsc"; echo "kit/$p.rsc $p/$p.rsc"
  done
  echo "deploy/probe/hostprobe.rsc hostprobe/hostprobe.rsc"; echo "kit/hostprobe.rsc hostprobe/hostprobe.rsc"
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
# The kit's guide: docs/hostsim.md written for the kit, with CRLF ends, and
# nothing in it that only the source tree has.
guide=$work/kit/hostsim.txt
if grep -q $'[^\r]$\|^$' "$guide"; then echo "kit/hostsim.txt: a line does not end in CRLF"; status=1; fi
grep -q '^## A first session' "$guide" || { echo "kit/hostsim.txt: not the guide"; status=1; }
if tr -d '\r' <"$guide" | grep -nE 'build/|tools/|tests/|examples/|/home/|\.so\b|^ *\$ |<!--|-->'; then
  echo "kit/hostsim.txt: the lines above are written for the source tree, not for the kit"; status=1
fi
[ $status -eq 0 ] || exit 1

# KIT.txt's commands, as a reader types them in the kit's folder.
mapfile -t commands < <(tr -d '\r' <"$work/kit/KIT.txt" | sed -n 's/^  \(hostsim\.exe .*\)$/\1/p')
printf '%s\n' "${commands[@]}" | grep -qx 'hostsim\.exe --check demo\\demo\.expected demo\\demo\.session' ||
  { echo "KIT.txt shows no hostsim.exe --check demo\\demo.expected demo\\demo.session"; exit 1; }

export WINEPREFIX=$prefix WINEARCH=win32 WINEDLLOVERRIDES="mscoree,mshtml=" WINEDEBUG=-all,err+module
wineboot -i >/dev/null 2>&1
# The deploy ZIP's files in the host's plug-in folder that KIT.txt checks.
mkdir -p "$WINEPREFIX/drive_c/CAD/Plug-ins"
find "$work/deploy/" -maxdepth 1 -type f -exec cp {} "$WINEPREFIX/drive_c/CAD/Plug-ins/" \;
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
# The check of an installed build names both plug-ins of the deploy ZIP.
printf '%s\n' "${commands[@]}" | grep -qx 'hostsim\.exe --version --plugins C:\\CAD\\Plug-ins' ||
  { echo "KIT.txt shows no hostsim.exe --version --plugins C:\\CAD\\Plug-ins"; exit 1; }
grep -qx '    hostsim.exe --version --plugins C:\\CAD\\Plug-ins' < <(tr -d '\r' <"$work/deploy/INSTALL.txt") ||
  { echo "INSTALL.txt shows no hostsim.exe --version --plugins C:\\CAD\\Plug-ins"; exit 1; }
listing=$(cd "$work/kit" && wine hostsim.exe --version --plugins 'C:\CAD\Plug-ins' 2>&1 | tr -d '\r')
for p in $plugins; do
  grep -Eq "^  $p\.dll +$(sed -n 's/.*-\([0-9.]*\)-win32$/\1/p' <<<"${deploy%.zip}")(\.0)? " <<<"$listing" ||
    { echo "hostsim.exe --version --plugins C:\\CAD\\Plug-ins does not name $p.dll:"; echo "$listing"; exit 1; }
done
# The recording builds beside them, each under its plug-in's name, say what
# they are.
listing=$(cd "$work/kit" && wine hostsim.exe --version --plugins "$(winepath -w "$work/deploy/recording")" 2>&1 | tr -d '\r')
for p in $plugins; do
  grep -Eq "^  $p\.dll .*, recording build$" <<<"$listing" ||
    { echo "the deployment ZIP's recording/$p.dll is no recording build:"; echo "$listing"; exit 1; }
done
echo "the packages are the same bytes when made again, as SHA256SUMS says; both ZIPs hold what they should, their texts with CRLF ends; in a fresh prefix the kit runs KIT.txt's ${#commands[@]} commands and plays the demo on its copy of the vault"
