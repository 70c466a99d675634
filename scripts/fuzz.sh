#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Installs the fuzz toolchain (clang), builds the fuzz preset and fuzzes each
# drop-file, league, caller-line, screen and keyboard family for a while,
# starting from its saved corpus. New inputs go to build/fuzz/corpus/<family>;
# a crash stops the run and leaves its input
# in the current directory.
# Usage: scripts/fuzz.sh [seconds per family, default 60] [family ...]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
seconds=${1:-60}
shift || true
families=("$@")
[ ${#families[@]} -gt 0 ] || families=(doorsys pcboard lines dorinfo door32 callerline league ansi keys)
scripts/install-deps.sh fuzz
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
for family in "${families[@]}"; do
    work=$root/build/fuzz/corpus/$family  # absolute: each run works in a scratch directory
    mkdir -p "$work"
    echo "== fuzz_$family for ${seconds} s"
    "$root/build/fuzz/tests/fuzz/fuzz_$family" -max_len=4096 -max_total_time="$seconds" "$work" \
        "$root/tests/fuzz/corpus/$family"
done
