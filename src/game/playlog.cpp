#include "game/playlog.h"

#include "door/session_end.h"

namespace kestrel {

// Placeholders until the play log lands.
void CreateUserFile() {}
void ReadPlayLog() {}
void LogPlayedRound() {}
void ShowDailyLimit() { EndSession("Y"); }
void EndGame() { EndSession("Y"); }

}  // namespace kestrel
