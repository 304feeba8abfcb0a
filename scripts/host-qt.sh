#!/usr/bin/env bash
# Builds the host's Qt (qtbase 5.6: Core, Gui, Widgets, the offscreen platform
# plugin and the host tools moc, rcc, uic) for linux (x86-64), windows (i686
# MinGW-w64) or msvc (32-bit x86 in MSVC 2015's ABI, with clang-cl: the kit
# of scripts/msvc-kit.sh), into a cache outside the checkout that later runs
# reuse. Prints the Qt prefix on stdout as its last line.
#
#   scripts/host-qt.sh linux|windows|msvc [ARCHIVE]
#
# ARCHIVE is a qtbase 5.6 source archive (default: TARN_QT56_ARCHIVE, else
# qtbase-5.6.2.tar.xz in the shared folder beside the checkout); a release
# archive qtbase-opensource-src-5.6.x.tar.xz works as well. The cache key is
# the archive's hash, the platform and the options, so a new archive or a
# change of options builds anew; an interrupted run resumes. Runs of one key
# at once share the build (scripts/cache-entry.sh): one builds, the others
# wait for it and take its Qt.
set -euo pipefail

usage() {
    echo "usage: scripts/host-qt.sh linux|windows|msvc [ARCHIVE]" >&2
    cache_reported=1
    exit 2
}
[ $# -ge 1 ] && [ $# -le 2 ] || usage
platform=$1
root=$(cd "$(dirname "$0")/.." && pwd)
cache_script=host-qt
# shellcheck source=scripts/cache-entry.sh
. "$root/scripts/cache-entry.sh"
archive=${2:-${TARN_QT56_ARCHIVE:-$root/../shared/qtbase-5.6.2.tar.xz}}
cache_root=${TARN_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/tarncfgremplugin}
jobs=${TARN_JOBS:-$(nproc)}

# What the project does not use is left out: a smaller, faster build.
options=(
    -release -shared -opensource -confirm-license
    -nomake examples -nomake tests
    -no-opengl -no-dbus -no-icu -no-openssl
    -qt-zlib -qt-pcre -qt-libpng -qt-libjpeg -qt-freetype -qt-harfbuzz
    # Qt 5.6 builds a driver for every SQL client library it finds, and its
    # MySQL driver does not compile against today's headers.
    -no-sql-sqlite -no-sql-sqlite2 -no-sql-psql -no-sql-mysql -no-sql-odbc
    -no-sql-ibase -no-sql-db2 -no-sql-oci -no-sql-tds
)
targets=(sub-moc sub-rcc sub-uic sub-corelib sub-gui sub-widgets sub-platformsupport)
built_with=()
plugins=(plugins/platforms/offscreen)
case $platform in
linux)
    options+=(
        # The tests run on offscreen, which needs no display; configure's
        # guard does not count it and stops at "No QPA platform plugin
        # enabled!" without the second switch.
        -qpa offscreen -no-qpa-platform-guard -no-xcb
        # Linked in when found; nothing here needs them.
        -no-fontconfig -no-glib -no-gtkstyle -no-cups
        -no-evdev -no-libinput -no-mtdev -no-tslib -no-xkbcommon-evdev
        -no-eglfs -no-kms -no-gbm -no-linuxfb -no-directfb
    )
    ;;
windows)
    options+=(
        -xplatform win32-g++ -device-option CROSS_COMPILE=i686-w64-mingw32-
        # MinGW-w64's winbase.h defines FILE_ID_INFO from Windows 8 (0x0602)
        # on, its default being 0x0a00; Qt 5.6 defines it itself
        # (qfilesystemengine_win.cpp: "redefinition of struct _FILE_ID_INFO").
        -D _WIN32_WINNT=0x0601
    )
    targets+=(sub-winmain)
    ;;
msvc)
    # Qt 5.6 configures an MSVC build only with configure.exe, which does
    # not run here: it is configured as for MinGW, whose configure tests
    # pass, and built by msvc-abi/qt-build, which stands in for MinGW's
    # tools and runs clang-cl and lld-link instead. No precompiled headers:
    # those rules are GCC's.
    options+=(
        -xplatform win32-g++ -device-option CROSS_COMPILE=i686-w64-mingw32-
        -D _WIN32_WINNT=0x0601 -no-pch
    )
    targets+=(sub-winmain)
    step_is "building the MSVC-ABI kit (scripts/msvc-kit.sh 2015)"
    kit=$("$root/scripts/msvc-kit.sh" 2015 | tail -n 1)
    # The kit's sources are part of what is built.
    built_with=("${kit##*/}" "$(cat "$root"/msvc-abi/qt-build/* "$root"/msvc-abi/qt-patches/* | sha256sum | cut -c1-12)")
    ;;
*) usage ;;
esac

step_is "reading the archive $archive"
if [ ! -f "$archive" ]; then
    fail "no Qt source archive at $archive; give one as the second argument or in TARN_QT56_ARCHIVE"
fi
# The archive's own module version says what it is, before anything is built.
listing=$(tar -tf "$archive")
conf=$(grep -m1 -E '^[^/]+/\.qmake\.conf$' <<<"$listing" || true)
version=""
if [ -n "$conf" ] && grep -qE '^[^/]+/src/corelib/corelib\.pro$' <<<"$listing"; then
    version=$(tar -xOf "$archive" "$conf" | sed -n 's/^MODULE_VERSION *= *//p')
