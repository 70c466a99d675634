// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/binkd_node.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

// Runs real binkd processes on the loopback address so that tests can exchange files between
// nodes. Every node has its own directory tree, configuration and log under its root. StartServers
// chooses the ports, gives them to all nodes, writes the configurations and only then starts the
// servers; after that Poll runs a one-shot binkd against a peer. Success is read from the log both
// when a server starts and when a poll ends.
extern char** environ;

namespace kestrel::testing {

namespace {

constexpr const char* kBinkd = "/usr/sbin/binkd";
constexpr int kServerStartMs = 10000;
// Poll applies this limit to each of its two idle waits and again to the run itself, so one call
// can take about 90 seconds.
constexpr int kPollMs = 30000;
constexpr int kServerStopMs = 10000;

// `binkd -s` as a child that ends with the test: a test killed on its
// time limit must not leave a server listening behind it.
pid_t SpawnServer(const std::filesystem::path& config, const std::filesystem::path& dir, int outFd) {
    // Built before the fork, so the child need not allocate memory for it between fork and exec.
    const std::string configPath = config.string();
    const pid_t parent = getpid();
    const pid_t pid = fork();
    // Also taken when fork fails: the caller then gets -1 and must test for it.
    if (pid != 0) return pid;
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // If the parent died before prctl took effect, its death signal would never come; a changed
    // parent id shows that case.
    if (getppid() != parent) _exit(127);
    const int null = open("/dev/null", O_RDONLY);
    // The copies made by dup2 do not carry the close-on-exec flag, so descriptors 1 and 2 survive
    // the exec although the log was opened with O_CLOEXEC.
    if (null < 0 || dup2(null, 0) < 0 || dup2(outFd, 1) < 0 || dup2(outFd, 2) < 0 || chdir(dir.c_str()) != 0) {
        _exit(127);
    }
    execl(kBinkd, kBinkd, "-s", "-q", configPath.c_str(), static_cast<char*>(nullptr));
    // Reached only if execl fails. _exit skips the exit handlers and stdio buffers inherited from
    // the test process, which would otherwise run or be flushed twice.
    _exit(127);
}

// A file that cannot be opened gives an empty string, so a log not yet created reads as an empty
// one.
std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

std::string NodeAddress::Text() const {
    return std::to_string(zone) + ":" + std::to_string(net) + "/" + std::to_string(node);
}

std::string NodeAddress::FlowFile() const {
    char name[16];
    // Net and node in hexadecimal, four digits each; the zone is left out. Net 5020, node 1042
    // gives "139c0412.flo".
    std::snprintf(name, sizeof name, "%04x%04x.flo", static_cast<unsigned>(net), static_cast<unsigned>(node));
    return name;
}

std::vector<std::filesystem::path> FilesMatching(const std::filesystem::path& dir, const std::string& pattern) {
    std::vector<std::filesystem::path> found;
    std::error_code error;
    // With the error code passed, a directory that cannot be opened yields no entries instead of
    // throwing. The sort below is needed because directory order is unspecified.
    for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
        if (entry.is_regular_file() && fnmatch(pattern.c_str(), entry.path().filename().c_str(), 0) == 0) {
            found.push_back(entry.path());
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

BinkdNode::BinkdNode(std::filesystem::path root, NodeAddress address, std::string systemName)
    : root_(std::move(root)), address_(address), systemName_(std::move(systemName)) {
    for (const char* sub : {"in", "in-unsecure", "in-temp", "out"}) std::filesystem::create_directories(root_ / sub);
}

BinkdNode::~BinkdNode() { StopServer(); }

// Keeps a pointer to the peer, which must therefore stay alive and in place until the last
// WriteConfig. Its port is read only there, so links can be added before ports are chosen.
void BinkdNode::AddLink(const BinkdNode& peer, const std::string& password) { links_.push_back({&peer, password}); }

// The domain's default zone is the league's, so its flow files lie in
// the main outbound directory itself; try, hold and the delays are short
// so that a one-shot poll neither waits for a rescan nor retries.
void BinkdNode::WriteConfig() const {
    const std::string root = root_.string();
    // Opening truncates the file, so a further attempt with new ports leaves nothing of the old
    // configuration.
    std::ofstream cfg(Config());
    cfg << "domain league " << root << "/out " << address_.zone << "\n"
        << "address " << address_.Text() << "@league\n"
        << "sysname \"" << systemName_ << "\"\n"
        << "sysop \"Test Sysop\"\n"
        << "location \"Loopback\"\n"
        << "nodeinfo 115200,TCP,BINKP\n"
        << "iport " << port_ << "\n"
        << "listen 127.0.0.1\n"
        << "bindaddr 127.0.0.1\n"
        << "log " << root << "/binkd.log\n"
        << "loglevel 4\n"
        << "conlog 0\n"
        << "inbound " << root << "/in\n"
        << "inbound-nonsecure " << root << "/in-unsecure\n"
        << "temp-inbound " << root << "/in-temp\n"
        << "call-delay 1\n"
        << "rescan-delay 1\n"
        << "timeout 20\n"
        << "connect-timeout 5\n";
    for (const Link& link : links_) {
        cfg << "node " << link.peer->Address().Text() << "@league 127.0.0.1:" << link.peer->Port() << " "
            << link.password << "\n";
    }
}

bool BinkdNode::StartServer(std::string& why) {
    StopServer();
    const std::string log = (root_ / "server.out").string();
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (out < 0) {
        why = "cannot open " + log;
        return false;
    }
    server_ = SpawnServer(Config(), root_, out);
    // The child holds its own copies by now; this one is no longer needed, whether or not the fork
    // worked.
    close(out);
    if (server_ < 0) {
        why = std::string("cannot start ") + kBinkd;
        return false;
    }
    // binkd says so in its log once it listens; a port that another program
    // took in the meantime makes it end instead (and anything answering on
    // the port would not be this binkd).
    const std::string listening = "[" + std::to_string(server_) +
                                  "] servmgr listen on 127.0.0.1:" + std::to_string(port_) + "\n";
    bool ended = false;
    const bool answered = WaitUntil(
        [&] {
            int status = 0;
            // This call also reaps the child if it has ended. Ending counts as a reason to stop
            // waiting, so a failed start does not use up the full time limit.
            if (waitpid(server_, &status, WNOHANG) == server_) ended = true;
            return ended || Log().find(listening) != std::string::npos;
        },
        kServerStartMs);
    if (ended || !answered) {
        why = "binkd for " + address_.Text() + (ended ? " ended" : " never listened") + " on port " +
              std::to_string(port_) + ":\n" + Log();
        // An ended child is already reaped and its id may be given to another process, so it is
        // forgotten before StopServer could signal it. One that merely never listened is still
        // stopped there.
        if (ended) server_ = -1;
        StopServer();
        return false;
    }
    return true;
}

void BinkdNode::StopServer() {
    // The guard matters beyond skipping work: kill with 0 or -1 would signal the whole process
    // group or every process it may reach.
    if (server_ <= 0) return;
    kill(server_, SIGTERM);
    // A negative result means the server was not collected in time; SIGKILL, which cannot be
    // caught or ignored, then follows.
    if (ReapWithin(server_, kServerStopMs) < 0) {
        kill(server_, SIGKILL);
        ReapWithin(server_, kServerStopMs);
    }
    server_ = -1;
}

bool BinkdNode::Poll(const BinkdNode& peer, std::string& why) const {
    // Both nodes must be idle first, so that a session still winding down does not get in the way
    // of this one.
    if (!AwaitIdle(kPollMs) || !peer.AwaitIdle(kPollMs)) {
        why = "a session between " + address_.Text() + " and " + peer.Address().Text() + " never ended";
        return false;
    }
    // Remembers where the log ends now, so that an OK from an earlier poll cannot pass for this
    // one's.
    const size_t logged = Log().size();
    const std::string peerName = peer.Address().Text() + "@league";
    const ProgramRun run = RunProgram({kBinkd, "-p", "-q", "-P", peerName, Config().string()}, root_, kPollMs);
    // binkd quits with 0 after a failed session too (a wrong password, no
    // answer): only its log tells.
    const std::string session = Log().substr(std::min(logged, Log().size()));
    if (run.status == 0 && session.find("done (to " + peerName + ", OK") != std::string::npos) return true;
    why = address_.Text() + " polling " + peer.Address().Text() +
          (run.status < 0 ? " hung" : " failed (exit status " + std::to_string(run.status) + ")") + ":\n" + run.out +
          run.err + session;
    return false;
}

// Idle means that no .bsy or .csy file is left in the outbound directory.
bool BinkdNode::AwaitIdle(int timeoutMs) const {
    return WaitUntil(
        [this] { return FilesMatching(Outbound(), "*.bsy").empty() && FilesMatching(Outbound(), "*.csy").empty(); },
        timeoutMs);
}

std::string BinkdNode::Log() const { return ReadText(root_ / "binkd.log"); }

std::vector<int> FreeLoopbackPorts(size_t count) {
    std::vector<int> sockets;
    std::vector<int> ports;
    while (ports.size() < count) {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // The port in the address is still zero, so bind lets the kernel choose a free one and
        // getsockname tells which. On failure the list comes back shorter than asked, which the
        // caller must check.
        if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            if (fd >= 0) close(fd);
            break;
        }
        sockets.push_back(fd);  // held until all are chosen, so they differ
        ports.push_back(ntohs(address.sin_port));
    }
    // From here the ports are free for other programs too, so a server may still find its port
    // taken; StartServers tries again for that reason.
    for (int fd : sockets) close(fd);
    return ports;
}

bool StartServers(const std::vector<BinkdNode*>& nodes, std::string& why) {
    constexpr int kTries = 3;
    for (int attempt = 0; attempt < kTries; ++attempt) {
        const std::vector<int> ports = FreeLoopbackPorts(nodes.size());
        if (ports.size() != nodes.size()) {
            why = "no free loopback ports";
            return false;
        }
        // All ports are set before any configuration is written, because each configuration names
        // the ports of its peers.
        for (size_t i = 0; i < nodes.size(); ++i) nodes[i]->SetPort(ports[i]);
        for (BinkdNode* node : nodes) node->WriteConfig();
        bool all = true;
        // After the first failure the remaining nodes are not started, and why keeps that node's
        // message.
        for (BinkdNode* node : nodes) all = all && node->StartServer(why);
        if (all) return true;
        // Servers that did start still use the old ports, so all are stopped before the next
        // attempt deals out new ones.
        for (BinkdNode* node : nodes) node->StopServer();
    }
    return false;
}

}  // namespace kestrel::testing
