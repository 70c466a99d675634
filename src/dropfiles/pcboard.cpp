#include "dropfiles/drop_files.h"

namespace kestrel {

// Placeholders until the PCBoard files land.
void ReadPcboardSys() {}
void WritePcboardSys() {}
void ReadUsersSys() {}
void WriteUsersSys() {}

}  // namespace kestrel
