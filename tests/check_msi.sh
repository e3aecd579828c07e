#!/usr/bin/env bash
# check_msi.sh BUILD_DIR PACKAGES_DIR VERSION
# The MSI under Wine's msiexec, in a fresh prefix of its own:
#   - it installs silently into the PLUGINDIR it is given, and no file
#     elsewhere but Windows Installer's own copy of the package; hostsim
#     --version --plugins there names both plug-ins at the package's version;
#   - a repair restores a deleted DLL, and one that was not given PLUGINDIR
#     again finds the folder;
#   - a removal that is not given PLUGINDIR removes every file it installed
#     from that folder, and nothing else: a file of the administrator's in
#     the same folder stays, the folder stays, its registry key goes;
#   - an upgrade from the previous version, again without PLUGINDIR, puts the
#     new files into the folder the previous one went to and leaves one
#     product installed; one told another PLUGINDIR moves them there;
#   - an older version does not install over a newer one.
set -euo pipefail
build=$(realpath "$1") packages=$(realpath "$2") version=$3
work=$(mktemp -d)
export WINEPREFIX=$work/prefix WINEARCH=win32 WINEDLLOVERRIDES="mscoree,mshtml=" WINEDEBUG=-all,err+module
trap 'wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
fail() { echo "$*"; exit 1; }

