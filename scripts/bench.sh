#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Builds and runs every benchmark: the waiting door (idle cost, echo
# latency, peak memory), the door under a caller's flood, the whole
# performance table side by side with the floor (door_table_tool), the first
# screen on every line, a paste at the club prompt, the league at 1,000 and
# 10,000 members (league_import_tool), rounds recorded together by many doors
# (record_queue_tool), and the Google
# Benchmark programs under bench/.
# Extra arguments go to the door benchmark (e.g. --idle 30 --keys 2000).
# Exit status: 0 when every goal of the door benchmark is met, 1 when one is
# missed, 2 when a run failed.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTREL_BENCH=ON -DKESTREL_TESTS=OFF
cmake --build "$build" -j2

status=0
echo "== door_wait_tool"
"$build/bench/door_wait_tool" --door "$PWD/$build/kestrel-golf" --floor "$PWD/$build/bench/echo_floor_tool" "$@" ||
    status=$?
echo "== flood_tool"
"$build/bench/flood_tool" --door "$PWD/$build/kestrel-golf" --floor "$PWD/$build/bench/echo_floor_tool" ||
    status=$?
echo "== door_table_tool (every row of the performance table; takes about six minutes)"
"$build/bench/door_table_tool" --door "$PWD/$build/kestrel-golf" --floor "$PWD/$build/bench/echo_floor_tool" ||
    status=$?
echo "== first_screen_tool (the first screen on a pty, a serial line and a DOOR32.SYS socket)"
"$build/bench/first_screen_tool" --door "$PWD/$build/kestrel-golf" --floor "$PWD/$build/bench/first_screen_floor_tool" ||
    status=$?
echo "== club_paste_tool (a paste at the club prompt on a pty and on TCP)"
"$build/bench/club_paste_tool" --door "$PWD/$build/kestrel-golf" --floor "$PWD/$build/bench/replay_floor_tool" ||
    status=$?
echo "== league_import_tool (leagues of 1,000 and 10,000 members: --league runs against their floors)"
"$build/bench/league_import_tool" --door "$PWD/$build/kestrel-golf" || status=$?
echo "== record_queue_tool (rounds recorded together: 64 doors on 100,000 players, 16 on 1,000,000)"
"$build/bench/record_queue_tool" || status=$?
for program in "$build"/bench/*_bench; do
    [ -x "$program" ] || continue
    echo "== $(basename "$program")"
    "$program" || status=2
done
exit "$status"
