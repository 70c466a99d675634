#include "game/leaderboard.h"

namespace kestrel {

// Placeholders until the leader board lands.
void CreateScoreFile() {}
void LoadLeaderBoard() {}
void UpdateLeaderBoard() {}
void ShowLeaderBoard() {}

}  // namespace kestrel
