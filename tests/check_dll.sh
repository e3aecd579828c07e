#!/usr/bin/env bash
# check_dll.sh OBJDUMP VERSION DLL LIBRARY...
# Fails when the plug-in DLL exports anything but QelMain, imports a DLL that
# is neither a Windows system DLL nor one of the named platform libraries,
# imports an operation from a library that does not hold it, or carries no
# version resource with the project's version and its own file name.
set -euo pipefail
objdump=$1 version=$2 dll=$3
shift 3
allowed=" $* "
status=0
say() { echo "$(basename "$dll"): $*"; status=1; }

dump=$("$objdump" -p "$dll")

exports=$(sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$dump" | sed -n 's/^\s*\[\s*[0-9]*\] //p')
[ "$exports" = "QelMain" ] || say "exports '$(echo $exports)', not exactly QelMain"

# The library each platform operation lives in.
home() {
  case $1 in
    qelCnv_*|qelFile_*) echo cadtools ;;
    qelSystem_*|qelResource_openFile|qelOutput_*|qelDialog_*|qelInput_sendKeyin|qelState_startDefaultCommand) echo cadhost ;;
    vxApi_DocumentSelectDlg|vxApi_SelectProjectDlg|vxApi_Free) echo vaultwin ;;
    vxApi_SplitPath|vxApi_GetFExtensionApplication) echo vaultgen ;;
    vxApi_*) echo vaultcli ;;
    vkmMain_getActiveMDocument) echo vlkapi ;;
    *) echo "?" ;;
  esac
}

current=""
while IFS= read -r line; do
  if [[ $line =~ DLL\ Name:\ (.*)$ ]]; then
    current=$(tr 'A-Z' 'a-z' <<<"${BASH_REMATCH[1]}")
    current=${current%.dll}
    case $current in
      kernel32|msvcrt|user32|advapi32) ;;
      *) [[ $allowed == *" $current "* ]] || say "imports $current.dll" ;;
    esac
  elif [[ -n $current && $line =~ ^[[:space:]]+[0-9a-f]+[[:space:]]+[0-9]+[[:space:]]+([A-Za-z_][A-Za-z0-9_]*)$ ]]; then
    op=${BASH_REMATCH[1]}
    if [[ $allowed == *" $current "* ]]; then
      [ "$(home "$op")" = "$current" ] || say "imports $op from $current.dll; it belongs to $(home "$op")"
    fi
  fi
done < <(sed -n '/The Import Tables/,/The Export Tables/p' <<<"$dump")

# The version resource as windres decompiles it, one VALUE "KEY", "TEXT" line
# a text, so an empty text reads as empty and never as the next key.
resource=$("${objdump%objdump}windres" -i "$dll" -O rc) || say "carries no resources windres can read"
value() { sed -n "s/^ *VALUE \"$1\", \"\(.*\)\"\$/\1/p" <<<"$resource"; }
[ "$(value FileVersion)" = "$version" ] || say "file version '$(value FileVersion)', not $version"
[ "$(value ProductVersion)" = "$version" ] || say "product version '$(value ProductVersion)', not $version"
[ "$(value OriginalFilename)" = "$(basename "$dll")" ] || say "original file name '$(value OriginalFilename)'"
[[ $(value FileDescription) =~ [^[:space:]] ]] || say "no file description"

size=$(stat -c %s "$dll")
echo "$(basename "$dll"): $size bytes"
[ "$size" -le $((100 * 1024)) ] || say "is $size bytes, over 100 KiB"
exit $status
