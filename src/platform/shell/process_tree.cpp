// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/shell/process_tree.h"

#include <cstdint>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/host/clock.h"

namespace kestrel {

namespace {

// The parent of a process from /proc/<pid>/stat ("pid (comm) state ppid
// ..."; the name may hold blanks and parentheses), or -1.
// Read with read(2): file streams would bring the locale machinery into the
// door for this one small file.
pid_t ParentOf(const std::string& pid) {
    const int fd = ::open(("/proc/" + pid + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    char buffer[512];
    const ssize_t got = ::read(fd, buffer, sizeof buffer - 1);
    ::close(fd);
    if (got <= 0) return -1;
    const std::string stat(buffer, static_cast<size_t>(got));
    const size_t nameEnd = stat.rfind(')');
    if (nameEnd == std::string::npos) return -1;
    const char* rest = stat.c_str() + nameEnd + 1;
    char state = 0;
    int parent = -1;
    if (std::sscanf(rest, " %c %d", &state, &parent) != 2) return -1;
    return parent;
}

// Every process's children, by parent.
std::multimap<pid_t, pid_t> ChildrenByParent() {
    std::multimap<pid_t, pid_t> children;
    DIR* proc = opendir("/proc");
    if (!proc) return children;
    while (const dirent* entry = readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end != '\0') continue;
        const pid_t parent = ParentOf(entry->d_name);
        if (parent > 0) children.emplace(parent, static_cast<pid_t>(pid));
    }
    closedir(proc);
    return children;
}

int64_t NowMs() { return SteadyMs(); }

void SignalAll(const std::vector<pid_t>& processes, int signal) {
    for (const pid_t pid : processes) kill(pid, signal);
}

// Reaps the door's own children among the ended ones.
void ReapChildren() {
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
}

// Waits until no descendant is left, at most ms; true when none is.
bool AllEnded(int ms) {
    constexpr int kLookEveryMs = 10;
    const int64_t deadline = NowMs() + ms;
    for (;;) {
        ReapChildren();
        if (DescendantsOf(getpid()).empty()) return true;
        if (NowMs() >= deadline) return false;
        poll(nullptr, 0, kLookEveryMs);
    }
}

}  // namespace

OrphansKept::OrphansKept() : kept_(prctl(PR_SET_CHILD_SUBREAPER, 1) == 0) {}

OrphansKept::~OrphansKept() {
    if (kept_) prctl(PR_SET_CHILD_SUBREAPER, 0);
}

std::vector<pid_t> DescendantsOf(pid_t root) {
    const std::multimap<pid_t, pid_t> children = ChildrenByParent();
    std::vector<pid_t> found;
    std::vector<pid_t> parents{root};
    while (!parents.empty()) {
        const pid_t parent = parents.back();
        parents.pop_back();
        const auto [first, last] = children.equal_range(parent);
        for (auto child = first; child != last; ++child) {
            found.push_back(child->second);
            parents.push_back(child->second);
        }
    }
    return found;
}

void EndDescendants(int graceMs) {
    constexpr int kKilledEndWithinMs = 2000;
    constexpr int kKilledLookedForMs = 30;
    const std::vector<pid_t> hungUp = DescendantsOf(getpid());
    if (hungUp.empty()) return;
    SignalAll(hungUp, SIGHUP);
    SignalAll(hungUp, SIGCONT);
    if (AllEnded(graceMs)) return;
    // Killed over and over: a process may fork while its relatives are
    // being killed.
    const int64_t deadline = NowMs() + kKilledEndWithinMs;
    do {
        SignalAll(DescendantsOf(getpid()), SIGKILL);
    } while (!AllEnded(kKilledLookedForMs) && NowMs() < deadline);
}

}  // namespace kestrel
