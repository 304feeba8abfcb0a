#!/usr/bin/env bash
# Formats, in place, every C++ file that scripts/format-check.sh checks.
set -euo pipefail
cd "$(dirname "$0")/.."
git ls-files --cached --others --exclude-standard '*.h' '*.cpp' |
    xargs clang-format -i
