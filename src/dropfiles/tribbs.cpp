#include "dropfiles/drop_files.h"

namespace kestrel {

// Placeholders until this format lands.
void ReadTribbsSys() {}
void WriteTribbsSys() {}

}  // namespace kestrel
