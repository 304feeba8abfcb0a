#!/usr/bin/env bash
# clang-tidy over the project's own sources, with the checked-in .clang-tidy,
# against the compile commands of a configured build (default: build/).
# Prints the findings alone, file by file in the sources' order, and fails on
# any of them.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -gt 1 ]; then
    echo "usage: scripts/clang-tidy.sh [BUILD_DIR]" >&2
    exit 2
fi
build="${1:-build}"
if [ ! -f "$build/compile_commands.json" ]; then
    echo "clang-tidy: configure $build first (cmake --preset default)" >&2
    exit 2
fi
# moc's output must exist for the sources that include it.
cmake --build "$build"
# The sources this build compiles: those of another platform or another
# build (the Windows-only files, the packaging consumers, the kit fixtures)
# have no compile command here and are checked where they build.
mapfile -t sources < <(grep -oE '"file": "[^"]*"' "$build/compile_commands.json" |
    sed -e 's/^"file": "//' -e 's/"$//' | sort -u |
    grep -Fxf <(git ls-files --cached --others --exclude-standard '*.cpp' | sed "s|^|$PWD/|") |
    sed "s|^$PWD/||")
tidy="$(command -v clang-tidy-14 || command -v clang-tidy)"
findings=$(mktemp -d)
trap 'rm -rf "$findings"' EXIT

# One file: its findings into findings/N, and a mark there when it failed.
# clang's count of the warnings it met, nearly all in Qt's and the system's
# headers that the header filter leaves out, is not a finding.
tidy_one() {
    local index=$1 source=$2 output status=0
    output=$("$tidy" -quiet -p "$build" "$source" 2>&1) || status=$?
    output=$(grep -Ev '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$' <<<"$output" || true)
    if [ -n "$output" ]; then
        printf '%s\n' "$output" >"$findings/$index"
    fi
    if [ "$status" -ne 0 ]; then
        printf '%s: clang-tidy exited with %s\n' "$source" "$status" >>"$findings/$index"
    fi
}
export -f tidy_one
export tidy build findings
for index in "${!sources[@]}"; do
    printf '%s\0%s\0' "$index" "${sources[$index]}"
done | xargs -0 -n 2 -P "${TARN_JOBS:-$(nproc)}" bash -c 'tidy_one "$1" "$2"' _

failed=0
for index in "${!sources[@]}"; do
    if [ -f "$findings/$index" ]; then
        cat "$findings/$index"
        failed=$((failed + 1))
    fi
done
if [ "$failed" -ne 0 ]; then
    echo "clang-tidy: findings in $failed of ${#sources[@]} files" >&2
    exit 1
fi
echo "clang-tidy: ${#sources[@]} files, no findings"
