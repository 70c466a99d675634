// SPDX-License-Identifier: GPL-2.0-or-later
// The processes a child of the door leaves behind (the sysop's shell and
// its jobs, also those that left its session or lost their parent): kept
// as the door's descendants while it runs, then hung up and, after a short
// grace, killed, so that nothing of it outlives the door.
#pragma once

#include <sys/types.h>
#include <vector>

namespace kestrel {

// While one is held, the orphans of the door's descendants become the
// door's children (PR_SET_CHILD_SUBREAPER) instead of init's, so that they
// can still be found and ended.
class OrphansKept {
public:
    OrphansKept();
    ~OrphansKept();
    OrphansKept(const OrphansKept&) = delete;
    OrphansKept& operator=(const OrphansKept&) = delete;

private:
    bool kept_ = false;
};

// Every process below root (children, theirs, ...), ended ones not yet
// reaped included, as /proc lists them.
std::vector<pid_t> DescendantsOf(pid_t root);

// How long the hung-up processes have to end before they are killed.
constexpr int kHangupGraceMs = 300;

// Hangs up every descendant of the door (SIGHUP, then SIGCONT for a
// stopped one), gives them graceMs to end, kills those that are left and
// reaps them all.
void EndDescendants(int graceMs = kHangupGraceMs);

}  // namespace kestrel
