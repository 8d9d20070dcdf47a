#!/usr/bin/env bash
# Cross-builds the Windows program with MinGW-w64: qel.exe and the tools (qel-perft.exe,
# qel-bench.exe, qel-eval.exe, qel-book.exe), linked statically, into BUILD_DIR (default
# build-windows/ in the repository). Installs the cross compiler when it is missing.
#   bash scripts/windows.sh [BUILD_DIR]
# The tablebase probing libraries (Gaviota, and Fathom for Syzygy) are built for MinGW from
# Debian's source packages, fetched through apt's source index into BUILD_DIR/tablebase-libraries.
# A library that cannot be fetched or built leaves qel.exe without that kind of table (it says so
# when the option is set); the build goes on.
set -euo pipefail
build=$(realpath -m "${1:-$(dirname "$0")/../build-windows}")
cd "$(dirname "$0")/.."
source scripts/common.sh

InstallMissing g++-mingw-w64-x86-64-posix cmake make

MINGW=x86_64-w64-mingw32
libraries="$build/tablebase-libraries"

Say() { echo "windows.sh: $*" >&2; }

# Debian's own package sources, as deb-src entries, in a private apt set-up under the build folder:
# the system's apt configuration and lists stay as they are.
SourceEntries() {
  local codename
  codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    sed 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources
  elif grep -qs '^deb ' /etc/apt/sources.list; then
    grep '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /'
  else
    printf 'Types: deb-src\nURIs: http://deb.debian.org/debian\nSuites: %s\nComponents: main\n' "$codename"
  fi
}

# Fetches the source packages named into $libraries/download; a package whose original tarball
# did not come is missing there (its Debian part is not needed).
FetchSources() {
  local apt="$libraries/apt"
  rm -rf "$apt"
  mkdir -p "$apt/sources" "$apt/lists/partial" "$apt/cache/archives/partial" "$libraries/download"
  local list="$apt/sources/qel-tablebase-sources.list"
  [ -f /etc/apt/sources.list.d/debian.sources ] && list="$apt/sources/qel-tablebase-sources.sources"
  SourceEntries >"$list"
  local options=(-o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$apt/sources"
    -o Dir::State::Lists="$apt/lists" -o Dir::Cache="$apt/cache" -o APT::Sandbox::User=root)
  if ! apt-get "${options[@]}" update -qq >"$libraries/fetch.log" 2>&1; then
    Say "apt's source index cannot be read (see $libraries/fetch.log)"
  fi
  for package in "$@"; do
    (cd "$libraries/download" && apt-get "${options[@]}" source --download-only "$package") >>"$libraries/fetch.log" 2>&1 &&
      continue
    if ls "$libraries/download/${package}_"*.orig.tar.* >/dev/null 2>&1; then
      Say "apt-get source $package did not fetch every file (see $libraries/fetch.log); its original tarball is all that is built"
    else
      Say "apt-get source $package failed (see $libraries/fetch.log)"
    fi
  done
  # The entry is there for the fetch only.
  rm -rf "$apt"
}

# Unpacks the original tarball of a fetched package into $libraries/$1 after checking it against
# the package's .dsc (which apt checked against the signed index); false when there is none.
Unpack() {
  local package=$1 dsc tarball sum
  dsc=$(ls "$libraries/download/${package}_"*.dsc 2>/dev/null | head -1)
  tarball=$(ls "$libraries/download/${package}_"*.orig.tar.* 2>/dev/null | head -1)
  [ -n "$dsc" ] && [ -n "$tarball" ] || return 1
  sum=$(awk -v name="$(basename "$tarball")" '/^Checksums-Sha256:/{on=1; next} /^[^ ]/{on=0} on && $3 == name {print $1}' "$dsc")
  [ -n "$sum" ] && echo "$sum  $tarball" | sha256sum --quiet -c - >/dev/null 2>&1 || {
    Say "$(basename "$tarball") does not match its .dsc"
    return 1
  }
  rm -rf "$libraries/$package"
  mkdir -p "$libraries/$package"
  tar -xf "$tarball" -C "$libraries/$package" --strip-components=1
}

