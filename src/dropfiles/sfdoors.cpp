#include "dropfiles/drop_files.h"

namespace kestrel {

// Placeholders until this format lands.
void ReadSfdoorsDat() {}
void WriteSfdoorsDat() {}

}  // namespace kestrel
