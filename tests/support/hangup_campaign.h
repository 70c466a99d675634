// SPDX-License-Identifier: GPL-2.0-or-later
// Random hang-ups against the real binary: each run starts the door on a
// pseudo-terminal (a UART line or standard I/O), brings it to a random
// moment of a session, hangs up in one of four ways, and checks that the
// door ends within the limit with the drop file written back whole.
#pragma once

#include <cstdint>
#include <string>

namespace kestrel::testing {

enum class HangupWay { LineClosed, Hangup, Terminate, CallersProgramKilled };
const char* HangupWayName(HangupWay way);

struct HangupRun {
    uint32_t seed = 0;
    bool fossil = false;
    HangupWay way = HangupWay::LineClosed;
    std::string moment;     // what the door was doing
    int delayMs = 0;        // after reaching the moment
    int endedAfterMs = -1;  // from the hang-up to the door's exit; -1: it did not end
    int exitStatus = -1;
    bool dropFileWhole = false;
    std::string problem;  // empty when the run passed

    bool Passed() const { return problem.empty(); }
    std::string Describe() const;
};

// One run, chosen by the seed; endLimitMs is the longest a door may take to
// end after the hang-up.
HangupRun RunOneHangup(uint32_t seed, int endLimitMs);

}  // namespace kestrel::testing
