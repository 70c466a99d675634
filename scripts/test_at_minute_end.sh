#!/usr/bin/env bash
# Runs every test with the wall clock starting at second 59 of a minute, so
# that each test process (and each door it starts) sees the minute change
# within its first second. Only the wall clock is moved (Debian's faketime);
# the monotonic clock that deadlines use runs as usual. An argument sets
# another start, for example "2026-12-31 23:59:59" for a change of day.
set -euo pipefail
cd "$(dirname "$0")/.."
start="${1:-$(date +%F) 11:59:59}"
# man-db's sandbox has no semaphores for faketime's shared clock.
export MAN_DISABLE_SECCOMP=1 DONT_FAKE_MONOTONIC=1
faketime -f "@$start" ctest --preset default -j"$(nproc)" --output-on-failure
