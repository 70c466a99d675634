#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The whole test suite's wall time beside the unit tests' alone (the floor),
# run one after the other on the default preset's build, and their ratio:
# the goal is the whole suite within 3 x the unit tests.
#   bench/suite_time.sh [JOBS]     (JOBS for both runs, default 8)
# Exit status: 0 when the goal is met, 1 when it is missed, 2 when a run
# failed (the end of its output is then shown).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${1:-8}
cmake --build --preset default >/dev/null

# Wall time of a ctest run in milliseconds; the run's output is kept in $2.
timed_ms() {
    local start end
    start=$(date +%s%N)
    if ! ctest "$1" -j"$jobs" >"$2" 2>&1; then
        tail -n 15 "$2" >&2
        exit 2
    fi
    end=$(date +%s%N)
    echo $(((end - start) / 1000000))
}

log=$(mktemp -d)
trap 'rm -rf "$log"' EXIT
unit=$(timed_ms --preset=unit "$log/unit")
whole=$(timed_ms --preset=default "$log/whole")
awk -v unit="$unit" -v whole="$whole" -v jobs="$jobs" 'BEGIN {
    printf "unit tests (ctest --preset unit -j%d)   %6.1f s\n", jobs, unit / 1000
    printf "whole suite (ctest --preset default -j%d) %6.1f s\n", jobs, whole / 1000
    printf "ratio %.1f x (goal: within 3 x)\n", whole / unit
    exit whole <= 3 * unit ? 0 : 1
}'
