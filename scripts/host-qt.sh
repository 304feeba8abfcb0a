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
# change of options builds anew; an interrupted run resumes.
set -euo pipefail

usage() {
    echo "usage: scripts/host-qt.sh linux|windows|msvc [ARCHIVE]" >&2
    exit 2
}
[ $# -ge 1 ] && [ $# -le 2 ] || usage
platform=$1
root=$(cd "$(dirname "$0")/.." && pwd)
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
    kit=$("$root/scripts/msvc-kit.sh" 2015 | tail -n 1)
    # The kit's sources are part of what is built.
    built_with=("${kit##*/}" "$(cat "$root"/msvc-abi/qt-build/* "$root"/msvc-abi/qt-patches/* | sha256sum | cut -c1-12)")
    ;;
*) usage ;;
esac

if [ ! -f "$archive" ]; then
    echo "host-qt: no Qt source archive at $archive; give one as the second argument or in TARN_QT56_ARCHIVE" >&2
    exit 1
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
    echo "host-qt: $archive is not a qtbase 5.6 source archive (found Qt version '${version:-none}')" >&2
    exit 1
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

# An interrupted run resumes in its work folder: same key, same configure.
work="$cache_root/work-$key"
mkdir -p "$work"
start=$(date +%s)
log="$work/build.log"
step() {
    "$@" >>"$log" 2>&1 || {
        tail -n 40 "$log" >&2
        echo "host-qt: failed: $*; the whole log is $log" >&2
        exit 1
    }
}

if [ ! -f "$work/configured" ]; then
    rm -rf "$work/source" "$work/build" "$prefix"
    mkdir -p "$work/source" "$work/build"
    tar -xf "$archive" -C "$work/source" --strip-components=1
    if [ "$platform" = msvc ]; then
        for patch in "$root"/msvc-abi/qt-patches/*.patch; do
            (cd "$work/source" && step patch -p1 -i "$patch")
        done
    fi
    # configure bootstraps qmake with make; without this that step is serial.
    export MAKEFLAGS=-j$jobs
    echo "host-qt: configuring Qt $version for $platform into $prefix" >&2
    (cd "$work/build" && step "$work/source/configure" -prefix "$prefix" "${options[@]}")
    if [ "$platform" = msvc ]; then
        # Wine's uxtheme.h declares the XP and Vista styles' types otherwise
        # than Microsoft's ("typedef 'THEMESIZE' cannot be referenced with a
        # enum specifier"): Widgets is built without those two styles.
        sed -i 's/^styles += windowsxp windowsvista$//' "$work/build/mkspecs/qmodule.pri"
    fi
    (cd "$work/build" && step make sub-src-qmake_all)
    touch "$work/configured"
fi

cd "$work/build"
if [ "$platform" = msvc ]; then
    # The host tools first, with the host's compiler; then MinGW's tool
    # names lead to the kit's stand-ins.
    step make -j"$jobs" -C src sub-moc-make_first sub-rcc-make_first sub-uic-make_first
    mkdir -p "$work/msvc-bin"
    for tool in gcc g++; do ln -sf "$root/msvc-abi/qt-build/gcc" "$work/msvc-bin/i686-w64-mingw32-$tool"; done
    ln -sf "$root/msvc-abi/qt-build/ar" "$work/msvc-bin/i686-w64-mingw32-ar"
    ln -sf "$root/msvc-abi/qt-build/windres" "$work/msvc-bin/i686-w64-mingw32-windres"
    ln -sf "$(command -v true)" "$work/msvc-bin/i686-w64-mingw32-strip"
    export PATH="$work/msvc-bin:$PATH" TARN_MSVC_KIT="$kit"
fi
echo "host-qt: building ${targets[*]} ${plugins[*]} with $jobs jobs" >&2
step make -j"$jobs" -C src "${targets[@]/%/-make_first}"
for plugin in "${plugins[@]}"; do
    step make -j"$jobs" -C "src/$plugin"
done
step make -C src "${targets[@]/%/-install_subtargets}"
for plugin in "${plugins[@]}"; do
    step make -C "src/$plugin" install
done
# qmake and mkspecs: Qt5Core's CMake package takes qplatformdefs.h from there.
step make install_qmake install_mkspecs

rm -rf "$work"
touch "$prefix/.complete"
echo "host-qt: built in $(($(date +%s) - start)) s, $(du -sh "$prefix" | cut -f1)" >&2
echo "$prefix"
