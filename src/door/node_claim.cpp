#include "door/node_claim.h"

#include <cstring>

#include "door/fatal_error.h"
#include "door/session_state.h"
#include "platform/platform.h"
#include "platform/run_lock.h"

namespace kestrel {

std::string NodeLockFile(int node) { return "NODE" + std::to_string(node) + ".lck"; }

void ClaimNode() {
    const int node = Session().NodeNumber;
    const std::string path = NodeLockFile(node);
    int errorNumber = 0;
    switch (HoldRunLock(path, errorNumber)) {
    case RunLockResult::Held: return;
    case RunLockResult::Failed:
        LogFileProblem({"locking", path, std::strerror(errorNumber)},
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
