// SPDX-License-Identifier: GPL-2.0-or-later
// Test support for the golf game: a fixture with a fresh game state and
// forced rolls, and the files of a remote DOOR.SYS session.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "core/session_state.h"
#include "game/state/game_state.h"
#include "game/play/shots.h"
#include "support/fake_platform.h"
#include "support/input_helpers.h"

namespace kestrel::testing {

class GameTest : public WaitingDoorTest {
protected:
    void SetUp() override {
        WaitingDoorTest::SetUp();
        ResetGame();
    }
    void TearDown() override {
        SetRollSourceForTesting({});
        ResetGame();
        WaitingDoorTest::TearDown();
    }

    // The next rolls, in order; each draw records how many sides it asked for.
    void ForceRolls(std::vector<int> rolls) {
        forcedRolls_.insert(forcedRolls_.end(), rolls.begin(), rolls.end());
        SetRollSourceForTesting([this](int sides) {
            rollSides.push_back(sides);
            if (forcedRolls_.empty()) {
                ADD_FAILURE() << "a roll was drawn beyond the forced ones";
                return 1;
            }
            const int roll = forcedRolls_.front();
            forcedRolls_.pop_front();
            return roll;
        });
    }
    size_t RollsLeft() const { return forcedRolls_.size(); }

    // The command line the program sees after its name.
    void SetCommandLine(const std::vector<std::string>& arguments) {
        CurrentPlatform().commandLine = ReadCommandLine(arguments).line;
    }

    // A door directory for a remote caller on DOOR.SYS: KESTRL.CFG names the
    // drop file, then carries the game's three items.
    void WriteRemoteDoor(const std::string& gameItems, const std::string& userName = "Ann Player") {
        WriteFile("KESTRL.CFG", (dir / "DOOR.SYS").string() + "\r\nTest BBS\r\nPat\r\nSysop\r\n" + gameItems);
        WriteFile("DOOR.SYS", DoorSys(userName));
        SetCommandLine({"KESTRL.CFG"});
    }

    // A play log of an earlier day, as a door directory is installed.
    void WriteOldPlayLog() { WriteFile("KESTRL.USR", "\"01-01-1990\",\"Placeholder\",0\r\n"); }

    static std::string DoorSys(const std::string& userName, int node = 1) {
        const std::vector<std::string> lines = {"COM1:",       "2400",
                                                "8",           std::to_string(node),
                                                "19200",       "Y",
                                                "N",           "Y",
                                                "Y",           userName,
                                                "Springfield", "555-0100",
                                                "555-0101",    "SECRET",
                                                "100",         "12",
                                                "12-20-93",    "3600",
                                                "60",          "GR",
                                                "23",          "Y",
                                                "1",           "1",
                                                "12-31-99",    "7",
                                                "Z",           "0",
                                                "0",           "0",
                                                "9999",        "01-01-70",
                                                "C:\\BBS",     "C:\\BBS\\GEN",
                                                "Pat Sysop",   "Annie",
                                                "00:00",       "Y",
                                                "Y",           "Y",
                                                "7",           "0",
                                                "12-20-93",    "13:05",
                                                "12:00",       "32767",
                                                "0",           "0",
                                                "0",           "None",
                                                "0",           "0"};
        std::string text;
        for (const std::string& line : lines) text += line + "\r\n";
        return text;
    }

    std::vector<int> rollSides;

private:
    std::deque<int> forcedRolls_;
};

}  // namespace kestrel::testing
