#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Runs every test with the wall clock starting at second 59 of a minute, so
# that each test process (and each door it starts) sees the minute change
# within its first second. Only the wall clock is moved (Debian's faketime,
# a preloaded library: the door is linked dynamically for this run, in
# build/minute-end); the monotonic clock that deadlines use runs as usual.
# An argument sets another start, for example "2026-12-31 23:59:59".
set -euo pipefail
cd "$(dirname "$0")/.."
start="${1:-$(date +%F) 11:59:59}"
cmake -S . -B build/minute-end -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTREL_STATIC_DOOR=OFF \
      -DKESTREL_BENCH=OFF >/dev/null
cmake --build build/minute-end
# man-db's sandbox has no semaphores for faketime's shared clock.
export MAN_DISABLE_SECCOMP=1 DONT_FAKE_MONOTONIC=1
# Left out, as they cannot run under the preloaded clock: the tests that run
# the door in a mount namespace of their own or under a private /dev/shm
# (faketime's shared clock lives in semaphores in /dev/shm, which those
# cannot reach), and one that sets a packet's file time against the unit
# tests' fake clock, which faketime's shifted file times cannot match.
faketime -f "@$start" ctest --test-dir build/minute-end -j"$(nproc)" --output-on-failure \
    -E '^(Queues/SystemLogE2E\..*|FuzzReplay\.doorsysWithoutShm|LeagueImport\.AYoungPacketCutShortWaits)$'
