#include "dropfiles/drop_files.h"

namespace kestrel {

// Placeholders until this format lands.
void ReadDorinfoDef() {}
void WriteDorinfoDef() {}

}  // namespace kestrel
