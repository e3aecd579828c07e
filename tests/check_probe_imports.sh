#!/usr/bin/env bash
# check_probe_imports.sh nm|objdump TOOL FILE
# Fails when hostprobe can call a host or vault operation beyond the
# read-only ones it is allowed: the conversions, the file names, a
# configuration variable's read, the active document, the open document's
# paths, its own resource file and its one message. Natively the .so's
# undefined symbols are read (with nm), for the DLL its import table (with
# objdump). Prints the operations it calls.
set -euo pipefail
kind=$1 tool=$2 file=$3
allowed=" qelResource_openFile qelOutput_messageCenter qelSystem_getCfgVar qelCnv_convertMultibyteToUnicode
  qelCnv_convertUnicodeToMultibyte qelFile_parseName qelFile_buildName qelCrt_wcstombs qelCrt_mbstowcs wcstombs
  mbstowcs vxApi_GetProjectNamePath vxApi_GetDocumentNamePath vkmMain_getActiveMDocument "
allowed=$(tr '\n' ' ' <<<"$allowed")
case $kind in
  nm) ops=$("$tool" -D --undefined-only "$file" | awk '{print $NF}' | sed 's/@.*//' |
        grep -E '^(qel|vxApi_|vkm)' || true) ;;
  objdump) ops=$("$tool" -p "$file" | sed -n '/The Import Tables/,/The Export Tables/p' | awk '
        /DLL Name:/ { lib = tolower($3); next }
        lib ~ /^(cadhost|cadtools|vaultcli|vaultgen|vaultwin|vlkapi)\.dll$/ && NF == 3 { print $NF }') ;;
  *) echo "usage: check_probe_imports.sh nm|objdump TOOL FILE" >&2; exit 2 ;;
esac
status=0
for op in $ops; do
  [[ " $allowed " == *" $op "* ]] || { echo "$(basename "$file"): calls $op, which is no read-only call"; status=1; }
done
echo "$(basename "$file") calls: $(echo $ops)"
[ -n "$ops" ] || { echo "$(basename "$file"): no platform operation found: not the probe?"; status=1; }
exit $status
