#!/usr/bin/env bash
# Installs what the builds need from Debian's packages: the native and
# sanitizer toolchains, MinGW-w64 for the 32-bit DLLs, Wine to run them, and
# the test libraries. Does nothing when everything is there already.
set -euo pipefail

packages=(
  cmake ninja-build g++ clang libclang-rt-14-dev
  libgtest-dev googletest libbenchmark-dev nlohmann-json3-dev libdtl-dev
  g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix mingw-w64-i686-dev binutils-mingw-w64-i686
  wine wine32:i386 wine64 locales libxml2-utils  # wine64: the MSI's test on 64-bit Windows
  zip msitools wixl osslsigncode  # the packages: ZIPs, the MSI, signing
  libedit-dev
  tmux
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "setup: installing ${missing[*]}"
$sudo dpkg --add-architecture i386
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
