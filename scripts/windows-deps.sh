#!/usr/bin/env bash
# Builds the Windows toolchain prefix the Windows program is cross-built against: Qt 6.4 (qtbase),
# ICU 72, SQLite, QCoro and qtkeychain, all from Debian's sources, cross-compiled with mingw-w64.
# The prefix goes into a cache folder outside the checkout named by the versions, so a second run
# costs nothing.
#   scripts/windows-deps.sh              builds what is missing and prints the prefix's path last
#   scripts/windows-deps.sh --print      prints the prefix's path when it is complete (else exits 1)
#   scripts/windows-deps.sh PART...      builds only those parts (icu sqlite qtbase qcoro qtkeychain)
# JOBS sets the parallel compile steps (default: the number of cores).
set -euo pipefail
source "$(dirname "$0")/lib.sh"
root="$KESTRAVA_ROOT"

QT_DEB=6.4.2+dfsg-10 ICU_DEB=72.1-3+deb12u1 SQLITE_DEB=3.40.1-2+deb12u2
# Debian's pool no longer holds the packaging of its QCoro and qtkeychain versions, only the
# original tarballs of these releases; their checksums are pinned here instead of a signed .dsc.
QCORO_VER=0.12.0 QCORO_SHA256=809afafab61593f994c005ca6e242300e1e3e7f4db8b5d41f8c642aab9450fbc
KEYCHAIN_VER=0.15.0 KEYCHAIN_SHA256=f4254dc8f0933b06d90672d683eab08ef770acd8336e44dfa030ce041dc2ca22
# Raise RECIPE when the way a part is built changes, so older caches are not taken for it.
RECIPE=2
key="qt${QT_DEB%%+*}-icu${ICU_DEB%%-*}-sqlite${SQLITE_DEB%%-*}-qcoro$QCORO_VER-qtkeychain$KEYCHAIN_VER-r$RECIPE"
cache="${KESTRAVA_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/kestrava-windows}/$key"
prefix="$cache/prefix" work="$cache/work" src="$cache/../src"
JOBS="${JOBS:-$(nproc)}"

if [ "${1:-}" = "--print" ]; then
  [ -f "$prefix/.complete" ] && { echo "$prefix"; exit 0; }
  exit 1
