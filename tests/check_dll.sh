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

# Every operation the real host and vault client offer, by library: a DLL
# that imports any other name from them does not load in the host at all.
documented() {
  case $1 in
    cadhost) echo qelSystem_setFunction qelSystem_getCurrTaskID qelSystem_getTaskStatistics qelSystem_getCfgVar \
      qelSystem_defineCfgVar qelResource_openFile qelOutput_error qelDialog_dmsgsPrint qelOutput_messageCenter \
      qelInput_sendKeyin qelDialog_cmdNumberQueue qelState_startDefaultCommand \
      swprintf wcsncpy wcscpy wcslen wcstombs mbstowcs ;;
    cadtools) echo qelCnv_convertMultibyteToUnicode qelCnv_convertUnicodeToMultibyte qelFile_parseName \
      qelFile_buildName ;;
    vaultwin) echo vxApi_DocumentSelectDlg vxApi_SelectProjectDlg vxApi_Free ;;
    vaultgen) echo vxApi_SplitPath vxApi_GetFExtensionApplication ;;
    vaultcli) echo vxApi_GetProjectNamePath vxApi_GetDocumentNamePath vxApi_GetProjectIdFromFileName2 \
      vxApi_SelectDocument vxApi_SelectDocumentsByNameProp vxApi_GetDocumentNumericProperty \
      vxApi_GetDocumentStringProperty vxApi_CopyOutDocument vxApi_FreeDocument vxApi_FreeDocumentLeaveCopy \
      vxApi_DeleteDocument vxApi_CreateDocument vxApi_SelectProject vxApi_GetProjectStringProperty \
      vxApi_SelectState vxApi_SelectWorkflow vxApi_GetStateStringProperty vxApi_GetWorkflowStringProperty \
      vxApi_SelectLinks vxApi_GetLinkNumericProperty vxApi_SelectLinkDataByWhere vxApi_GetLinkDataColumnCount \
      vxApi_GetLinkDataColumnValue vxApi_GetLinkDataColumnStringProperty vxApi_GetLastErrorId \
      vxApi_GetLastErrorMessage vxApi_GetLastErrorDetail vxApi_GetMessageByErrorId ;;
    vlkapi) echo vkmMain_getActiveMDocument ;;
  esac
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
