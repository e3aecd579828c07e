#!/usr/bin/env bash
# tools/sign.sh [--build DIR] [--out DIR] [--timestamp URL] CERT.pfx [PASSWORD-FILE]
#
# Makes the packages of a win32 build again with every library and program
# they carry signed with Authenticode (SHA-256) by the certificate and key in
# CERT.pfx: in the deploy ZIP the plug-in DLLs and their recording builds, in
# the kit hostsim.exe, the stand-in DLLs and the plug-ins, and in the MSI the
# plug-ins, the MSI itself signed as well. The signed packages and their
# SHA256SUMS go into the output folder; the build is left as it is, unsigned.
# (tools/sign.sh --help prints the options.)
set -euo pipefail
help() {
  cat <<'EOF'
usage: tools/sign.sh [--build DIR] [--out DIR] [--timestamp URL] CERT.pfx [PASSWORD-FILE]

Makes the packages of a win32 build again, signed with Authenticode (SHA-256):
every DLL and hostsim.exe in the deploy ZIP, the kit and the MSI, and the MSI.

  CERT.pfx         the code-signing certificate with its private key (PKCS#12)
  PASSWORD-FILE    a file whose first line is the .pfx's password. Without it
                   the password comes from the environment variable
                   VB_SIGN_PASSWORD; with neither (or an empty one) the .pfx
                   is read as one without a password. The password is never
                   given on a command line.
  --build DIR      the win32 build to package, built already
                   (default: build/win32 of this source tree)
  --out DIR        where the signed packages and their SHA256SUMS go: a new
                   folder, or an empty one (default: DIR/signed-packages of
                   the build, where the last run's packages are replaced).
                   Nothing else is written there, and a folder sign.sh did
                   not make is never removed.
  --timestamp URL  the RFC 3161 time-stamp server of your certificate
                   authority, so that the signatures stay valid after the
                   certificate expires (also VB_SIGN_TIMESTAMP_URL). Without
                   it nothing is sent over the network. A server under
                   .invalid is an example's placeholder and is refused.
  -h, --help       this text

A wrong password, or a file that holds no certificate and key, is said in one
line, and nothing is written.
EOF
}
usage() { echo "usage: tools/sign.sh [--build DIR] [--out DIR] [--timestamp URL] CERT.pfx [PASSWORD-FILE] (--help)" >&2; exit 2; }
die() { echo "sign: $*" >&2; exit 1; }
build=$(dirname "$0")/../build/win32 out=""
while [ $# -gt 0 ]; do
  case $1 in
    --build) [ $# -ge 2 ] || usage; build=$2; shift 2 ;;
    --out) [ $# -ge 2 ] || usage; out=$2; shift 2 ;;
    --timestamp) [ $# -ge 2 ] || usage; export VB_SIGN_TIMESTAMP_URL=$2; shift 2 ;;
    -h|--help) help; exit 0 ;;
    -*) usage ;;
    *) break ;;
  esac
done
[ $# -ge 1 ] && [ $# -le 2 ] || usage
# An example's server (RFC 6761 keeps .invalid from ever resolving) is
# refused before anything is signed or sent.
if [[ ${VB_SIGN_TIMESTAMP_URL:-} =~ ^[a-zA-Z]+://([^/:]*\.)?invalid\.?([:/]|$) ]]; then
  die "--timestamp $VB_SIGN_TIMESTAMP_URL is an example's placeholder: give your certificate authority's time-stamp server"
fi
command -v osslsigncode >/dev/null || die "osslsigncode is not installed (tools/setup.sh installs it)"
[ -r "$1" ] || die "cannot read the certificate $1"
[ -f "$build/CPackConfig.cmake" ] || die "$build is no configured build (cmake --preset win32)"
grep -q '^set(CPACK_VB_MSI_WXS ".' "$build/CPackConfig.cmake" ||
  die "$build is no win32 build: its packages hold no Windows DLLs to sign"
[ -f "$build/bin/vaultbridge.dll" ] || die "$build is not built (cmake --build --preset win32)"
export VB_SIGN_CERT
VB_SIGN_CERT=$(realpath "$1")
[ $# -lt 2 ] || [ -r "$2" ] || die "cannot read the password file $2"

# The output folder must be new or empty, and only a new one is removed on
# a failure. In the default one, the packages of the last run (those its
# SHA256SUMS names) make way first.
made=""
if [ -z "$out" ]; then
  out=$build/signed-packages
  if [ -f "$out/SHA256SUMS" ] && [ ! -L "$out" ]; then
    sed -n 's|^[0-9a-f]\{64\}  \([^/]*\)$|\1|p' "$out/SHA256SUMS" | while IFS= read -r f; do rm -f -- "$out/$f"; done
    rm -f -- "$out/SHA256SUMS"
  fi
fi
if [ -e "$out" ] || [ -L "$out" ]; then
  [ -d "$out" ] && [ ! -L "$out" ] || die "$out is not a folder: give --out a new or empty folder"
  [ -z "$(ls -A "$out")" ] || die "$out is not empty: give --out a new or empty folder"
else
  mkdir "$out" 2>/dev/null || die "cannot make the folder $out"
  made=$out
fi
out=$(realpath "$out")
stage=$(mktemp -d "${TMPDIR:-/tmp}/vb-sign.XXXXXXXX")
trap 'rm -rf "$stage"; [ -z "$made" ] || [ -n "$(ls -A "$made" 2>/dev/null)" ] || rmdir "$made"' EXIT
# The password file is read once (it may be a pipe), into the private
# staging folder.
if [ $# -eq 2 ]; then
  export VB_SIGN_PASSWORD_FILE=$stage/password
  (umask 077 && head -n 1 "$2" >"$VB_SIGN_PASSWORD_FILE") || die "cannot read the password file $2"
fi

# The certificate and its password, tried on a copy of one DLL first (with
# no time stamp: nothing is sent): a wrong one is one line here rather than
# a packaging step's failure.
cp "$build/bin/vaultbridge.dll" "$stage/try.dll"
if ! VB_SIGN_TIMESTAMP_URL="" bash "$(dirname "$0")/../packaging/sign-files.sh" "$stage/try.dll" 2>"$stage/try.log"; then
  die "cannot sign with $1: $(head -n 1 "$stage/try.log" | sed 's/^sign: try\.dll was not signed: //'); nothing was signed"
fi

# CPack stages in a folder of its own; the packages reach --out only when
# every one of them is made and signed.
export VB_SIGN_REASON_FILE=$stage/reason
if ! log=$(cd "$build" && cpack -B "$stage/cpack" -D CPACK_VB_PACKAGES_DIR="$stage/packages" 2>&1); then
  if [ -s "$VB_SIGN_REASON_FILE" ]; then cat "$VB_SIGN_REASON_FILE" >&2; else grep -v '^CPack: -' <<<"$log" >&2; fi
  die "nothing was signed"
fi
mv "$stage/packages"/* "$out/"
echo "sign: signed packages in $out:"
sed 's/^[0-9a-f]*  /  /' "$out/SHA256SUMS"
