#!/usr/bin/env bash
# Builds a 32-bit Windows Qt (Core, Gui, Widgets, the offscreen platform
# plugin and the Linux host tools moc, rcc, uic) from Debian's own Qt source
# package with MinGW-w64, into a cache outside the checkout that later runs
# reuse. Prints the Qt prefix on stdout as its last line.
#
# The cache key is the source package's version and the configure options, so
# a Debian update of qtbase or a change of options builds anew.
set -euo pipefail

cache_root=${TARN_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/tarncfgremplugin}
jobs=${TARN_JOBS:-$(nproc)}

options=(
    -xplatform win32-g++ -device-option CROSS_COMPILE=i686-w64-mingw32-
    -release -shared -opensource -confirm-license
    -nomake examples -nomake tests
    -no-opengl -no-dbus -no-icu -qt-zlib -qt-pcre -qt-libpng -qt-libjpeg
    -qt-freetype -qt-harfbuzz -no-openssl
    -no-feature-sql -no-feature-network -no-feature-testlib -no-feature-xml
    -no-feature-concurrent
    # Without it the windows platform plugin needs wintab.h, which the
    # tarball lacks; the key stays valid should that plugin be built later.
    -no-feature-tabletevent
)
# What the project uses: qmake's sub-targets in src/ (each builds what it
# depends on first), and the one platform plugin the tests run on.
targets=(sub-moc sub-rcc sub-uic sub-corelib sub-winmain sub-gui sub-widgets sub-platformsupport)
plugins=(plugins/platforms/offscreen)

version=$(apt-cache showsrc qtbase-opensource-src |
    sed -n 's/^Version: //p' | sort -V | tail -n 1)
if [ -z "$version" ]; then
    echo "windows-qt: no qtbase-opensource-src source package; run scripts/windows-bootstrap.sh" >&2
    exit 1
fi
key=$(printf '%s\n' "$version" "${options[@]}" "${targets[@]}" "${plugins[@]}" | sha256sum | cut -c1-12)
prefix="$cache_root/windows-qt-${version%%+*}-$key"

if [ -f "$prefix/.complete" ]; then
    echo "windows-qt: reusing $prefix" >&2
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
        echo "windows-qt: failed: $*; the whole log is $log" >&2
        exit 1
    }
}

if [ ! -f "$work/configured" ]; then
    rm -rf "$work/source" "$work/build" "$prefix"
    mkdir -p "$work/source" "$work/build"
    echo "windows-qt: fetching qtbase-opensource-src $version" >&2
    (cd "$work" && apt-get source --download-only "qtbase-opensource-src=$version" >&2)
    tar -xf "$work"/qtbase-opensource-src_*.orig.tar.xz -C "$work/source" --strip-components=1
    # configure bootstraps qmake with make; without this that step is serial.
    export MAKEFLAGS=-j$jobs
    echo "windows-qt: configuring into $prefix" >&2
    (cd "$work/build" && step "$work/source/configure" -prefix "$prefix" "${options[@]}")
    (cd "$work/build" && step make sub-src-qmake_all)
    touch "$work/configured"
fi

cd "$work/build"
echo "windows-qt: building ${targets[*]} ${plugins[*]} with $jobs jobs" >&2
step make -j"$jobs" -C src "${targets[@]/%/-make_first}"
for plugin in "${plugins[@]}"; do
    step make -j"$jobs" -C "src/$plugin"
done
step make -C src "${targets[@]/%/-install_subtargets}"
for plugin in "${plugins[@]}"; do
    step make -C "src/$plugin" install
done
# qmake and mkspecs: Qt5Core's CMake package takes qplatformdefs.h from there.
step make sub-qmake-qmake-aux-pro-install_subtargets install_mkspecs

rm -rf "$work"
touch "$prefix/.complete"
echo "windows-qt: built in $(($(date +%s) - start)) s, $(du -sh "$prefix" | cut -f1)" >&2
echo "$prefix"
