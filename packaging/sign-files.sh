#!/usr/bin/env bash
# sign-files.sh FILE...
# Signs each DLL, EXE or MSI in place with Authenticode (SHA-256), for the
# packaging step that tools/sign.sh runs. From the environment:
#   VB_SIGN_CERT           the certificate and its key, a PKCS#12 file (.pfx)
#   VB_SIGN_PASSWORD_FILE  a file whose first line is the .pfx's password, or
#   VB_SIGN_PASSWORD       the password itself (neither, or an empty one: the
#                          .pfx has none)
#   VB_SIGN_TIMESTAMP_URL  an RFC 3161 time-stamp server, optional
#   VB_SIGN_REASON_FILE    where the reason of a failure is written too
#                          (CMake's message would wrap it), optional
# The password reaches osslsigncode through a pipe, never its command line.
# A failure is said in one line, "sign: FILE was not signed: REASON".
set -euo pipefail
: "${VB_SIGN_CERT:?no certificate given}"
if [ -n "${VB_SIGN_PASSWORD_FILE:-}" ]; then
  [ -r "$VB_SIGN_PASSWORD_FILE" ] || { echo "sign: cannot read the password file $VB_SIGN_PASSWORD_FILE" >&2; exit 1; }
  password=$(head -n 1 "$VB_SIGN_PASSWORD_FILE" | tr -d '\r\n')
else
  password=${VB_SIGN_PASSWORD:-}
fi
# osslsigncode refuses an empty password file: a .pfx without a password is
# read with none.
pass=()
[ -z "$password" ] || pass=(-readpass /dev/stdin)
stamp=()
[ -z "${VB_SIGN_TIMESTAMP_URL:-}" ] || stamp=(-ts "$VB_SIGN_TIMESTAMP_URL")
for file in "$@"; do
  signed="$file.signed"
  rm -f "$signed"
  if ! out=$(printf '%s' "$password" | osslsigncode sign -pkcs12 "$VB_SIGN_CERT" "${pass[@]}" -h sha256 \
               -n "vaultbridge and propstamp plug-ins" "${stamp[@]}" -in "$file" -out "$signed" 2>&1); then
    rm -f "$signed"
    # osslsigncode's first line says what went wrong ("Failed to parse PKCS#12
    # file: ... (Wrong password?)"); the rest is OpenSSL's trace of it.
    reason="sign: $(basename "$file") was not signed: $(grep -v -e '^Failed$' -e '^$' <<<"$out" | head -n 1)"
    echo "$reason" >&2
    [ -z "${VB_SIGN_REASON_FILE:-}" ] || echo "$reason" >"$VB_SIGN_REASON_FILE"
    exit 1
  fi
  mv "$signed" "$file"
done
