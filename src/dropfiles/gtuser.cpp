#include "dropfiles/drop_files.h"

namespace kestrel {

// Placeholder until this format lands.
void ReadGtuserBbs() {}

}  // namespace kestrel
