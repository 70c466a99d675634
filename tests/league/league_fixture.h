// SPDX-License-Identifier: GPL-2.0-or-later
// A small league in the test's directory: members 21:1/101, 102 and 103
// with keys made from fixed seeds, this BBS being 21:1/101.
#pragma once

#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "league/config.h"
#include "league/keys.h"
#include "league/members.h"
#include "league/packet.h"
#include "support/fake_platform.h"

namespace kestrel::testing {

inline FtnAddress Node(int node) { return FtnAddress{21, 1, node}; }

// The key of a test member: its seed is its node number in every byte.
inline std::unique_ptr<SigningKey> KeyOfNode(int node) {
    std::array<unsigned char, 32> seed{};
    seed.fill(static_cast<unsigned char>(node));
    auto key = std::make_unique<SigningKey>();
    EXPECT_TRUE(key->FromSeed(seed.data()));
    return key;
}

inline LeaguePacket StandingsOf(int node, uint64_t sequence, std::vector<LeagueRound> rounds,
                                std::string league = "Test League") {
    return LeaguePacket{std::move(league), Node(node), sequence, "1993-12-21 10:00:00", std::move(rounds), {}};
}

// The packet's bytes, signed by the node's own key unless signer says
// another.
inline std::string SignedPacket(const LeaguePacket& packet, int signer = 0) {
    return EncodePacket(packet, *KeyOfNode(signer != 0 ? signer : packet.origin.node));
}

class LeagueTest : public DoorTest {
protected:
    void SetUp() override {
        DoorTest::SetUp();
        std::string list = "; the test league\n";
        for (int node : {101, 102, 103}) {
            list += MemberLine(Node(node), KeyOfNode(node)->Public(), "Board " + std::to_string(node)) + "\n";
        }
        WriteFile("members.txt", list);
        std::filesystem::create_directories(dir / "in");
        std::filesystem::create_directories(dir / "out");
        WriteSetup("");
        // The secret key file as --league-keygen writes it.
        WriteFile("league.key", KeyOfNode(101)->FileText());
        std::filesystem::permissions(dir / "league.key",
                                     std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    }

    void WriteSetup(const std::string& extra) {
        WriteFile("KESTRL.LEA",
                  "League = Test League\nAddress = 21:1/101\nBbsName = Board 101\nMembers = members.txt\n"
                  "Outbound = out\nInbound = in\nSecretKey = league.key\nBulletin = LEAGUE\n" +
                      extra);
        std::vector<std::string> problems;
        config = ParseLeagueConfig(ReadFile("KESTRL.LEA"), dir.string(), problems);
        ASSERT_TRUE(problems.empty()) << problems.front();
        std::string text = ReadFile("members.txt");
        members = ParseMemberList(text, problems);
    }

    // Puts a packet into the inbound under its own file name (or another).
    std::string Deliver(const std::string& bytes, const LeaguePacket& packet, std::string name = "") {
        if (name.empty()) name = PacketFileName(packet.origin, packet.sequence);
        WriteFile("in/" + name, bytes);
        return name;
    }

    std::vector<std::string> FilesIn(const std::string& sub) const {
        std::vector<std::string> names;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(dir / sub, error)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    LeagueConfig config;
    std::vector<LeagueMember> members;
};

}  // namespace kestrel::testing
