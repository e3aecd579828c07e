#!/usr/bin/env bash
# check_msi.sh BUILD_DIR PACKAGES_DIR VERSION win32|win64 [WINE_PREFIX]
# The MSI under Wine's msiexec in a prefix of 32-bit Windows or 64-bit (where
# the host and the plug-ins are 32-bit programs): a fresh one of its own, or
# WINE_PREFIX, one that the packages' test made and ran the kit in. Each step
# of INSTALL.txt's routine as it shows it, checked with the kit's
# hostsim.exe --version --expect:
#   - it installs silently into the PLUGINDIR it is given, with its log, and
#     no file elsewhere but Windows Installer's own copy of the package;
#   - a repair restores a deleted DLL (which --expect names first), and one
#     that was not given PLUGINDIR again finds the folder;
#   - a removal that is not given PLUGINDIR removes every file it installed
#     from that folder, and nothing else: a file of the administrator's in
#     the same folder stays, the folder stays, its registry key goes; an
#     empty folder that was there before stays too;
#   - an upgrade from the previous version, again without PLUGINDIR, puts the
#     new files into the folder the previous one went to and leaves one
#     product installed; one told another PLUGINDIR moves them there;
#   - an older version does not install over a newer one (exit code 1603);
#   - after the upgrades, the previous version's MSI removes nothing, and
#     the removal by the product code the registry holds removes the
#     installed one (again: 1605);
#   - without PLUGINDIR the default folder, under Program Files (x86) on
#     64-bit Windows, with the remembered folder under WOW6432Node there;
#     with PLUGINDIR in a copy's Property table, that folder;
#   - on 64-bit Windows, the kit plays the demo.
# It prints how long each step of the routine took: the first installation,
# the checks that passed, the upgrade in place, the repair, the removal by
# product code.
set -euo pipefail
build=$(realpath "$1") packages=$(realpath "$2") version=$3 arch=$4
source=$(dirname "$(realpath "$0")")/..
work=$(mktemp -d)
export WINEPREFIX=${5:-$work/prefix} WINEARCH=$arch WINEDLLOVERRIDES="mscoree,mshtml=" WINEDEBUG=-all,err+module
trap 'wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
fail() { echo "$arch: $*"; exit 1; }

