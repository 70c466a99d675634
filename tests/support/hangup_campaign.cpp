// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/hangup_campaign.h"

#include <chrono>
#include <csignal>
#include <random>
#include <sys/wait.h>
#include <thread>

#include "support/pty_harness.h"
#include "support/text_search.h"

namespace kestrel::testing {

namespace {

// Bounds each step on the way to a moment and the wait for the exit; the limit a run is judged by
// is endLimitMs.
constexpr int kStepTimeoutMs = 10000;
constexpr int kDoorSysLines = 32;

}  // namespace

const char* HangupWayName(HangupWay way) {
    switch (way) {
    case HangupWay::LineClosed: return "line closed";
    case HangupWay::Hangup: return "SIGHUP";
    case HangupWay::Terminate: return "SIGTERM";
    case HangupWay::CallersProgramKilled: return "caller's program killed";
    }
    // Reached only by a value outside the enumeration.
    return "?";
}

namespace {

// The moments a caller may hang up at; each brings the door there and
// returns false when it could not.
struct Moment {
    const char* name;
    // The functions build on one another: each later moment first goes through AtTheTitle, which
    // itself waits for the ANSI query.
    bool (*reach)(PtyHarness& door);
};

// Stops at the cursor position request and leaves it unanswered, so the hang-up meets a door still
// waiting for the reply.
bool AnsiQuerySent(PtyHarness& door) { return door.ReadCallerUntil(" \x1b[6n", kStepTimeoutMs); }

bool AtTheTitle(PtyHarness& door) {
    // Answers as an ANSI terminal would, with the cursor at row 1, column 1.
    return AnsiQuerySent(door) && door.WriteCaller("\x1b[1;1R") && door.ReadCallerUntil("ENTER", kStepTimeoutMs);
}

bool AtTheInstructionsQuestion(PtyHarness& door) {
    return AtTheTitle(door) && door.WriteCaller("\r") && door.ReadCallerUntil("instructions", kStepTimeoutMs);
}

// The sysop chats and both sides type: the door is busy echoing.
bool InABusyChat(PtyHarness& door) {
    // The console sends the usual sequence for F10; the text awaited below shows that the chat has
    // begun.
    if (!AtTheTitle(door) || !door.WriteConsole("\x1b[21~")) return false;
    if (!door.ReadCallerUntil("Sysop CHAT active at ", kStepTimeoutMs)) return false;
    std::string words;
    // 200 times 24 characters, or 4800 bytes from each side.
    for (int i = 0; i < 200; ++i) words += "caller and sysop typing ";
    if (!door.WriteCaller(words)) return false;
    door.WriteConsole(words, 500);  // the door may still be busy with the caller's words
    return true;
}

// The caller's program stops reading while the door sends: its send waits.
bool WithTheLineHeld(PtyHarness& door) {
    if (!AtTheTitle(door) || !door.WriteConsole("\x1b[21~")) return false;
    if (!door.ReadCallerUntil("Sysop CHAT active at ", kStepTimeoutMs)) return false;
    // Paused only now, because the steps before it need the caller's output. It stays paused on
    // return; RunOneHangup resumes it after the exit.
    door.PauseCallerReading(true);
    std::string keys;
    while (keys.size() < 512) keys += "words for nobody ";
    for (int chunk = 0; chunk < 400; ++chunk) {
        // Here a failed write is the success: the door is stuck in its send and has stopped taking
        // keys. If all 400 chunks of 527 bytes go through, the line was never held and the moment
        // counts as not reached.
        if (!door.WriteConsole(keys, 300)) return true;  // the door takes no more keys
    }
    return false;
}

// A seed picks an entry by its index, so adding or reordering entries changes what a known seed
// replays.
constexpr Moment kMoments[] = {
    {"waiting for the ANSI answer", AnsiQuerySent},
    {"at the title", AtTheTitle},
    {"at the instructions question", AtTheInstructionsQuestion},
    {"in a busy chat", InABusyChat},
    {"with the line held", WithTheLineHeld},
};

bool DropFileWhole(const std::string& written) {
    // Equal counts of CR LF and of LF mean that no line ends in a bare LF. A file cut off after 31
    // lines fails here.
    return Count(written, "\r\n") == kDoorSysLines && Count(written, "\n") == kDoorSysLines &&
           written.rfind("COM1:\r\n", 0) == 0 && written.find("\r\nJOHN DOE\r\n") != std::string::npos;
}

}  // namespace

std::string HangupRun::Describe() const {
    // Begins with the seed, which is enough to repeat the run's choices, as in "seed 7: FD, SIGHUP
    // at the title +250 ms: ended after 40 ms, exit 0".
    std::string text = "seed " + std::to_string(seed) + ": " + (fossil ? "FD" : "UART") + ", " + HangupWayName(way) +
                       " " + moment + " +" + std::to_string(delayMs) + " ms: ";
    if (endedAfterMs < 0) return text + "did not end; " + problem;
    text += "ended after " + std::to_string(endedAfterMs) + " ms, exit " + std::to_string(exitStatus);
    return Passed() ? text : text + "; " + problem;
}

HangupRun RunOneHangup(uint32_t seed, int endLimitMs) {
    // The standard fixes this generator's sequence, and plain remainders keep the choices the same
    // with any library. The order of the draws below is part of what a seed means.
    std::mt19937 random(seed);
    HangupRun run;
    run.seed = seed;
    run.fossil = random() % 2 == 1;
    run.way = static_cast<HangupWay>(random() % 4);
    const Moment& moment = kMoments[random() % std::size(kMoments)];
    run.moment = moment.name;
    // From 0 to 999 ms, so the hang-up also falls somewhere after the moment itself.
    run.delayMs = static_cast<int>(random() % 1000);

    PtyHarness door;
    door.WriteFile("DOOR.SYS", CallerDoorSys());
    WriteDoorSetup(door, "DOOR.SYS");  // with today's play log: no new-day pause
    if (run.fossil) {
        door.Start({"KESTRL.CFG", "FD"}, PtyHarness::Line::Fossil);
    } else {
        door.SetEnv("KESTREL_COM1", door.CallerSlavePath());
        door.Start({"KESTRL.CFG"});
    }
    // The caller's program is there from the start when it is to be killed.
    if (!moment.reach(door)) {
        run.problem = "the door never reached the moment";
        return run;
    }
    pid_t program = -1;
    // Handed over only once the moment is reached, since until then the harness itself plays the
    // caller.
    if (run.way == HangupWay::CallersProgramKilled) program = door.HandCallerToProcess();
    std::this_thread::sleep_for(std::chrono::milliseconds(run.delayMs));

    // Taken before the act, so the time measured includes all of the door's reaction.
    const auto hungUp = std::chrono::steady_clock::now();
    switch (run.way) {
    case HangupWay::LineClosed: door.CloseCaller(); break;
    case HangupWay::Hangup: kill(door.Pid(), SIGHUP); break;
    case HangupWay::Terminate: kill(door.Pid(), SIGTERM); break;
    case HangupWay::CallersProgramKilled: kill(program, SIGKILL); break;
    }
    // Waits the full step timeout even when endLimitMs is shorter, so that a late end can be told
    // from none.
    run.exitStatus = door.WaitExit(kStepTimeoutMs);
    if (run.exitStatus >= 0) {
        run.endedAfterMs = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - hungUp).count());
    }
    // Collects the killed program. The check matters because waitpid with -1 would wait for any
    // child.
    if (program > 0) waitpid(program, nullptr, 0);
    door.PauseCallerReading(false);

    run.dropFileWhole = DropFileWhole(door.ReadFile("DOOR.SYS"));
    // The first failure found is the one reported. A missing exit comes first, since its negative
    // status would otherwise read as a bad exit status.
    if (run.endedAfterMs < 0) {
        run.problem = "no exit within " + std::to_string(kStepTimeoutMs) + " ms";
    } else if (run.endedAfterMs > endLimitMs) {
        run.problem = "ended later than " + std::to_string(endLimitMs) + " ms";
    } else if (run.exitStatus != 0) {
        run.problem = "exit status not 0";
    } else if (!run.dropFileWhole) {
        // The contents go into the report, to show where the file broke off.
        run.problem = "the drop file is not whole: " + door.ReadFile("DOOR.SYS");
    }
    return run;
}

}  // namespace kestrel::testing
