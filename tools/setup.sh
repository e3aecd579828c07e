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
  libre2-dev unicode-data dpkg-dev  # --filter's regular expressions; RE2's sources and tables for the cross build
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  $sudo dpkg --add-architecture i386
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
fi

# RE2 for the cross build: Debian has no MinGW build of it, so the win32
# preset compiles Debian's own source package of the libre2-dev installed
# above, kept in /usr/src/re2 as googletest's sources are in /usr/src. The
# source package is fetched through a list of source archives of this
# machine's own, made from its package archives: the machine's apt setup is
# left as it is. Debian's source lacks the tables its packaging generates
# from the Unicode data; they are generated here as the packaging does.
if [ ! -f /usr/src/re2/re2/unicode_groups.cc ]; then
  echo "setup: fetching RE2's sources into /usr/src/re2"
  work=$(mktemp -d)
  chmod 755 "$work"  # apt fetches as its own user
  trap 'rm -rf "$work"' EXIT
  mkdir -p "$work/parts" "$work/lists/partial"
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && sed 's/^Types: deb$/Types: deb-src/' "$f" > "$work/parts/$(basename "$f")"
  done
  [ -f /etc/apt/sources.list ] && sed -n 's/^deb /deb-src /p' /etc/apt/sources.list > "$work/sources.list"
  touch "$work/sources.list"
  apt=(-o "Dir::Etc::SourceList=$work/sources.list" -o "Dir::Etc::SourceParts=$work/parts"
       -o "Dir::State::Lists=$work/lists")
  $sudo apt-get -qq "${apt[@]}" update
  version=$(dpkg-query -W -f='${source:Version}' libre2-dev)
  (cd "$work" && $sudo apt-get -qq "${apt[@]}" source "re2=$version" >/dev/null 2>&1)
  src=$(echo "$work"/re2-*/)
  [ -d "$src" ] || { echo "setup: could not fetch the source package re2=$version" >&2; exit 1; }
  $sudo make -s -C "$src" REBUILD_TABLES=1 re2/perl_groups.cc re2/unicode_casefold.cc re2/unicode_groups.cc
  $sudo rm -rf /usr/src/re2
  $sudo mv "$src" /usr/src/re2
fi
