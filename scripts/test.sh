#!/usr/bin/env bash
# Installs what is missing, then runs every gate: formatting, the full test
# suite (memcheck and the soak test included), the same suite built with
# AddressSanitizer and UndefinedBehaviorSanitizer, plugin-host's folder scan
# under ThreadSanitizer, the suite against the host's Qt 5.6 (built once
# into the cache), and clang-tidy.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/bootstrap.sh
scripts/format-check.sh
cmake --workflow --preset test
cmake --workflow --preset asan
cmake --workflow --preset tsan
# After the default build: its plugin and plugin-host are the newer Qt's.
TARN_QT56=$(scripts/host-qt.sh linux | tail -n 1)
export TARN_QT56
cmake --workflow --preset qt56
scripts/clang-tidy.sh build
