// The daily play limit: the play log "KESTRL.USR", and the common way out of
// the game.
#pragma once

namespace kestrel {

void CreateUserFile();
void ReadPlayLog();
void LogPlayedRound();
[[noreturn]] void ShowDailyLimit();
[[noreturn]] void EndGame();

}  // namespace kestrel
