#include "game/screens.h"

namespace kestrel {

// Placeholders until the screens land.
void ShowTitle() {}
void ShowCredits() {}
void ShowInstructions() {}

}  // namespace kestrel
