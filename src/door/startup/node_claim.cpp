// SPDX-License-Identifier: GPL-2.0-or-later
#include "door/startup/node_claim.h"

#include <cstring>
#include <filesystem>
#include <system_error>

#include "door/core/fatal_error.h"
#include "door/core/fault_notes.h"
#include "door/core/session_state.h"
#include "door/core/start_refusal.h"
#include "platform/platform.h"
#include "platform/host/run_lock.h"

namespace kestrel {

namespace {

// The lock file's place as the sysop finds it: the door directory's own path.
std::string WholePath(const std::string& path) {
    std::error_code error;
    const std::filesystem::path whole = std::filesystem::absolute(path, error);
    return error ? path : whole.string();
}

}  // namespace

std::string NodeLockFile(int node) { return "NODE" + std::to_string(node) + ".lck"; }

void ClaimNode() {
    const int node = Session().NodeNumber;
    const std::string path = NodeLockFile(node);
    int errorNumber = 0;
    switch (HoldRunLock(path, errorNumber)) {
    case RunLockResult::Held: return;
    case RunLockResult::Failed:
        // The whole path, for the sysop who must mend the directory.
        LogFileProblem({"locking", WholePath(path), std::strerror(errorNumber)},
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