fi
if [ -f "$prefix/.complete" ] && [ $# -eq 0 ]; then echo "$prefix"; exit 0; fi
parts=("$@")
[ ${#parts[@]} -eq 0 ] && parts=(icu sqlite qtbase qcoro qtkeychain)
one=0; [ "${1:-}" = "--one" ] && one=1

# What building the prefix and then the program (scripts/windows-build.sh, whose zip too) needs.
PKGS=(build-essential cmake ninja-build pkg-config python3 curl xz-utils dpkg-dev
      g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
      qt6-base-dev qt6-base-dev-tools tcl zip)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

[ $one -eq 1 ] || cat <<MSG
Building the Windows toolchain prefix into $cache
  from Debian 12's sources of qt6-base $QT_DEB, icu $ICU_DEB and sqlite3 $SQLITE_DEB (through
  apt-get source, with a deb-src entry added for the mirror apt already uses) and the release
  tarballs of QCoro $QCORO_VER and qtkeychain $KEYCHAIN_VER from Debian's pool: about 90 MB to download.
  ${missing[*]:+Debian packages to install first: ${missing[*]}}
  It takes about an hour on 8 free cores (Qt is most of it), needs about 6 GB of disk while it
  builds and keeps about 250 MB; the build folders are removed once the prefix is whole.
MSG

if [ $one -eq 0 ] && [ ${#missing[@]} -gt 0 ]; then
  phase "installing packages: updating the package lists" windeps-update.log as_root apt-get update
  phase "installing packages" windeps-install.log as_root apt-get install -y --no-install-recommends "${missing[@]}"
fi
mkdir -p "$prefix" "$work" "$src"
src="$(cd "$src" && pwd)"

# The deb-src entries: the same mirror and key as apt's own binary entries.
add_sources() {
  local list=/etc/apt/sources.list.d/kestrava-src.sources mirror
  [ -f "$list" ] && return 0
  mirror=$(grep -h '^URIs:' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -n1 | awk '{print $2}')
  mirror=${mirror:-http://deb.debian.org/debian}
  printf 'Types: deb-src\nURIs: %s\nSuites: bookworm\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
    "$mirror" > /tmp/kestrava-src.sources
  as_root install -m 644 /tmp/kestrava-src.sources "$list"
  as_root apt-get update
}

fetch() {
  cd "$src"
  local need=()
  [ -f "qt6-base_$QT_DEB.dsc" ] || need+=("qt6-base=$QT_DEB")
  [ -f "icu_$ICU_DEB.dsc" ] || need+=("icu=$ICU_DEB")
  [ -f "sqlite3_$SQLITE_DEB.dsc" ] || need+=("sqlite3=$SQLITE_DEB")
  if [ ${#need[@]} -gt 0 ]; then
    add_sources
    apt-get source --download-only "${need[@]}"
  fi
  local pool=$(dirname "$(grep -h '^URIs:' /etc/apt/sources.list.d/kestrava-src.sources | head -n1 | awk '{print $2}')/x")
  [ -f "qcoro_$QCORO_VER.orig.tar.gz" ] || curl -fsSLO "$pool/pool/main/q/qcoro/qcoro_$QCORO_VER.orig.tar.gz"
  [ -f "qtkeychain_$KEYCHAIN_VER.orig.tar.gz" ] || curl -fsSLO "$pool/pool/main/q/qtkeychain/qtkeychain_$KEYCHAIN_VER.orig.tar.gz"
  echo "$QCORO_SHA256  qcoro_$QCORO_VER.orig.tar.gz" | sha256sum -c
  echo "$KEYCHAIN_SHA256  qtkeychain_$KEYCHAIN_VER.orig.tar.gz" | sha256sum -c
}

# unpack DSC DIR: Debian's source with its patches applied (dpkg-source checks the signatures
# and checksums the .dsc names).
unpack() {
  [ -d "$work/$2" ] || dpkg-source --no-check -x "$src/$1" "$work/$2"
}

host=x86_64-w64-mingw32
cc=$host-gcc-posix cxx=$host-g++-posix
toolchain="$root/cmake/mingw-w64.cmake"
export KESTRAVA_WINDOWS_PREFIX="$prefix"

build_icu() {
  unpack "icu_$ICU_DEB.dsc" icu
  # The tools that build ICU's data have to run here: a native build first.
  mkdir -p "$work/icu-native" && cd "$work/icu-native"
  [ -f config.status ] || "$work/icu/source/configure" --disable-tests --disable-samples --disable-extras
  make -j"$JOBS"
  # The source package holds ICU's data only prebuilt (no locale sources to filter), so the data
  # DLL is the whole 31 MB.
  mkdir -p "$work/icu-win" && cd "$work/icu-win"
  [ -f config.status ] || CC=$cc CXX=$cxx \
    "$work/icu/source/configure" --host=$host --with-cross-build="$work/icu-native" --prefix="$prefix" \
      --enable-shared --disable-static --disable-tests --disable-samples --disable-extras --disable-tools \
      --with-data-packaging=library
  make -j"$JOBS"
  make install
  # The DLLs belong beside the program, where the packaging takes them from.
  mkdir -p "$prefix/bin"
  for dll in "$prefix"/lib/icu*.dll; do [ -f "$dll" ] && mv "$dll" "$prefix/bin/"; done
  return 0
}

build_sqlite() {
  unpack "sqlite3_$SQLITE_DEB.dsc" sqlite3
  mkdir -p "$work/sqlite-win" && cd "$work/sqlite-win"
  local s="$work/sqlite3"
  [ -f sqlite3.c ] || { cd "$s" && [ -f sqlite3.c ] || { ./configure >/dev/null && make sqlite3.c; }; cp sqlite3.c sqlite3.h sqlite3ext.h "$work/sqlite-win/"; }
  cd "$work/sqlite-win"
  # Debian's compile options (debian/rules), so the Windows book behaves like the Linux one.
  $cc -O2 -shared -o libsqlite3-0.dll sqlite3.c -Wl,--out-implib,libsqlite3.dll.a \
    -DSQLITE_API='__declspec(dllexport)' \
    -DSQLITE_SECURE_DELETE -DSQLITE_ENABLE_COLUMN_METADATA -DSQLITE_ENABLE_FTS3 \
    -DSQLITE_ENABLE_FTS3_PARENTHESIS -DSQLITE_ENABLE_RTREE=1 -DSQLITE_SOUNDEX=1 \
    -DSQLITE_ENABLE_UNLOCK_NOTIFY -DSQLITE_OMIT_LOOKASIDE=1 -DSQLITE_ENABLE_DBSTAT_VTAB \
    -DSQLITE_ENABLE_UPDATE_DELETE_LIMIT=1 -DSQLITE_ENABLE_LOAD_EXTENSION -DSQLITE_ENABLE_JSON1 \
    -DSQLITE_LIKE_DOESNT_MATCH_BLOBS -DSQLITE_THREADSAFE=1 -DSQLITE_ENABLE_FTS4 \
    -DSQLITE_ENABLE_FTS5 -DSQLITE_ENABLE_STMT_SCANSTATUS -DSQLITE_ENABLE_DBPAGE_VTAB \
    -DSQLITE_ENABLE_SESSION -DSQLITE_ENABLE_PREUPDATE_HOOK -DSQLITE_DEFAULT_FOREIGN_KEYS=0 \
    -DSQLITE_MAX_SCHEMA_RETRY=25 -DSQLITE_ENABLE_MATH_FUNCTIONS
  mkdir -p "$prefix/bin" "$prefix/lib" "$prefix/include"
  cp libsqlite3-0.dll "$prefix/bin/"
  cp libsqlite3.dll.a "$prefix/lib/"
  cp sqlite3.h sqlite3ext.h "$prefix/include/"
}

build_qtbase() {
  unpack "qt6-base_$QT_DEB.dsc" qtbase
  # Qt 6.4.2's Windows platform plugin reaches for two things its own features leave out: the
  # dynamic-GL context when OpenGL is off (dynamicgl stays on), and the DirectWrite font database,
  # which Gui builds only with Direct2D. Each use gets the missing condition; nothing else of Qt's
  # source changes, and the plugin takes the GDI font database as it does by default.
  local plugin="$work/qtbase/src/plugins/platforms/windows"
  sed -i 's/^#if QT_CONFIG(dynamicgl)$/#if QT_CONFIG(dynamicgl) \&\& QT_CONFIG(opengl)/' "$plugin/qwindowswindow.cpp"
  sed -i 's/^#if QT_CONFIG(directwrite3)$/#if QT_CONFIG(directwrite3) \&\& QT_CONFIG(direct2d)/' "$plugin/qwindowsintegration.cpp"
  # The features the program does not use are off (GL, D-Bus, SQL, printing, XML, OpenSSL: TLS
  # goes through Schannel); zlib, PNG, FreeType, HarfBuzz and PCRE2 come from Qt's own copies.
  # Debian's source lacks the Wintab headers, so no tablet events.
  cmake -S "$work/qtbase" -B "$work/qtbase-build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DBUILD_SHARED_LIBS=ON -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
    -DFEATURE_opengl=OFF -DFEATURE_dbus=OFF -DFEATURE_sql=OFF -DFEATURE_printsupport=OFF \
    -DFEATURE_xml=OFF -DFEATURE_openssl=OFF -DFEATURE_schannel=ON -DFEATURE_vulkan=OFF \
    -DFEATURE_direct2d=OFF -DFEATURE_tabletevent=OFF -DFEATURE_zstd=OFF -DFEATURE_icu=OFF \
    -DFEATURE_system_zlib=OFF -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF \
    -DFEATURE_system_freetype=OFF -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_pcre2=OFF \
    -DFEATURE_sql_sqlite=OFF -DFEATURE_gif=OFF -DFEATURE_jpeg=OFF
  cmake --build "$work/qtbase-build" -j"$JOBS"
  cmake --install "$work/qtbase-build"
}

build_qcoro() {
  # Static: a QCoro DLL does not export the awaiters nested in its classes (a QTimer's, used by
  # sleepFor), so a program linking the DLL misses them.
  [ -d "$work/qcoro" ] || { mkdir -p "$work/qcoro" && tar -xzf "$src/qcoro_$QCORO_VER.orig.tar.gz" -C "$work/qcoro" --strip-components=1; }
  cmake -S "$work/qcoro" -B "$work/qcoro-build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release -DUSE_QT_VERSION=6 -DBUILD_SHARED_LIBS=OFF \
    -DQCORO_BUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF -DQCORO_BUILD_TESTING=OFF -DQCORO_WITH_QTDBUS=OFF -DQCORO_WITH_QML=OFF \
    -DQCORO_WITH_QTQUICK=OFF -DQCORO_WITH_QTWEBSOCKETS=OFF -DQCORO_WITH_QTTEST=OFF \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
  cmake --build "$work/qcoro-build" -j"$JOBS"
  cmake --install "$work/qcoro-build"
}

build_qtkeychain() {
  [ -d "$work/qtkeychain" ] || { mkdir -p "$work/qtkeychain" && tar -xzf "$src/qtkeychain_$KEYCHAIN_VER.orig.tar.gz" -C "$work/qtkeychain" --strip-components=1; }
  # Its Windows build passes MSVC's /utf-8, which gcc takes for a file name; gcc reads UTF-8 already.
  sed -i 's#add_definitions( /utf-8 -DUNICODE )#add_definitions( -DUNICODE )#' "$work/qtkeychain/qtkeychain/CMakeLists.txt"
  cmake -S "$work/qtkeychain" -B "$work/qtkeychain-build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release -DBUILD_WITH_QT6=ON -DBUILD_SHARED_LIBS=ON \
    -DBUILD_TRANSLATIONS=OFF -DBUILD_TEST_APPLICATION=OFF -DUSE_CREDENTIAL_STORE=ON \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
  cmake --build "$work/qtkeychain-build" -j"$JOBS"
  cmake --install "$work/qtkeychain-build"
}

# Each part runs in its own shell so that its first failing step stops it (phase tests the result).
if [ "${1:-}" = "--one" ]; then "$2"; exit 0; fi
phase "Windows prefix: fetching the sources" windeps-fetch.log bash "$0" --one fetch
start=$SECONDS
for p in "${parts[@]}"; do
  [ -f "$cache/$p.done" ] && continue
  t=$SECONDS
  phase "Windows prefix: building $p" "windeps-$p.log" bash "$0" --one "build_$p"
  touch "$cache/$p.done"
  echo "    $p took $(( (SECONDS - t) / 60 )) min $(( (SECONDS - t) % 60 )) s"
done
for p in icu sqlite qtbase qcoro qtkeychain; do [ -f "$cache/$p.done" ] || exit 0; done
# The compiler's runtime DLLs go beside the others, so the packaging takes everything from here.
for dll in libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll; do
  cp "$($cxx -print-file-name=$dll)" "$prefix/bin/"
done
rm -rf "$work"
touch "$prefix/.complete"
echo "Windows prefix complete ($(du -sh "$prefix" | cut -f1)) after $(( (SECONDS - start) / 60 )) min: $prefix"
echo "$prefix"
