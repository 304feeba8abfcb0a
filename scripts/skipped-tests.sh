#!/usr/bin/env bash
# Names every test the last CTest run of a tree skipped, with the reason the
# test gave: CTest itself says "Skipped" and no more. A GoogleTest test's
# reason is what its GTEST_SKIP() streamed; any other test says its own on
# lines that start "skipped: ". Fails where a skipped test gave no reason.
#
#   scripts/skipped-tests.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -gt 1 ]; then
    echo "usage: scripts/skipped-tests.sh [BUILD_DIR]" >&2
    exit 2
fi
log="${1:-build}/Testing/Temporary/LastTest.log"
if [ ! -f "$log" ]; then
    echo "skipped-tests: no CTest run in ${1:-build} ($log)" >&2
    exit 2
fi
awk '
/^[0-9]+\/[0-9]+ Test: / { name = $0; sub(/^[0-9]+\/[0-9]+ Test: /, "", name); skipped = 0; reason = ""; inskip = 0; next }
/^Skip regular expression found in output/ { skipped = 1; next }
/: Skipped$/ { inskip = 1; next }
/^\[  SKIPPED \] / { inskip = 0; next }
inskip { reason = reason (reason == "" ? "" : "; ") $0; next }
/^skipped: / { line = $0; sub(/^skipped: /, "", line); reason = reason (reason == "" ? "" : "; ") line; next }
/ time elapsed: / {
    if (skipped) {
        count++
        if (reason == "") { silent++; reason = "(gave no reason)" }
        print "skipped: " name ": " reason
    }
    skipped = 0
}
END {
    if (silent) { print silent " of " count " skipped tests gave no reason" > "/dev/stderr"; exit 1 }
}
' "$log"
