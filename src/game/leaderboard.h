// The leader board: the score file "KESTRL.SCR", the board screen and the
// two bulletins.
#pragma once

namespace kestrel {

// Writes a new score file holding the current player with " 99".
void CreateScoreFile();
// Reads the score file into Game().Board (round start); notes whether the
// player is on the board.
void LoadLeaderBoard();
// Records Game().RoundScoreText for the player and rewrites the score file.
void UpdateLeaderBoard();
// Sorts, shows the fifteen best, waits for Enter, writes the bulletins.
void ShowLeaderBoard();

}  // namespace kestrel
