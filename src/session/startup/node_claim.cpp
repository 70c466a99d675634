// SPDX-License-Identifier: GPL-2.0-or-later
#include "session/startup/node_claim.h"

#include "core/fatal_error.h"
#include "core/fault_notes.h"
#include "core/session_state.h"
#include "core/start_refusal.h"
#include "platform/platform.h"
#include "platform/files/run_lock.h"

namespace kestrel {

std::string NodeLockFile(int node) { return "NODE" + std::to_string(node) + ".lck"; }

void ClaimNode() {
    const int node = Session().Caller.NodeNumber;
    const std::string path = NodeLockFile(node);
    FileResult failure;
    switch (HoldRunLock(path, failure)) {
    case RunLockResult::Held: return;
    case RunLockResult::Failed:
        // The whole path, for the sysop who must mend the directory.
        LogFileProblem(FileFault(failure.failure),
                       "a second door started on node " + std::to_string(node) + " would not be refused");
        return;
    case RunLockResult::Busy: break;
    }
    const std::string inUse = "node " + std::to_string(node) + " is already in use";
    Console().SetColor(7, 0);
    Console().Write("\r\nKestrel Golf: " + inUse + "\r\n");
    ReportStartFailure("Kestrel Golf: " + inUse + " (another door holds " + path + ")",
                       "Sorry, " + inUse + ". Please tell the sysop.");
    Pause(3);
    throw SessionEnded{1};
}

}  // namespace kestrel
