#!/usr/bin/env bash
# Installs what is missing, then runs every gate: formatting, the full test
# suite (memcheck and the soak test included), the same suite built with
# AddressSanitizer and UndefinedBehaviorSanitizer, and clang-tidy.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/bootstrap.sh
scripts/format-check.sh
cmake --workflow --preset test
cmake --workflow --preset asan
scripts/clang-tidy.sh build
