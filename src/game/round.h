// The game's main routine and the hole loop.
#pragma once

namespace kestrel {

// Plays Kestrel Golf from start-up to the end of the session. Ends by
// throwing SessionEnded.
void RunKestrelGolf();

}  // namespace kestrel