msi=$(ls "$packages"/*.msi)
[ "$(echo "$msi" | wc -l)" = 1 ] || fail "not one MSI in $packages: $msi"
wxs=$build/package-texts/plugins.wxs
upgrade=$(sed -n 's/.*UpgradeCode="\([^"]*\)".*/\1/p' "$wxs")
installed=$(sed -n 's/.*<File Id="[^"]*" Name="\([^"]*\)".*/\1/p' "$wxs" | sort)
# The files as the deploy ZIP holds them, which the MSI must install.
(mkdir "$work/zip" && cd "$work/zip" && cmake -E tar xf "$(ls "$packages"/vaultbridge-propstamp-*.zip)")
stage=$(echo "$work"/zip/*)
[ -n "$installed" ] || fail "the MSI's description names no files"
! grep -q hostprobe <<<"$installed" || fail "the MSI installs hostprobe, which is loaded once by hand, never installed"

wineboot -i >/dev/null 2>&1
drive=$WINEPREFIX/drive_c
msiexec() { wine msiexec "$@" /qn; }
key='HKLM\Software\vaultbridge-propstamp'
products() {  # the products of that name the system lists as installed
  wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s 2>/dev/null |
    tr -d '\r' | grep -c 'DisplayName *REG_SZ *vaultbridge and propstamp plug-ins$' || true
}
folder() { (cd "$1" && find . -type f | sed 's|^\./||' | sort); }
same_files() {  # same_files DIR: DIR holds the package's files, as packed
  for f in $installed; do
    cmp -s "$1/$f" "$stage/$f" || fail "$1/$f: not the file the package holds"
  done
}

# Install into a folder of the administrator's choice, beside a file of theirs.
mkdir -p "$drive/Plug-ins"
echo "the administrator's own notes" >"$drive/Plug-ins/notes.txt"
snapshot() { (cd "$drive" && find . -type f -not -path './windows/Installer/*' | sort); }
before=$(snapshot)
msiexec /i "$(winepath -w "$msi")" 'PLUGINDIR=C:\Plug-ins' || fail "msiexec /i with PLUGINDIR failed ($?)"
# Outside its folder nothing new, but Windows Installer's own copy of the package.
outside=$(comm -13 <(echo "$before") <(snapshot) | grep -v '^\./Plug-ins/' || true)
[ -z "$outside" ] || fail "the installation wrote outside C:\Plug-ins: $outside"
[ "$(folder "$drive/Plug-ins")" = "$(printf '%s\n' $installed notes.txt | sort)" ] ||
  fail "installed into C:\\Plug-ins: $(folder "$drive/Plug-ins" | tr '\n' ' ')"
same_files "$drive/Plug-ins"
[ ! -e "$drive/Program Files/vaultbridge-propstamp" ] || fail "the default folder was made as well"
[ "$(products)" = 1 ] || fail "$(products) products installed, not 1"
listing=$(wine "$build/bin/hostsim.exe" --version --plugins 'C:\Plug-ins' 2>&1 | tr -d '\r') ||
  fail "hostsim --version --plugins C:\\Plug-ins failed: $listing"
for p in vaultbridge propstamp; do
  grep -Eq "^  $p\.dll +$version(\.0)? " <<<"$listing" || fail "hostsim --version does not show $p.dll $version: $listing"
done

# A repair, not told PLUGINDIR, restores a deleted DLL in that folder.
rm "$drive/Plug-ins/vaultbridge.dll"
msiexec /i "$(winepath -w "$msi")" REINSTALL=ALL REINSTALLMODE=omus || fail "the repair failed ($?)"
same_files "$drive/Plug-ins"

# The removal, not told PLUGINDIR, finds the folder.
msiexec /x "$(winepath -w "$msi")" || fail "msiexec /x failed ($?)"
[ "$(folder "$drive/Plug-ins")" = notes.txt ] || fail "after the removal C:\\Plug-ins holds: $(folder "$drive/Plug-ins" | tr '\n' ' ')"
! wine reg query "$key" >/dev/null 2>&1 || fail "the removal left $key"
[ "$(products)" = 0 ] || fail "$(products) products still installed after the removal"

# The previous version, made from the same description with an older
# version and a resource file of its own, then this one over it.
mkdir "$work/previous"
for f in $installed; do cp "$stage/$f" "$work/previous/"; done
echo "; the previous version" >>"$work/previous/vaultbridge.rsc"
cmake -DVB_MSI_WXS="$wxs" -DVB_MSI_STAGE="$work/previous" -DVB_MSI_VERSION=0.9.0 -DVB_MSI_UPGRADE_CODE="$upgrade" \
  -DVB_MSI_OUT="$work/previous.msi" -P "$(dirname "$0")/../packaging/msi.cmake" >/dev/null
msiexec /i "$(winepath -w "$work/previous.msi")" 'PLUGINDIR=C:\Plug-ins' || fail "installing the previous version failed ($?)"
cmp -s "$drive/Plug-ins/vaultbridge.rsc" "$work/previous/vaultbridge.rsc" || fail "the previous version did not install its own file"
msiexec /i "$(winepath -w "$msi")" || fail "the upgrade failed ($?)"
[ "$(folder "$drive/Plug-ins")" = "$(printf '%s\n' $installed notes.txt | sort)" ] ||
  fail "after the upgrade C:\\Plug-ins holds: $(folder "$drive/Plug-ins" | tr '\n' ' ')"
same_files "$drive/Plug-ins"
[ ! -e "$drive/Program Files/vaultbridge-propstamp" ] || fail "the upgrade went to the default folder"
[ "$(products)" = 1 ] || fail "$(products) products installed after the upgrade, not 1"

# No way back: the previous version refuses to replace this one.
if msiexec /i "$(winepath -w "$work/previous.msi")" 'PLUGINDIR=C:\Plug-ins'; then fail "the previous version installed over this one"; fi
same_files "$drive/Plug-ins"

# An upgrade told another PLUGINDIR moves the plug-ins there.
cmake -DVB_MSI_WXS="$wxs" -DVB_MSI_STAGE="$stage" -DVB_MSI_VERSION="${version%.*}.$((${version##*.} + 1))" \
  -DVB_MSI_UPGRADE_CODE="$upgrade" -DVB_MSI_OUT="$work/next.msi" -P "$(dirname "$0")/../packaging/msi.cmake" >/dev/null
msiexec /i "$(winepath -w "$work/next.msi")" 'PLUGINDIR=C:\Moved' || fail "the upgrade into C:\Moved failed ($?)"
[ "$(folder "$drive/Plug-ins")" = notes.txt ] || fail "after the move C:\Plug-ins holds: $(folder "$drive/Plug-ins" | tr '\n' ' ')"
same_files "$drive/Moved"
[ "$(products)" = 1 ] || fail "$(products) products installed after the move, not 1"
msiexec /x "$(winepath -w "$work/next.msi")" || fail "msiexec /x after the move failed ($?)"
[ ! -e "$drive/Moved" ] || fail "the removal left C:\Moved: $(folder "$drive/Moved" | tr '\n' ' ')"

# The default folder, when PLUGINDIR is not given at all.
msiexec /i "$(winepath -w "$msi")" || fail "msiexec /i without PLUGINDIR failed ($?)"
same_files "$drive/Program Files/vaultbridge-propstamp"
msiexec /x "$(winepath -w "$msi")" || fail "the last msiexec /x failed ($?)"
[ ! -e "$drive/Program Files/vaultbridge-propstamp" ] || fail "the removal left the default folder"
echo "the MSI installs into PLUGINDIR (hostsim --version shows both plug-ins at $version), repairs, removes and upgrades in the folder it went to, and refuses to downgrade"
