#!/usr/bin/env bash
# Installs what Kestrel Golf needs on a Debian machine, for one purpose:
#   scripts/install-deps.sh play   building and playing: compiler, CMake, Ninja, ncurses, libsodium
#   scripts/install-deps.sh test   the above and the test libraries and tools, binkd among them (the default)
#   scripts/install-deps.sh fuzz   the fuzz preset's toolchain: clang, CMake, Ninja, ncurses, libsodium
# Safe to run again: it installs only what is missing.
set -euo pipefail
purpose=${1:-test}
play=(g++ cmake ninja-build libncurses-dev libsodium-dev)
case "$purpose" in
play) packages=("${play[@]}") ;;
test) packages=("${play[@]}" pkg-config python3 python3-pyte libgtest-dev libgmock-dev libbenchmark-dev faketime strace binkd) ;;
fuzz) packages=(clang cmake ninja-build libncurses-dev libsodium-dev) ;;
*)
    echo "usage: $0 [play|test|fuzz]" >&2
    exit 2
    ;;
esac
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    sudo_cmd=""
    [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
    $sudo_cmd apt-get update
    $sudo_cmd apt-get install -y --no-install-recommends "${missing[@]}"
fi
