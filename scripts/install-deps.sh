#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Installs what Kestrel Golf needs on a Debian machine, for one purpose:
#   scripts/install-deps.sh play     building and playing: compiler, CMake, Ninja, ncurses, libsodium
#   scripts/install-deps.sh package  the above, lld (the door's text laid out for less memory) and what cpack needs for the .deb (file, dpkg-shlibdeps)
#   scripts/install-deps.sh test     the above and the test libraries and tools, lintian, binkd, chromium, valgrind and clang-format among them (the default)
#   scripts/install-deps.sh fuzz     the fuzz preset's toolchain: clang, CMake, Ninja, ncurses, libsodium
# Safe to run again: it installs only what is missing.
set -euo pipefail
purpose=${1:-test}
play=(g++ cmake ninja-build libncurses-dev libsodium-dev)
package=("${play[@]}" lld file dpkg-dev)
case "$purpose" in
play) packages=("${play[@]}") ;;
package) packages=("${package[@]}") ;;
test) packages=("${package[@]}" pkg-config python3 python3-pyte libgtest-dev libgmock-dev libbenchmark-dev libxml2-dev faketime strace lintian binkd chromium clang-format valgrind) ;;
fuzz) packages=(clang cmake ninja-build libncurses-dev libsodium-dev) ;;
*)
    echo "usage: $0 [play|package|test|fuzz]" >&2
    exit 2
    ;;
esac
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    sudo_cmd=""
    if [ "$(id -u)" -ne 0 ]; then
        if ! command -v sudo >/dev/null 2>&1; then
            # A fresh Debian has no sudo: say what root must run instead.
            echo "$0: these packages are missing and there is no sudo; run as root:" >&2
            echo "  apt-get update && apt-get install -y --no-install-recommends ${missing[*]}" >&2
            exit 1
        fi
        sudo_cmd="sudo"
    fi
    # No debconf questions (nor warnings that it cannot ask them): sudo
    # resets the environment, so the setting goes on apt-get's own command.
    apt=(env DEBIAN_FRONTEND=noninteractive apt-get)
    $sudo_cmd "${apt[@]}" update
    $sudo_cmd "${apt[@]}" install -y --no-install-recommends "${missing[@]}"
fi
