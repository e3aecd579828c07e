#!/usr/bin/env bash
# check_dll.sh OBJDUMP VERSION DLL [--recording PLAIN_DLL] LIBRARY...
# Fails when the plug-in DLL exports anything but QelMain, imports a DLL that
# is neither a Windows system DLL nor one of the named platform libraries,
# imports from a platform library an operation the real one does not offer,
# or carries no version resource with the project's version and its own file
# name. With --recording, DLL is the recording build of PLAIN_DLL: it may
# import from Windows only what the plain one does and what the recording's
# file needs, says "recording build" in its file description, and is at most
# twice the plain one's size.
set -euo pipefail
objdump=$1 version=$2 dll=$3
shift 3
plain=""
if [ "${1:-}" = --recording ]; then
  plain=$2
  shift 2
fi
allowed=" $* "
status=0
say() { echo "$(basename "$dll"): $*"; status=1; }

dump=$("$objdump" -p "$dll")

exports=$(sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$dump" | sed -n 's/^\s*\[\s*[0-9]*\] //p')
[ "$exports" = "QelMain" ] || say "exports '$(echo $exports)', not exactly QelMain"

# Every operation the real host and vault client offer, by library, from the
# table of operations (platform/operations/LIB.ops and LIB_*.ops: one
# PLATFORM_OP, PLATFORM_CRT or PLATFORM_CRT_VARIADIC row each, its name the
# second column, the lent C-runtime functions under their standard names): a
# DLL that imports any other name from them does not load in the host at all.
operations=$(dirname "$0")/../platform/operations
documented() {
  local files=("$operations/$1.ops")
  [ -f "${files[0]}" ] || { echo "no table of operations for $1: ${files[0]}" >&2; exit 2; }
  files+=("$operations/$1"_*.ops)
  cat "${files[@]}" 2>/dev/null | sed -n 's/^PLATFORM_\(OP\|CRT\|CRT_VARIADIC\)([^,]*, *\([A-Za-z_][A-Za-z0-9_]*\),.*/\2/p' | tr "\n" " "
}

# The Windows functions the recording's file needs, beyond the plain DLL's.
recorder_imports=" $(echo CreateFileW WriteFile FlushFileBuffers CloseHandle GetEnvironmentVariableW GetTempPathW \
  GetCurrentProcessId GetSystemTime GetACP MultiByteToWideChar GetLastError SetLastError GetModuleHandleW \
  GetProcAddress) "
# DLL!FUNCTION for each function a DLL imports from Windows' own DLLs.
system_imports() {
  "$objdump" -p "$1" | sed -n '/The Import Tables/,/The Export Tables/p' | awk '
    /DLL Name:/ { lib = tolower($3); next }
    lib ~ /^(kernel32|msvcrt|user32|advapi32)\.dll$/ && $NF ~ /^[A-Za-z_][A-Za-z0-9_]*$/ && NF == 3 { print lib "!" $NF }'
}
if [ -n "$plain" ]; then
  plain_imports=" $(system_imports "$plain" | tr '\n' ' ') "
  for import in $(system_imports "$dll"); do
    [[ $plain_imports == *" $import "* || $recorder_imports == *" ${import#*!} "* ]] ||
      say "imports $import, which neither the plain DLL nor the recording needs"
  done
fi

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
      [[ " $(documented "$current") " == *" $op "* ]] || say "imports $op from $current.dll, which does not offer it"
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
if [ -n "$plain" ]; then
  [[ $(value FileDescription) == *", recording build" ]] || say "file description '$(value FileDescription)', no recording build"
  plain_size=$(stat -c %s "$plain")
  echo "$(basename "$dll"): the recording build is $size bytes, the plain one $plain_size"
  [ "$size" -le $((2 * plain_size)) ] || say "is $size bytes, over twice the plain DLL's $plain_size"
fi
exit $status
