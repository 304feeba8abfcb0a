#!/usr/bin/env bash
# Installs what is missing, then runs every gate: formatting, the full test
# suite (memcheck and the soak test included), the same suite built with
# AddressSanitizer and UndefinedBehaviorSanitizer, plugin-host's folder scan
# under ThreadSanitizer, the suite against the host's Qt 5.6 (built once
# into the cache), and clang-tidy.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/bootstrap.sh
started=$SECONDS
gates=0
# Each gate names itself before it runs, so a failure says whose it is.
gate() {
    gates=$((gates + 1))
    echo "== scripts/test.sh: gate $gates, $1"
    shift
    "$@"
}
# A suite's workflow, then each test it skipped and why, which CTest does not say.
suite() {
    cmake --workflow --preset "$1"
    scripts/skipped-tests.sh "$2"
}
gate "formatting" scripts/format-check.sh
gate "the Release suite" suite test build
gate "the suite under ASan and UBSan" suite asan build-asan
gate "plugin-host's folder scan under TSan" suite tsan build-tsan
# After the default build: its plugin and plugin-host are the newer Qt's.
TARN_QT56=$(scripts/host-qt.sh linux | tail -n 1)
export TARN_QT56
gate "the suite against Qt 5.6" suite qt56 build-qt56
gate "clang-tidy" scripts/clang-tidy.sh build
echo "== scripts/test.sh: all $gates gates passed in $((SECONDS - started)) s"
