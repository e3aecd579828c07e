#!/usr/bin/env bash
# check_signing.sh BUILD_DIR SOURCE_DIR
# tools/sign.sh with a throwaway self-signed certificate (made here with
# openssl, its password in a file): every deploy DLL in both ZIPs and the MSI
# carry a signature that osslsigncode verifies against that certificate, and
# an unsigned DLL fails the same check. The signed kit then plays the demo
# under Wine with the signed plug-ins. The password in the environment signs
# too; a wrong one there signs nothing and leaves no packages. No time-stamp
# server is contacted.
set -euo pipefail
build=$(realpath "$1") source=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "$*"; exit 1; }
cd "$work"

printf 'a throwaway password\n' >password
openssl req -x509 -newkey rsa:2048 -nodes -keyout key.pem -out cert.pem -days 2 -subj "/CN=Throwaway test signer" \
  -addext "extendedKeyUsage=codeSigning" -addext "keyUsage=digitalSignature" 2>/dev/null
openssl pkcs12 -export -out cert.pfx -inkey key.pem -in cert.pem -passout file:password
"$source/tools/sign.sh" --build "$build" --out signed cert.pfx password >/dev/null || fail "tools/sign.sh failed"
(cd signed && sha256sum --quiet -c SHA256SUMS) || fail "the signed packages' SHA256SUMS does not match them"

verify() {  # verify FILE: its signature is sound and made by the throwaway certificate
  local out
  out=$(osslsigncode verify -CAfile cert.pem -in "$1" 2>&1) && grep -q '^Signature verification: ok' <<<"$out" &&
    grep -q 'Subject: /CN=Throwaway test signer' <<<"$out"
}
mkdir unpacked
(cd unpacked && for z in ../signed/*.zip; do cmake -E tar xf "$z"; done)
libraries=$(tr -d '\r' <"$build/CPackConfig.cmake" | sed -n 's/^set(CPACK_VB_DEPLOY_LIBRARIES "\(.*\)")$/\1/p' | tr ';' ' ')
[ -n "$libraries" ] || fail "the build names no deploy libraries"
checked=0
for l in $libraries; do
  for f in unpacked/*/"$l"; do
    verify "$f" || fail "$f: no sound signature: $(osslsigncode verify -CAfile cert.pem -in "$f" 2>&1 | tail -n 3)"
    checked=$((checked + 1))
  done
done
[ "$checked" -eq $(($(wc -w <<<"$libraries") * 2)) ] || fail "$checked signed libraries in the two ZIPs, not each of $libraries twice"
# The recording builds, in the deploy ZIP alone.
recording=$(tr -d '\r' <"$build/CPackConfig.cmake" | sed -n 's/^set(CPACK_VB_RECORDING_LIBRARIES "\(.*\)")$/\1/p' | tr ';' ' ')
[ -n "$recording" ] || fail "the build names no recording builds"
for l in $recording; do
  f=$(echo unpacked/vaultbridge-propstamp-*/"$l")
  verify "$f" || fail "$f: no sound signature: $(osslsigncode verify -CAfile cert.pem -in "$f" 2>&1 | tail -n 3)"
  checked=$((checked + 1))
done
# The probe, in the deploy ZIP's probe/ and, the same signed file, in the kit.
probe=$(tr -d '\r' <"$build/CPackConfig.cmake" | sed -n 's/^set(CPACK_VB_PROBE_LIBRARIES "\(.*\)")$/\1/p')
[ -n "$probe" ] || fail "the build names no probe"
f=$(echo unpacked/vaultbridge-propstamp-*/"$probe")
verify "$f" || fail "$f: no sound signature: $(osslsigncode verify -CAfile cert.pem -in "$f" 2>&1 | tail -n 3)"
cmp -s "$f" unpacked/hostsim-kit-*/"$(basename "$probe")" || fail "the kit's $(basename "$probe") is not the signed one"
msi=$(ls signed/*.msi)
verify "$msi" || fail "$msi: no sound signature: $(osslsigncode verify -CAfile cert.pem -in "$msi" 2>&1 | tail -n 3)"
# The control: an unsigned DLL fails the check.
! verify "$build/bin/vaultbridge.dll" || fail "the unsigned vaultbridge.dll passes the signature check"

# The signed plug-ins load and play the demo, in the kit beside them.
kit=$(echo unpacked/hostsim-kit-*)
for l in $libraries; do cmp -s "$kit/$l" "unpacked/vaultbridge-propstamp-"*"/$l" || fail "$kit/$l: not the signed $l"; done
(cd "$kit" && env WINEPREFIX="$build/wineprefix" WINEARCH=win32 WINEDLLOVERRIDES="mscoree,mshtml=" WINEDEBUG=-all,err+module \
  wine hostsim.exe --root "$work/root" --check 'demo\demo.expected' 'demo\demo.session' >"$work/demo.out" 2>&1) ||
  { cat "$work/demo.out"; fail "the signed plug-ins did not play the demo"; }

# The password from the environment instead of a file.
VB_SIGN_PASSWORD="a throwaway password" "$source/tools/sign.sh" --build "$build" --out from-env cert.pfx >/dev/null ||
  fail "tools/sign.sh with the password in VB_SIGN_PASSWORD failed"
verify "$(ls from-env/*.msi)" || fail "with the password in VB_SIGN_PASSWORD the MSI is not signed"

# A wrong password, from the environment: nothing signed, no packages.
if VB_SIGN_PASSWORD=wrong "$source/tools/sign.sh" --build "$build" --out wrong cert.pfx >wrong.log 2>&1; then
  fail "tools/sign.sh signed with a wrong password"
fi
[ ! -e wrong ] || fail "a failed signing left $(ls wrong)"
grep -q "was not signed" wrong.log || fail "a wrong password is not reported: $(cat wrong.log)"
echo "the signed packages: $checked libraries and the MSI verified against the throwaway certificate; the signed plug-ins play the demo; the password from a file or the environment, and a wrong one signs nothing"
