#!/usr/bin/env bash
# clang-tidy over the project's own sources, with the checked-in .clang-tidy,
# against the compile commands of a configured build (default: build/).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
if [ ! -f "$build/compile_commands.json" ]; then
    echo "clang-tidy: configure $build first (cmake --preset default)" >&2
    exit 2
fi
# moc's output must exist for the sources that include it.
cmake --build "$build"
# The MSVC-ABI kit's runtime and the MSVC-ABI gate's programs are compiled
# for Windows only (scripts/msvc-kit.sh, scripts/test-msvc-abi.sh), with no
# compile command here.
mapfile -t sources < <(git ls-files --cached --others --exclude-standard '*.cpp' ':!msvc-abi/' \
    ':!tests/msvc-abi/')
runner="$(command -v run-clang-tidy-14 || command -v run-clang-tidy)"
"$runner" -quiet -p "$build" -j "${TARN_JOBS:-$(nproc)}" "${sources[@]}"
