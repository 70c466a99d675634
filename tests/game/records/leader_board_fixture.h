// SPDX-License-Identifier: GPL-2.0-or-later
// Test support for the leader board: a fixture with a fresh game and a
// caller, and score-file entries as the file stores them.
#pragma once

#include "game/records/quoted_items.h"
#include "game/play/leader_board_screen.h"
#include "game/records/board_order.h"
#include "game/records/bulletins.h"
#include "game/records/playlog.h"
#include "game/records/score_file.h"
#include "platform/files/line_readers.h"

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <random>

#include "core/session_state.h"
#include "screen/output/display.h"
#include "game/state/game_state.h"
#include "platform/screen/console.h"
#include "support/case_names.h"
#include "support/fake_platform.h"
#include "support/file_size_limit.h"
#include "support/input_helpers.h"

namespace kestrel::testing {

inline const std::string kToday = "12-21-1993";

// One score-file entry as the file stores it.
inline std::string Entry(const std::string& date, const std::string& name, const std::string& score) {
    return "\"" + date + "\"\r\n\"" + name + "\"\r\n\"" + score + "\"\r\n";
}

inline std::string Blanks(size_t n) { return std::string(n, ' '); }

class LeaderBoardTest : public WaitingDoorTest {
protected:
    void SetUp() override {
        WaitingDoorTest::SetUp();
        ResetGame();
        Session().Caller.UserName = "Ann Walker";
        Game().BulletinPath = "BLT5";
    }

    void FinishRound(const std::string& scoreText) { RecordFinishedRound(std::stoi(scoreText)); }

    std::vector<std::string> BoardNames() const {
        std::vector<std::string> names;
        for (const BoardEntry& e : Game().Board) names.push_back(e.BoardName);
        return names;
    }

    // Whether the board the door shows holds the caller's own entry.
    static bool CallerOnBoard() {
        const std::vector<BoardEntry>& board = Game().Board;
        return std::any_of(board.begin(), board.end(),
                           [](const BoardEntry& e) { return e.BoardName == Session().Caller.UserName; });
    }

    // Shows the board to an ANSI caller; Enter answers the prompt.
    std::string ShowBoardToCaller() {
        UseRemoteAnsiCaller();
        fake.keyboard.Type("\r");
        ShowLeaderBoard();
        return fake.line.Take();
    }
};

}  // namespace kestrel::testing
