#!/usr/bin/env bash
# Installs what the Windows builds on Linux need beyond scripts/bootstrap.sh:
# the 32-bit MinGW-w64 cross compilers, Wine with its 32-bit half, and for
# the build in MSVC's ABI libc++'s headers and Wine's C runtime and Windows
# headers (clang-cl and lld-link come with clang and lld). Needs root or
# sudo only when something is missing.
set -euo pipefail

packages=(
    g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix
    wine wine32:i386
    libc++-14-dev libwine-dev:i386
)

sudo=""
if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive

needs_update=0
if ! dpkg --print-foreign-architectures | grep -qx i386; then
    echo "Adding the i386 architecture (for wine32)"
    $sudo dpkg --add-architecture i386
    needs_update=1
fi

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$package")
    fi
done

if [ ${#missing[@]} -gt 0 ] || [ "$needs_update" -eq 1 ]; then
    $sudo apt-get update -qq
fi
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