fi
case $version in
5.6.*) ;;
*)
    fail "$archive is not a qtbase 5.6 source archive (found Qt version '${version:-none}')"
    ;;
esac

hash=$(sha256sum "$archive" | cut -c1-64)
key=$(printf '%s\n' "$hash" "$platform" "${options[@]}" "${targets[@]}" "${plugins[@]}" "${built_with[@]}" |
    sha256sum | cut -c1-12)
prefix="$cache_root/qt-$version-$platform-$key"

if [ -f "$prefix/.complete" ]; then
    echo "host-qt: reusing $prefix" >&2
    echo "$prefix"
    exit 0
fi
cache_lock "$prefix"
if [ -f "$prefix/.complete" ]; then
    echo "host-qt: reusing $prefix, which another run built" >&2
    echo "$prefix"
    exit 0
fi

# Built in a work folder beside the prefix that only the lock's holder
# touches, installed into it (INSTALL_ROOT) and renamed to the prefix when
# whole. An interrupted run resumes there: same key, same configure.
work="$prefix.work"
staged="$work/install$prefix"
mkdir -p "$work"
start=$(date +%s)
log="$work/build.log"
step_in() { # FOLDER COMMAND...: runs COMMAND in FOLDER, its output into the log
    local folder=$1
    shift
    (cd "$folder" && "$@") >>"$log" 2>&1 || {
        tail -n 40 "$log" >&2
        fail "failed while $cache_step: $*; the whole log is $log"
    }
}

if [ ! -f "$work/configured" ]; then
    step_is "unpacking $archive"
    rm -rf "$work/source" "$work/build"
    mkdir -p "$work/source" "$work/build"
    tar -xf "$archive" -C "$work/source" --strip-components=1
    if [ "$platform" = msvc ]; then
        for patch in "$root"/msvc-abi/qt-patches/*.patch; do
            step_is "applying ${patch##*/}"
            step_in "$work/source" patch -p1 -i "$patch"
        done
    fi
    # configure bootstraps qmake with make; without this that step is serial.
    export MAKEFLAGS=-j$jobs
    echo "host-qt: configuring Qt $version for $platform into $prefix" >&2
    step_is "configuring Qt"
    step_in "$work/build" "$work/source/configure" -prefix "$prefix" "${options[@]}"
    if [ "$platform" = msvc ]; then
        # Wine's uxtheme.h declares the XP and Vista styles' types otherwise
        # than Microsoft's ("typedef 'THEMESIZE' cannot be referenced with a
        # enum specifier"): Widgets is built without those two styles.
        sed -i 's/^styles += windowsxp windowsvista$//' "$work/build/mkspecs/qmodule.pri"
    fi
    step_is "building qmake's Makefiles"
    step_in "$work/build" make sub-src-qmake_all
    touch "$work/configured"
fi

build=$work/build
if [ "$platform" = msvc ]; then
    # The host tools first, with the host's compiler; then MinGW's tool
    # names lead to the kit's stand-ins.
    step_is "building moc, rcc and uic"
    step_in "$build" make -j"$jobs" -C src sub-moc-make_first sub-rcc-make_first sub-uic-make_first
    mkdir -p "$work/msvc-bin"
    for tool in gcc g++; do ln -sf "$root/msvc-abi/qt-build/gcc" "$work/msvc-bin/i686-w64-mingw32-$tool"; done
    ln -sf "$root/msvc-abi/qt-build/ar" "$work/msvc-bin/i686-w64-mingw32-ar"
    ln -sf "$root/msvc-abi/qt-build/windres" "$work/msvc-bin/i686-w64-mingw32-windres"
    ln -sf "$(command -v true)" "$work/msvc-bin/i686-w64-mingw32-strip"
    export PATH="$work/msvc-bin:$PATH" TARN_MSVC_KIT="$kit"
fi
echo "host-qt: building ${targets[*]} ${plugins[*]} with $jobs jobs" >&2
step_is "building ${targets[*]}"
step_in "$build" make -j"$jobs" -C src "${targets[@]/%/-make_first}"
for plugin in "${plugins[@]}"; do
    step_is "building $plugin"
    step_in "$build" make -j"$jobs" -C "src/$plugin"
done
step_is "installing into $work/install"
rm -rf "$work/install"
step_in "$build" make -C src "${targets[@]/%/-install_subtargets}" "INSTALL_ROOT=$work/install"
for plugin in "${plugins[@]}"; do
    step_in "$build" make -C "src/$plugin" install "INSTALL_ROOT=$work/install"
done
# qmake and mkspecs: Qt5Core's CMake package takes qplatformdefs.h from there.
step_in "$build" make install_qmake install_mkspecs "INSTALL_ROOT=$work/install"

cache_publish "$staged" "$prefix"
step_is "removing the work folder $work"
rm -rf "$work"
echo "host-qt: built in $(($(date +%s) - start)) s, $(du -sh "$prefix" | cut -f1)" >&2
echo "$prefix"
