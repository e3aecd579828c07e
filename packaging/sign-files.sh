#!/usr/bin/env bash
# sign-files.sh FILE...
# Signs each DLL or MSI in place with Authenticode (SHA-256), for the
# packaging step that tools/sign.sh runs. From the environment:
#   VB_SIGN_CERT           the certificate and its key, a PKCS#12 file (.pfx)
#   VB_SIGN_PASSWORD_FILE  a file whose first line is the .pfx's password, or
#   VB_SIGN_PASSWORD       the password itself (neither: the .pfx has none)
#   VB_SIGN_TIMESTAMP_URL  an RFC 3161 time-stamp server, optional
# The password reaches osslsigncode through a pipe, never its command line.
set -euo pipefail
: "${VB_SIGN_CERT:?no certificate given}"
password() {
  if [ -n "${VB_SIGN_PASSWORD_FILE:-}" ]; then
    head -n 1 "$VB_SIGN_PASSWORD_FILE" | tr -d '\r\n'
  else
    printf '%s' "${VB_SIGN_PASSWORD:-}"
  fi
}
[ -z "${VB_SIGN_PASSWORD_FILE:-}" ] || [ -r "$VB_SIGN_PASSWORD_FILE" ] ||
  { echo "sign: cannot read the password file $VB_SIGN_PASSWORD_FILE" >&2; exit 1; }
stamp=()
[ -z "${VB_SIGN_TIMESTAMP_URL:-}" ] || stamp=(-ts "$VB_SIGN_TIMESTAMP_URL")
for file in "$@"; do
  signed="$file.signed"
  rm -f "$signed"
  if ! out=$(osslsigncode sign -pkcs12 "$VB_SIGN_CERT" -readpass <(password) -h sha256 \
               -n "vaultbridge and propstamp plug-ins" "${stamp[@]}" -in "$file" -out "$signed" 2>&1); then
    rm -f "$signed"
    echo "sign: $(basename "$file") was not signed:" >&2; echo "$out" >&2; exit 1
  fi
  mv "$signed" "$file"
done
