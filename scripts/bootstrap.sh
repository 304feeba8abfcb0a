#!/usr/bin/env bash
# Installs the Debian 12 packages the project builds and tests with, where
# they are missing. Needs root or sudo only when something is missing.
set -euo pipefail

packages=(
    g++ cmake ninja-build pkg-config
    qtbase5-dev qttools5-dev-tools
    libgtest-dev libbenchmark-dev
    valgrind clang-tidy clang-format binutils
    clang lld llvm libclang-rt-14-dev
    make perl xz-utils patch
)

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$package")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
