#include "dropfiles/drop_files.h"

namespace kestrel {

// Placeholders until this format lands.
void ReadCallinfoBbs() {}
void WriteCallinfoBbs() {}

}  // namespace kestrel
