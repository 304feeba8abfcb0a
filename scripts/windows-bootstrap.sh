#!/usr/bin/env bash
# Installs what the Windows build on Linux needs beyond scripts/bootstrap.sh:
# the 32-bit MinGW-w64 cross compilers, Wine with its 32-bit half, and the
# tools that fetch and unpack Debian's Qt source package. Needs root or sudo
# only when something is missing.
set -euo pipefail

packages=(
    g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix
    wine wine32:i386
    dpkg-dev xz-utils make python3 perl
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

# The Windows Qt is built from Debian's own Qt source package.
src_list=/etc/apt/sources.list.d/tarn-debian-src.sources
if ! grep -rqs '^Types:.*deb-src' /etc/apt/sources.list.d/ &&
    ! grep -qs '^deb-src' /etc/apt/sources.list; then
    echo "Adding Debian's source entries ($src_list)"
    $sudo tee "$src_list" >/dev/null <<'SOURCES'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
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
