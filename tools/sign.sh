#!/usr/bin/env bash
# tools/sign.sh [--build DIR] [--out DIR] [--timestamp URL] CERT.pfx [PASSWORD-FILE]
#
# Makes the packages of a win32 build again with every deploy library (the
# plug-in DLLs, and any other DLL the deploy ZIP carries) signed with
# Authenticode by the certificate and key in CERT.pfx, and the MSI signed as
# well: the deploy ZIP, the kit and the MSI, with their SHA256SUMS, in the
# output folder. The build itself is left as it is, unsigned.
#
#   --build DIR      the win32 build, built (default: build/win32 of this tree)
#   --out DIR        where the signed packages go (default: DIR/signed-packages)
#   --timestamp URL  an RFC 3161 time-stamp server, so the signatures stay
#                    valid after the certificate expires (also
#                    VB_SIGN_TIMESTAMP_URL)
#   PASSWORD-FILE    a file whose first line is the .pfx's password. Without
#                    it the password is taken from the environment variable
#                    VB_SIGN_PASSWORD (unset: the .pfx has no password). The
#                    password is never given on a command line.
set -euo pipefail
usage() { echo "usage: tools/sign.sh [--build DIR] [--out DIR] [--timestamp URL] CERT.pfx [PASSWORD-FILE]" >&2; exit 2; }
build=$(dirname "$0")/../build/win32 out=""
while [ $# -gt 0 ]; do
  case $1 in
    --build) [ $# -ge 2 ] || usage; build=$2; shift 2 ;;
    --out) [ $# -ge 2 ] || usage; out=$2; shift 2 ;;
    --timestamp) [ $# -ge 2 ] || usage; export VB_SIGN_TIMESTAMP_URL=$2; shift 2 ;;
    -*) usage ;;
    *) break ;;
  esac
done
[ $# -ge 1 ] && [ $# -le 2 ] || usage
command -v osslsigncode >/dev/null || { echo "sign: osslsigncode is not installed (tools/setup.sh installs it)" >&2; exit 1; }
[ -r "$1" ] || { echo "sign: cannot read the certificate $1" >&2; exit 1; }
[ -f "$build/CPackConfig.cmake" ] || { echo "sign: $build is no configured build (cmake --preset win32)" >&2; exit 1; }
grep -q '^set(CPACK_VB_MSI_WXS ".' "$build/CPackConfig.cmake" ||
  { echo "sign: $build is no win32 build: its packages hold no Windows DLLs to sign" >&2; exit 1; }
export VB_SIGN_CERT
VB_SIGN_CERT=$(realpath "$1")
if [ $# -eq 2 ]; then
  [ -r "$2" ] || { echo "sign: cannot read the password file $2" >&2; exit 1; }
  export VB_SIGN_PASSWORD_FILE
  VB_SIGN_PASSWORD_FILE=$(realpath "$2")
fi
out=$(realpath -m "${out:-$build/signed-packages}")
rm -rf "$out"
if ! log=$(cd "$build" && cpack -B "$out" 2>&1); then
  echo "$log" | grep -v '^CPack: -' >&2
  rm -rf "$out"
  echo "sign: nothing was signed" >&2
  exit 1
fi
rm -rf "$out/_CPack_Packages"
echo "sign: signed packages in $out:"
sed 's/^[0-9a-f]*  /  /' "$out/SHA256SUMS"