msi=$(ls "$packages"/*.msi)
[ "$(echo "$msi" | wc -l)" = 1 ] || fail "not one MSI in $packages: $msi"
wxs=$build/package-texts/plugins.wxs
upgrade=$(sed -n 's/.*UpgradeCode="\([^"]*\)".*/\1/p' "$wxs")
installed=$(sed -n 's/.*<File Id="[^"]*" Name="\([^"]*\)".*/\1/p' "$wxs" | sort)
[ -n "$installed" ] || fail "the MSI's description names no files"
# The files as the deploy ZIP holds them, which the MSI must install, and
# the kit that checks them.
(mkdir "$work/zip" && cd "$work/zip" && cmake -E tar xf "$(ls "$packages"/vaultbridge-propstamp-*.zip)" &&
  cmake -E tar xf "$(ls "$packages"/hostsim-kit-*.zip)")
stage=$(echo "$work"/zip/vaultbridge-propstamp-*) kit=$(echo "$work"/zip/hostsim-kit-*)
! grep -q hostprobe <<<"$installed" || fail "the MSI installs hostprobe, which is loaded once by hand, never installed"

# The routine's commands as INSTALL.txt shows them, for its version 1.0.0
# and its folder C:\CAD\Plug-ins.
install_txt=$(tr -d '\r' <"$stage/INSTALL.txt")
shows() { grep -qxF "    $1" <<<"$install_txt" || fail "INSTALL.txt does not show: $1"; }
shows 'hostsim.exe --version --plugins C:\CAD\Plug-ins --expect vaultbridge=1.0.0.0,propstamp=1.0.0.0'
shows 'msiexec /i vaultbridge-propstamp-1.0.0.msi PLUGINDIR="C:\CAD\Plug-ins" /qn /l*v C:\Temp\vaultbridge-install.log'
shows 'msiexec /i vaultbridge-propstamp-1.0.0.msi REINSTALL=ALL REINSTALLMODE=omus /qn /l*v C:\Temp\vaultbridge-repair.log'
shows 'msiexec /i vaultbridge-propstamp-1.0.1.msi /qn /l*v C:\Temp\vaultbridge-upgrade.log'
shows 'reg query HKLM\SOFTWARE\vaultbridge-propstamp /reg:32 /v ProductCode'
# Each installation, repair and upgrade is followed by the check.
want='    hostsim.exe --version --plugins C:\CAD\Plug-ins --expect vaultbridge=' awk '
  /^    msiexec \/i / { open = $0 }
  open && index($0, ENVIRON["want"]) == 1 { open = "" }
  /^ ? ?[^ ]/ && open { print "no hostsim.exe --version --expect after " open; bad = 1; open = "" }
  END { exit bad || open != "" }' <<<"$install_txt" || fail "INSTALL.txt does not check every installation"
example_code=$(sed -n 's/^    msiexec \/x \({[0-9A-F-]*}\) .*/\1/p' <<<"$install_txt")

[ -d "$WINEPREFIX/drive_c" ] || wineboot -i >/dev/null 2>&1
drive=$WINEPREFIX/drive_c
# Where the 32-bit package goes, and its key as 64-bit programs see it.
if [ "$arch" = win64 ]; then
  programs="Program Files (x86)" software=('HKLM\Software\WOW6432Node\vaultbridge-propstamp' /reg:64)
else
  programs="Program Files" software=('HKLM\Software\vaultbridge-propstamp')
fi
key='HKLM\Software\vaultbridge-propstamp'
declare -A took
# (msiexec's exit code reaches Linux as its lowest 8 bits: 1603 is 67.)
step() {  # step NAME msiexec ARGS...: the exit code in rc, the time added to NAME's
  local name=$1 start end
  shift
  start=$(date +%s%N)
  rc=0
  wine msiexec "$@" /qn || rc=$?
  end=$(date +%s%N)
  took[$name]=$(( ${took[$name]:-0} + (end - start) / 1000000 ))
}
products() {  # the products of that name the system lists as installed
  wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /reg:32 /s 2>/dev/null |
    tr -d '\r' | grep -c 'DisplayName *REG_SZ *vaultbridge and propstamp plug-ins$' || true
}
product_code() {  # as INSTALL.txt reads it
  wine reg query "$key" /reg:32 /v ProductCode 2>/dev/null | tr -d '\r' | sed -n 's/^ *ProductCode *REG_SZ *\({.*}\)$/\1/p'
}
folder() { (cd "$1" && find . -type f | sed 's|^\./||' | sort); }
same_files() {  # same_files DIR: DIR holds the package's files, as packed
  for f in $installed; do
    cmp -s "$1/$f" "$stage/$f" || fail "$1/$f: not the file the package holds"
  done
}
checked() {  # checked DIR VERSION [FAULT]: the kit's check of the folder, passing or naming FAULT
  local start out status=0
  start=$(date +%s%N)
  out=$(cd "$kit" && wine hostsim.exe --version --plugins "$1" --expect "vaultbridge=$2.0,propstamp=$2.0" 2>&1 | tr -d '\r') ||
    status=$?
  [ -n "${3:-}" ] || took[verify]=$(( ${took[verify]:-0} + ($(date +%s%N) - start) / 1000000 ))
  if [ -z "${3:-}" ]; then
    [ $status = 0 ] && grep -q '^as expected: ' <<<"$out" || fail "hostsim --version --expect on $1 at $2 failed: $out"
  else
    [ $status = 1 ] && grep -qF "$3" <<<"$out" || fail "hostsim --version --expect on $1 does not say '$3': $out"
  fi
}
win() { winepath -w "$1"; }

# Install into a folder of the administrator's choice, beside a file of theirs.
mkdir -p "$drive/Plug-ins" "$drive/Temp"
echo "the administrator's own notes" >"$drive/Plug-ins/notes.txt"
snapshot() { (cd "$drive" && find . -type f -not -path './windows/Installer/*' -not -path './Temp/*' | sort); }
before=$(snapshot)
step install /i "$(win "$msi")" 'PLUGINDIR=C:\Plug-ins' /l*v 'C:\Temp\vaultbridge-install.log'
[ $rc = 0 ] || fail "msiexec /i with PLUGINDIR failed ($rc)"
[ -s "$drive/Temp/vaultbridge-install.log" ] || fail "msiexec /l*v wrote no log"
# Outside its folder nothing new, but Windows Installer's own copy of the package.
outside=$(comm -13 <(echo "$before") <(snapshot) | grep -v '^\./Plug-ins/' || true)
[ -z "$outside" ] || fail "the installation wrote outside C:\Plug-ins: $outside"
[ "$(folder "$drive/Plug-ins")" = "$(printf '%s\n' $installed notes.txt | sort)" ] ||
  fail "installed into C:\\Plug-ins: $(folder "$drive/Plug-ins" | tr '\n' ' ')"
same_files "$drive/Plug-ins"
[ ! -e "$drive/$programs/vaultbridge-propstamp" ] || fail "the default folder was made as well"
[ "$(products)" = 1 ] || fail "$(products) products installed, not 1"
wine reg query "${software[@]}" /v PluginDir >/dev/null 2>&1 || fail "the folder is not remembered under ${software[0]}"
checked 'C:\Plug-ins' "$version"
this_code=$(product_code)
[ "$version" != 1.0.0 ] || [ "$this_code" = "$example_code" ] ||
  fail "INSTALL.txt's product code of 1.0.0 is $example_code, the package's $this_code"

# A repair, not told PLUGINDIR, restores a deleted DLL in that folder.
rm "$drive/Plug-ins/vaultbridge.dll"
checked 'C:\Plug-ins' "$version" "vaultbridge.dll: missing"
step repair /i "$(win "$msi")" REINSTALL=ALL REINSTALLMODE=omus /l*v 'C:\Temp\vaultbridge-repair.log'
[ $rc = 0 ] || fail "the repair failed ($rc)"
same_files "$drive/Plug-ins"
checked 'C:\Plug-ins' "$version"

# The removal, not told PLUGINDIR, finds the folder.
step other /x "$(win "$msi")"
[ $rc = 0 ] || fail "msiexec /x failed ($rc)"
[ "$(folder "$drive/Plug-ins")" = notes.txt ] || fail "after the removal C:\\Plug-ins holds: $(folder "$drive/Plug-ins" | tr '\n' ' ')"
! wine reg query "$key" /reg:32 >/dev/null 2>&1 || fail "the removal left $key"
[ "$(products)" = 0 ] || fail "$(products) products still installed after the removal"

# An empty folder that was there stays after the removal.
mkdir "$drive/Empty"
step other /i "$(win "$msi")" 'PLUGINDIR=C:\Empty'
[ $rc = 0 ] || fail "installing into the empty C:\\Empty failed ($rc)"
step other /x "$(product_code)"
[ $rc = 0 ] || fail "the removal by product code failed ($rc)"
[ -d "$drive/Empty" ] || fail "the removal took away C:\\Empty, which was there before"
[ -z "$(ls -A "$drive/Empty")" ] || fail "the removal left in C:\\Empty: $(ls -A "$drive/Empty")"

# The previous version, made from the same description with an older
# version and a resource file of its own, then this one over it.
mkdir "$work/previous"
for f in $installed; do cp "$stage/$f" "$work/previous/"; done
echo "; the previous version" >>"$work/previous/vaultbridge.rsc"
cmake -DVB_MSI_WXS="$wxs" -DVB_MSI_STAGE="$work/previous" -DVB_MSI_VERSION=0.9.0 -DVB_MSI_UPGRADE_CODE="$upgrade" \
  -DVB_MSI_OUT="$work/previous.msi" -P "$source/packaging/msi.cmake" >/dev/null
step other /i "$(win "$work/previous.msi")" 'PLUGINDIR=C:\Plug-ins'
[ $rc = 0 ] || fail "installing the previous version failed ($rc)"
cmp -s "$drive/Plug-ins/vaultbridge.rsc" "$work/previous/vaultbridge.rsc" || fail "the previous version did not install its own file"
step upgrade /i "$(win "$msi")" /l*v 'C:\Temp\vaultbridge-upgrade.log'
[ $rc = 0 ] || fail "the upgrade failed ($rc)"
[ "$(folder "$drive/Plug-ins")" = "$(printf '%s\n' $installed notes.txt | sort)" ] ||
  fail "after the upgrade C:\\Plug-ins holds: $(folder "$drive/Plug-ins" | tr '\n' ' ')"
same_files "$drive/Plug-ins"
[ ! -e "$drive/$programs/vaultbridge-propstamp" ] || fail "the upgrade went to the default folder"
[ "$(products)" = 1 ] || fail "$(products) products installed after the upgrade, not 1"
checked 'C:\Plug-ins' "$version"

# No way back: the previous version refuses to replace this one.
step other /i "$(win "$work/previous.msi")" 'PLUGINDIR=C:\Plug-ins'
[ $rc = $((1603 % 256)) ] || fail "the previous version over this one: exit code $rc, not 1603"
same_files "$drive/Plug-ins"

# An upgrade told another PLUGINDIR moves the plug-ins there.
next=${version%.*}.$((${version##*.} + 1))
cmake -DVB_MSI_WXS="$wxs" -DVB_MSI_STAGE="$stage" -DVB_MSI_VERSION="$next" \
  -DVB_MSI_UPGRADE_CODE="$upgrade" -DVB_MSI_OUT="$work/next.msi" -P "$source/packaging/msi.cmake" >/dev/null
step other /i "$(win "$work/next.msi")" 'PLUGINDIR=C:\Moved'
[ $rc = 0 ] || fail "the upgrade into C:\Moved failed ($rc)"
[ "$(folder "$drive/Plug-ins")" = notes.txt ] || fail "after the move C:\Plug-ins holds: $(folder "$drive/Plug-ins" | tr '\n' ' ')"
same_files "$drive/Moved"
[ "$(products)" = 1 ] || fail "$(products) products installed after the move, not 1"

# The MSI of a version that was upgraded removes nothing; the product code
# that the registry holds removes the one installed, whichever it is.
step other /x "$(win "$msi")"
[ $rc != 0 ] || fail "msiexec /x of the upgraded version's MSI succeeded"
same_files "$drive/Moved"
code=$(product_code)
[ -n "$code" ] && [ "$code" != "$this_code" ] || fail "the registry holds the product code '$code' after the upgrade"
step remove /x "$code" /l*v 'C:\Temp\vaultbridge-remove.log'
[ $rc = 0 ] || fail "msiexec /x $code after the upgrades failed ($rc)"
[ ! -e "$drive/Moved" ] || fail "the removal left C:\Moved: $(folder "$drive/Moved" | tr '\n' ' ')"
[ "$(products)" = 0 ] || fail "$(products) products still installed after the removal by product code"
step other /x "$code"
[ $rc = $((1605 % 256)) ] || fail "removing what is not installed: exit code $rc, not 1605"

# The default folder, when PLUGINDIR is not given at all.
step other /i "$(win "$msi")"
[ $rc = 0 ] || fail "msiexec /i without PLUGINDIR failed ($rc)"
same_files "$drive/$programs/vaultbridge-propstamp"
[ "$(wine reg query "${software[@]}" /v PluginDir | tr -d '\r' | sed -n 's/^ *PluginDir *REG_SZ *//p')" = \
  "C:\\$programs\\vaultbridge-propstamp\\" ] || fail "the default folder is not remembered under ${software[0]}"
checked "C:\\$programs\\vaultbridge-propstamp" "$version"
step other /x "$(win "$msi")"
[ $rc = 0 ] || fail "the last msiexec /x failed ($rc)"
[ ! -e "$drive/$programs/vaultbridge-propstamp" ] || fail "the removal left the default folder"

# PLUGINDIR in the Property table of a copy, for deployment tools that
# cannot give it on a command line: INSTALL.txt's command, for C:\Deployed.
cp "$msi" "$work/copy.msi"
property=$(sed -n 's/^    \(msibuild copy\.msi .*\)$/\1/p' <<<"$install_txt")
[ -n "$property" ] || fail "INSTALL.txt shows no msibuild command for the Property table"
(cd "$work" && bash -c "${property//'C:\CAD\Plug-ins\'/'C:\Deployed\'}") || fail "INSTALL.txt's $property failed"
step other /i "$(win "$work/copy.msi")"
[ $rc = 0 ] || fail "the copy with PLUGINDIR in its Property table did not install ($rc)"
same_files "$drive/Deployed"
step other /x "$(product_code)"
[ $rc = 0 ] && [ ! -e "$drive/Deployed" ] || fail "the copy's removal failed ($rc) or left C:\\Deployed"

if [ "$arch" = win64 ]; then
  (cd "$kit" && wine hostsim.exe --root "$work/root" --check 'demo\demo.expected' 'demo\demo.session' >"$work/demo.out" 2>&1) ||
    { cat "$work/demo.out"; fail "the kit does not play the demo"; }
fi
echo "$arch: the MSI installs into PLUGINDIR, repairs, upgrades and removes in the folder it went to, by its MSI or the product code, keeps a folder that was there, refuses to downgrade; the kit's --version --expect checks each step; times (ms): install ${took[install]}, verify ${took[verify]}, upgrade ${took[upgrade]}, repair ${took[repair]}, remove ${took[remove]}"
