// SPDX-License-Identifier: GPL-2.0-or-later
// A BBS's mailer for end-to-end tests: Debian's binkd with a configuration of
// its own on a loopback port, a secure inbound and a BinkleyTerm-style
// outbound, and the few ways a test drives it (a server started and stopped,
// a one-shot poll of a peer), and the file listing the league tests share.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/run_program.h"

namespace kestrel::testing {

// A FidoNet-style address zone:net/node.
struct NodeAddress {
    int zone = 0;
    int net = 0;
    int node = 0;
    std::string Text() const;      // "21:1/101"
    std::string FlowFile() const;  // "00010065.flo": the outbound's flow file for the node
};

// Files in dir whose names match the shell pattern, sorted by name.
std::vector<std::filesystem::path> FilesMatching(const std::filesystem::path& dir, const std::string& pattern);

class BinkdNode {
public:
    // The mailer's directories go under root: binkd.cfg, in/, out/, ...
    BinkdNode(std::filesystem::path root, NodeAddress address, std::string systemName);
    ~BinkdNode();
    BinkdNode(const BinkdNode&) = delete;
    BinkdNode& operator=(const BinkdNode&) = delete;

    // A link with a session password both sides must name.
    void AddLink(const BinkdNode& peer, const std::string& password);
    // Writes binkd.cfg (again, as after a change of port).
    void WriteConfig() const;
    void SetPort(int port) { port_ = port; }

    // Starts `binkd -s` and waits until it listens on its port; false (with
    // the reason) when it ended (the port was taken) or never listened.
    bool StartServer(std::string& why);
    void StopServer();
    // One poll of the peer (`binkd -p -P`): a whole session in both
    // directions, then binkd quits. False when it failed or hung.
    bool Poll(const BinkdNode& peer, std::string& why) const;

    // Waits until no session holds a busy flag in the outbound: a session's
    // own process lets its flags go only after the other side has left.
    bool AwaitIdle(int timeoutMs) const;

    const NodeAddress& Address() const { return address_; }
    int Port() const { return port_; }
    std::filesystem::path Root() const { return root_; }
    std::filesystem::path Config() const { return root_ / "binkd.cfg"; }
    std::filesystem::path Inbound() const { return root_ / "in"; }
    std::filesystem::path Outbound() const { return root_ / "out"; }
    std::string Log() const;

private:
    struct Link {
        const BinkdNode* peer;  // its port is read when the configuration is written
        std::string password;
    };
    std::filesystem::path root_;
    NodeAddress address_;
    std::string systemName_;
    int port_ = 0;
    std::vector<Link> links_;
    pid_t server_ = -1;
};

// Loopback ports that were free a moment ago, all different.
std::vector<int> FreeLoopbackPorts(size_t count);

// Starts every node's server on fresh ports (all configurations rewritten),
// trying again on new ports when one was taken in the meantime.
bool StartServers(const std::vector<BinkdNode*>& nodes, std::string& why);

}  // namespace kestrel::testing
