// SPDX-License-Identifier: GPL-2.0-or-later
// One door per node: two doors started on the same node at once would both
// write the node's drop file back, and the last one would win.
#pragma once

#include <string>

namespace kestrel {

// The lock file of a node in the door's directory ("NODE3.lck").
std::string NodeLockFile(int node);
// Holds the node's lock for the rest of the run. When another door holds
// it, the start-up ends: "node N is already in use" for the sysop (the
// local screen, standard error, the system log) and the caller, and
// nothing is written back. A lock file that cannot be made is noted and the
// door goes on.
void ClaimNode();

}  // namespace kestrel
