#!/usr/bin/env bash
# The Windows gate, on Linux: installs MinGW-w64 and Wine where missing,
# builds the host's Qt 5.6 for 32-bit Windows (or takes it from the cache),
# cross-builds the project with warnings as errors and runs its Windows suite
# under Wine; then this system's plugin-host judges the build's host folder,
# row by row, against what the host stand-in meets there under Wine.
# TARN_WINDOWS_QT set beforehand names another Windows Qt.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/bootstrap.sh
scripts/windows-bootstrap.sh

TARN_WINDOWS_QT=${TARN_WINDOWS_QT:-$(scripts/host-qt.sh windows | tail -n 1)}
export TARN_WINDOWS_QT
echo "Windows Qt: $TARN_WINDOWS_QT"

cmake --preset windows-cross
cmake --build --preset windows-cross

# Make the Wine prefix and start its server before CTest does (a first start
# takes about ten seconds), and stop the server afterwards.
build=build-windows
WINEPREFIX=$(sed -n 's/^TARN_WINE_PREFIX:PATH=//p' "$build/CMakeCache.txt")
export WINEPREFIX
"$build/wine-run" cmd /c exit </dev/null >/dev/null 2>&1
stop_wine() { wineserver -k 2>/dev/null || true; }
trap stop_wine EXIT

ctest --preset windows-cross
cmake --workflow --preset host-folder