# Fathom's names are given the prefix fathom_: its tb_init would clash with Gaviota's in one program.
BuildFathom() {
  local source="$libraries/fathom" out="$libraries/fathom-build"
  rm -rf "$out"
  mkdir -p "$out/include"
  # The flags of Debian's own build, assertions on: a damaged table then fails in the check.
  "$MINGW-gcc-posix" -std=gnu99 -O2 -DTB_NO_THREADS -DTB_NO_HW_POP_COUNT -I "$source/src" \
    -c "$source/src/tbprobe.c" -o "$out/tbprobe.o" || return 1
  "$MINGW-nm" -g --defined-only "$out/tbprobe.o" | awk 'NF == 3 {print $3, "fathom_" $3}' >"$out/names"
  "$MINGW-objcopy" --redefine-syms="$out/names" "$out/tbprobe.o" || return 1
  "$MINGW-ar" rcs "$out/libfathom.a" "$out/tbprobe.o" || return 1
  cp "$source/src/tbprobe.h" "$source/src/tbconfig.h" "$out/include/"
}

# The sources and include folders of the library's own makefile.mingw; its compression sources
# need their include folders. Debian's tarball leaves zlib out: Debian's zlib for MinGW stands in.
BuildGaviota() {
  local source="$libraries/gaviotatb" out="$libraries/gaviotatb-build"
  rm -rf "$out"
  mkdir -p "$out/objects" "$out/include"
  MakeVariable() { awk -v name="$1" '$1 == name {on=1} on {print; if ($0 !~ /\\$/) exit}' "$source/makefile.mingw" | sed 's/^[^=]*=//; s/\\//g'; }
  local sources includes objects=()
  sources=$(MakeVariable SRCFILES)
  includes=$(MakeVariable INCLUDE)
  [ -n "$sources" ] || return 1
  for file in $sources; do
    case "$file" in compression/zlib/*) continue ;; esac
    local object="$out/objects/$(echo "${file%.c}" | tr / _).o"
    # As the makefile's default target, assertions on; MINGW picks the library's Windows paths,
    # and _int64 is what the Microsoft compiler also calls __int64.
    (cd "$source" && "$MINGW-gcc-posix" -O2 -DMINGW -D_int64=__int64 $includes -c "$file" -o "$object") || return 1
    objects+=("$object")
  done
  "$MINGW-ar" rcs "$out/libgaviotatb.a" "${objects[@]}" || return 1
  cp "$source/gtb-probe.h" "$out/include/"
}

# Sets the two folders (empty for a library that could not be had). A library built before is
# used again.
fathomDir=""
gaviotaDir=""
BuildTablebaseLibraries() {
  mkdir -p "$libraries"
  local wanted=()
  [ -f "$libraries/fathom-build/libfathom.a" ] || wanted+=(fathom)
  [ -f "$libraries/gaviotatb-build/libgaviotatb.a" ] || wanted+=(gaviotatb)
  if [ ${#wanted[@]} -gt 0 ]; then
    rm -rf "$libraries/download"
    FetchSources "${wanted[@]}"
    for package in "${wanted[@]}"; do
      local kind="Gaviota tables"
      [ "$package" = fathom ] && kind="Syzygy tables"
      if ! Unpack "$package"; then
        Say "no source of $package came, qel.exe is built without $kind"
      elif [ "$package" = fathom ]; then
        BuildFathom || { Say "Fathom does not build, qel.exe is built without $kind"; rm -rf "$libraries/fathom-build"; }
      else
        # The library's zlib: Debian's build for MinGW.
        InstallMissing libz-mingw-w64-dev || Say "libz-mingw-w64-dev cannot be installed"
        BuildGaviota || { Say "Gaviota does not build, qel.exe is built without $kind"; rm -rf "$libraries/gaviotatb-build"; }
      fi
    done
  fi
  [ -f "$libraries/fathom-build/libfathom.a" ] && fathomDir="$libraries/fathom-build"
  [ -f "$libraries/gaviotatb-build/libgaviotatb.a" ] && [ -f "/usr/$MINGW/lib/libz.a" ] && gaviotaDir="$libraries/gaviotatb-build"
  Say "Syzygy tables (Fathom): ${fathomDir:-not built}; Gaviota tables: ${gaviotaDir:-not built}"
}
BuildTablebaseLibraries

cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release \
  -DQEL_WINDOWS_FATHOM_DIR="$fathomDir" -DQEL_WINDOWS_GAVIOTA_DIR="$gaviotaDir" >&2
cmake --build "$build" -j"$BUILD_JOBS" >&2
Say "built in $SECONDS s"
