#!/usr/bin/env bash
# check_alloc.sh NM OBJECT...
# Fails when a plug-in object file refers to a heap function: the plug-ins
# keep every text on the stack, and the only memory they release is the
# vault dialog's id arrays, through vxApi_Free.
set -euo pipefail
nm=$1
shift
forbidden='^_?(malloc|calloc|realloc|free|strdup|_strdup|strndup|wcsdup|_wcsdup|aligned_alloc|posix_memalign|_Znwm|_Znam|_Znwj|_Znaj|_ZdlPv|_ZdaPv|_ZdlPvm|_ZdlPvj|_ZnwmRKSt9nothrow_t|_ZnwjRKSt9nothrow_t)$'
status=0
for obj in "$@"; do
  syms=$("$nm" -u "$obj" | awk '{print $NF}')
  while read -r sym; do
    if [[ $sym =~ $forbidden ]]; then
      echo "$(basename "$obj"): refers to $sym"
      status=1
    fi
  done <<<"$syms"
done
[ $status -eq 0 ] && echo "$# object files, no heap function"
exit $status
