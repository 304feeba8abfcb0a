#!/usr/bin/env bash
# The MSVC-ABI gate, on Linux: builds the kit and the host's Qt 5.6 in MSVC
# 2015's ABI (or takes them from the cache), builds the plugin, the
# stand-in and plugin-host with clang-cl as MSVC 2015 and warnings as
# errors, checks the plugin's contract from its bytes and drives it with Qt
# 5.6's loader under Wine; then builds the plugin and the stand-in in MSVC
# 2013's mode and loads that plugin too. clang-cl is not MSVC, this Qt is
# not the host's own build, and Wine is not Windows: see the README.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/bootstrap.sh
scripts/windows-bootstrap.sh

# Two kit builds of one key at once: one builds, the other takes its kit.
bash tests/scripts/SharedCache.sh msvc-kit "$PWD" "$(mktemp -d)"

TARN_MSVC_KIT=$(scripts/msvc-kit.sh 2015 | tail -n 1)
TARN_MSVC_QT=$(scripts/host-qt.sh msvc | tail -n 1)
export TARN_MSVC_KIT TARN_MSVC_QT
echo "MSVC-ABI kit: $TARN_MSVC_KIT; its Qt: $TARN_MSVC_QT"
# --fresh: the kit's folders are written into the cache, and the kit may be new.
cmake --preset msvc-abi --fresh
cmake --build --preset msvc-abi

build=build-msvc-abi
WINEPREFIX=$(sed -n 's/^TARN_WINE_PREFIX:PATH=//p' "$build/CMakeCache.txt")
export WINEPREFIX
"$build/wine-run" cmd /c exit </dev/null >/dev/null 2>&1
stop_wine() { wineserver -k 2>/dev/null || true; }
trap stop_wine EXIT
ctest --preset msvc-abi

# MSVC 2013: the host-kit code in clang-cl's 2013 mode (_MSC_VER 1800, Qt's
# headers configure themselves for 2013, no thread-safe local statics),
# against the same Qt; that plugin, with its stand-in, driven by the 2015
# host program built above.
TARN_MSVC_KIT=$(scripts/msvc-kit.sh 2013 | tail -n 1)
export TARN_MSVC_KIT
cmake --preset msvc2013-abi --fresh
cmake --build --preset msvc2013-abi
ctest --preset msvc2013-abi
host=build-msvc2013-abi/host
rm -rf "$host"
mkdir -p "$host/plugins"
cp "$build/tests/msvc-abi/host/"*.dll "$build/tests/msvc-abi/host/msvc-abi-host.exe" "$host/"
cp build-msvc2013-abi/bin/TarnCfg.dll "$host/"
cp build-msvc2013-abi/bin/TarnCfgRemPlugin.dll "$host/plugins/"
plugins=$(cd "$host/plugins" && pwd)
"$build/wine-run" "$host/msvc-abi-host.exe" "Z:${plugins//\//\\}"

# The Visual Studio presets' builds with clang-cl standing in for MSVC: each
# preset's generator and toolset as the README names them, and its cache
# variables building what the README says (2013: the plugin and the
# stand-in, no plugin-host). Not proved: the generators, the toolsets, cl.exe.
check_preset() { # PRESET KIT GENERATOR TOOLSET ARCHITECTURE PLUGIN_HOST
    TARN_MSVC_KIT=$(scripts/msvc-kit.sh "$2" | tail -n 1) cmake -DSOURCE_DIR="$PWD" \
        -DWORK_DIR="$PWD/build-preset-$1" -DPRESET="$1" "-DGENERATOR_EXPECTED=$3" \
        -DTOOLSET_EXPECTED="$4" -DARCHITECTURE_EXPECTED="$5" -DPLUGIN_HOST_EXPECTED="$6" \
        -DQT5_DIR="$TARN_MSVC_QT/lib/cmake/Qt5" -P tests/packaging/WindowsPresetStandIn.cmake
}
check_preset windows-msvc2015-x86 2015 "Visual Studio 14 2015" v140 Win32 ON
check_preset windows-msvc2013-x86 2013 "Visual Studio 12 2013" v120 Win32 OFF
check_preset windows-msvc2013-nmake-x86 2013 "NMake Makefiles" "" "" OFF
