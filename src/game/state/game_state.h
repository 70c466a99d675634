// SPDX-License-Identifier: GPL-2.0-or-later
// The one set of game variables shared by the course, the round, shots,
// putting, the round end, the leader board and the play log. One player,
// one round at a time.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace kestrel {

struct BoardEntry {
    std::string BoardDate;   // mm-dd-yyyy
    std::string BoardName;   // the player's UserName
    std::string BoardScore;  // a number text with a leading blank, " 72"
};

struct GameState {
    // Configuration items read after the framework's lines.
    int GamesPerDay = 0;
    std::string BulletinPath;

    int MaxGamesPerDay = 0;
    int GamesPlayedToday = 0;
    int UserFileMissing = 0;
    int HoleNumber = 0;
    int HoleCount = 0;
    int HoleStrokes = 0;
    int FrontNineScore = 0;
    int BackNineScore = 0;
    int RoundScore = 0;
    int ScoreColumn = 0;

    // Course lengths, indexed by hole 1..18 (index 0 unused).
    int16_t HoleYards[19] = {};

    // Shot and green state.
    int Roll = 0;
    std::string ShotComment;
    int16_t ShotYards = 0;
    int16_t YardsToGreen = 0;
    std::string OnGreen;
    int16_t FeetToFlag = 0;

    // The leader-board table as the score file was last read or written.
    std::vector<BoardEntry> Board;

    // Rounds of this session that the play log could not take: they still
    // count towards the daily limit.
    int UnrecordedRounds = 0;
    // File problems already told the sysop this session: each is told once.
    std::set<std::string> ToldFileProblems;
};

GameState& Game();
void ResetGame();

}  // namespace kestrel
