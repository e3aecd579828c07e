#!/usr/bin/env bash
# check_signing.sh BUILD_DIR SOURCE_DIR
# tools/sign.sh with a throwaway self-signed certificate (made by the
# openssl commands of INSTALL.txt, its password in a file): every DLL and
# hostsim.exe in both ZIPs and the MSI carry a signature that osslsigncode
# verifies against that certificate, and an unsigned DLL fails the same
# check. The signed kit then plays the demo under Wine with the signed
# plug-ins. A .pfx without a password signs too, into an empty folder that
# was there. The output folder: one that holds anything (the working folder
# with --out .) is refused and left as it was, and a failure removes only a
# folder sign.sh made. A wrong password is one line and signs nothing, a
# failure while packaging is the signing step's own line; the
# password in the environment is read; --help names every option; the
# time-stamp example of INSTALL.txt is refused before anything is sent.
set -euo pipefail
build=$(realpath "$1") source=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "$*"; exit 1; }
cd "$work"

printf 'a throwaway password\n' >password
# INSTALL.txt's throwaway certificate, made by its commands as they are
# shown (a line ending in a backslash goes on in the next one).
install_txt() { tr -d '\r' <"$source/packaging/INSTALL.txt" | sed -e :a -e '/\\$/N; s/\\\n *//; ta'; }
mapfile -t made < <(install_txt | sed -n 's/^ *\(openssl .*\)$/\1/p')
[ ${#made[@]} = 2 ] || fail "INSTALL.txt shows not two openssl commands for a test certificate: ${made[*]}"
for command in "${made[@]}"; do
  bash -c "${command//PASSWORD-FILE/password}" 2>/dev/null || fail "INSTALL.txt's $command failed"
done
mv test.crt cert.pem && mv test.pfx cert.pfx && mv test.key key.pem
install_txt | grep -qx '    osslsigncode verify -CAfile test.crt -in vaultbridge.dll' ||
  fail "INSTALL.txt shows no osslsigncode verify of a signed DLL"
"$source/tools/sign.sh" --build "$build" --out signed cert.pfx password >/dev/null || fail "tools/sign.sh failed"
(cd signed && sha256sum --quiet -c SHA256SUMS) || fail "the signed packages' SHA256SUMS does not match them"

verify() {  # verify FILE: its signature is sound and made by the throwaway certificate
  local out
  out=$(osslsigncode verify -CAfile cert.pem -in "$1" 2>&1) && grep -q '^Signature verification: ok' <<<"$out" &&
    grep -q 'Subject: /CN=Test signer' <<<"$out"
}
mkdir unpacked
(cd unpacked && for z in ../signed/*.zip; do cmake -E tar xf "$z"; done)
configured() { tr -d '\r' <"$build/CPackConfig.cmake" | sed -n "s/^set(CPACK_VB_$1 \"\\(.*\\)\")\$/\\1/p" | tr ';' ' '; }
libraries=$(configured DEPLOY_LIBRARIES)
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
recording=$(configured RECORDING_LIBRARIES)
[ -n "$recording" ] || fail "the build names no recording builds"
# The kit's own: hostsim.exe and the stand-in libraries.
binaries=$(configured KIT_BINARIES)
grep -qw hostsim.exe <<<"$binaries" || fail "the kit's binaries to sign leave out hostsim.exe: $binaries"
# The probe, signed in the deploy ZIP, stands in the kit beside the plug-ins.
probes=$(for p in $(configured PROBE_LIBRARIES); do basename "$p"; done)
[ "$(cd unpacked/hostsim-kit-* && ls *.dll *.exe | sort)" = "$(printf '%s\n' $libraries $binaries $probes | sort)" ] ||
  fail "the kit holds binaries that are not signed: $(cd unpacked/hostsim-kit-* && ls *.dll *.exe | tr '\n' ' ')"
for f in $(for l in $recording; do echo unpacked/vaultbridge-propstamp-*/"$l"; done) \
         $(for b in $binaries; do echo unpacked/hostsim-kit-*/"$b"; done); do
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

# A .pfx without a password, into an empty folder that is there already.
openssl pkcs12 -export -out bare.pfx -inkey key.pem -in cert.pem -passout pass:
mkdir empty-out
"$source/tools/sign.sh" --build "$build" --out empty-out bare.pfx >/dev/null || fail "tools/sign.sh with a .pfx without a password failed"
verify "$(ls empty-out/*.msi)" || fail "with a .pfx without a password the MSI is not signed"
[ "$(ls empty-out)" = "$(ls signed)" ] || fail "the signed packages differ in name: $(ls empty-out | tr '\n' ' ')"

# The password in the environment, read by the signing step itself.
cp "$build/bin/vaultbridge.dll" env.dll
VB_SIGN_CERT=cert.pfx VB_SIGN_PASSWORD="a throwaway password" bash "$source/packaging/sign-files.sh" env.dll ||
  fail "signing with the password in VB_SIGN_PASSWORD failed"
verify env.dll || fail "with the password in VB_SIGN_PASSWORD the DLL is not signed"

# Output folders that hold anything are refused, and left as they were:
# the working folder itself, too.
mkdir -p busy/sub && echo mine >busy/notes.txt
for out in busy .; do
  if (cd busy && "$source/tools/sign.sh" --build "$build" --out "$([ $out = . ] && echo . || echo ../busy)" ../cert.pfx ../password \
        >../refused.log 2>&1); then
    fail "tools/sign.sh --out $out wrote into a folder that holds files"
  fi
  grep -q "is not empty" refused.log || fail "--out $out: not refused as a folder that holds files: $(cat refused.log)"
  [ "$(cd busy && find . | sort | tr '\n' ' ')" = ". ./notes.txt ./sub " ] || fail "--out $out changed the folder: $(cd busy && find .)"
done

# The default folder, the build's signed-packages/, holding a file of the
# user's: refused, and the file stays.
if [ ! -e "$build/signed-packages" ]; then
  mkdir "$build/signed-packages" && echo mine >"$build/signed-packages/notes.txt"
  if "$source/tools/sign.sh" --build "$build" cert.pfx password >default.log 2>&1; then fail "sign.sh wrote into a folder of the user's"; fi
  grep -q "is not empty" default.log && [ "$(ls "$build/signed-packages")" = notes.txt ] ||
    fail "the default folder with a file of the user's: $(cat default.log; ls "$build/signed-packages")"
  rm -r "$build/signed-packages"
fi

# A wrong password: one line, nothing signed; a folder sign.sh made is gone,
# an empty one that was there stays.
mkdir kept
for out in wrong kept; do
  if VB_SIGN_PASSWORD=wrong "$source/tools/sign.sh" --build "$build" --out $out cert.pfx >wrong.log 2>&1; then
    fail "tools/sign.sh signed with a wrong password"
  fi
  [ "$(wc -l <wrong.log)" = 1 ] && grep -q "^sign: cannot sign with cert.pfx: .*Wrong password" wrong.log ||
    fail "a wrong password is not said in one line: $(cat wrong.log)"
done
[ ! -e wrong ] || fail "a failed signing left $(ls wrong)"
[ -d kept ] && [ -z "$(ls -A kept)" ] || fail "a failed signing removed or wrote into the folder it was given"

# A failure while packaging (here a time-stamp server that refuses, on
# this machine) is the signing step's one line, and nothing is left.
if "$source/tools/sign.sh" --build "$build" --timestamp http://127.0.0.1:9/ --out stamp cert.pfx password >stamp.log 2>&1; then
  fail "tools/sign.sh signed with a time-stamp server that is not there"
fi
[ "$(head -n 1 stamp.log)" = "sign: vaultbridge.dll was not signed: HTTP failure: Failed to get data from http://127.0.0.1:9/" ] &&
  [ "$(wc -l <stamp.log)" = 2 ] || fail "a failed time stamp is not said in its line: $(cat stamp.log)"
[ ! -e stamp ] || fail "a failed signing left $(ls stamp)"

# --help explains every option the command line takes.
options=$(sed -n 's/^ *\(-[-a-z|]*\)) .*/\1/p' "$source/tools/sign.sh" | tr '|' ' ')
[ -n "$options" ] || fail "no options found in tools/sign.sh"
helptext=$("$source/tools/sign.sh" --help) || fail "tools/sign.sh --help failed"
for o in $options; do
  grep -Eq "^  ([-a-z]+, )?$o( |,)" <<<"$helptext" || fail "tools/sign.sh --help does not explain $o"
done

# INSTALL.txt's signing command, copied as it is: its time-stamp server is a
# placeholder, refused before anything is signed or sent.
example=$(install_txt | sed -n 's/^ *\(tools\/sign\.sh --timestamp .*\)$/\1/p')
[ -n "$example" ] || fail "INSTALL.txt shows no tools/sign.sh --timestamp command"
read -ra words <<<"$example"
if "$source/${words[0]}" --build "$build" "${words[@]:1}" >example.log 2>&1; then fail "INSTALL.txt's example signed: $example"; fi
grep -q "is an example's placeholder" example.log || fail "INSTALL.txt's example is not refused as one: $(cat example.log)"
echo "the signed packages: $checked libraries and programs and the MSI verified against the throwaway certificate; the signed plug-ins play the demo; the password from a file, the environment or none; a wrong one is one line and signs nothing; busy output folders are refused and kept"
