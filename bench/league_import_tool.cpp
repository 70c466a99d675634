// SPDX-License-Identifier: GPL-2.0-or-later
// The league run at scale: one `kestrel-golf --league` of a league of up to
// 10,000 members taking in packets from the other members, side by side
// with a floor (this program re-run as a process of its own): one that only
// lists the inbound and reads the same files, one that reads the state and
// checks the one packet's signature (for a run that takes in one packet),
// or one that reads and checks every packet (for the first exchange). Each
// row is repeated, door and floor taking turns; the medians, their ratio,
// the cost per packet and per round and the door's peak resident memory
// (ru_maxrss) are printed. The goals: 999 packets of 15 rounds within 1 s;
// one packet at 10,000 members within 3 x its floor; the first exchange
// within 5 x its floor.
//
// Usage: league_import_tool [--door PATH] [--reps N] [--rows N (the first N rows only)]
//                           [--packet-version 1 (for a door that reads no other)]
// Exit status 0 when the goal is met, 1 when it is missed, 2 when a run
// failed.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "league/keys.h"
#include "league/members.h"
#include "league/packet.h"

#ifndef KESTREL_DOOR_BINARY
#define KESTREL_DOOR_BINARY "kestrel-golf"
#endif

namespace {

namespace fs = std::filesystem;
using kestrel::FtnAddress;

constexpr double kGoalSeconds = 1.0;

enum class FloorKind {
    Read,           // list the inbound and read every file
    StateAndOne,    // read the state and check the one packet's signature
    ReadAndVerify,  // read and check every packet
};

struct Row {
    int members;
    int packets;  // delivered, from members 2 .. packets + 1
    int rounds;   // per packet
    // The first exchange: no state yet, this BBS's standings go to every
    // member. Otherwise a later one: every member has sent before (the
    // state holds them all) and sends newer standings; ours are unchanged.
    bool first;
    bool goal;  // within 1 s
    FloorKind floor = FloorKind::Read;
    double goalRatio = 0;  // 0: none
};

void WriteText(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

FtnAddress MemberAddress(int k) { return FtnAddress{21, 1 + k / 1000, k % 1000}; }
int MemberNumber(const FtnAddress& address) { return (address.net - 1) * 1000 + address.node; }

// A member's key from its number, so that the league is the same each run.
void MemberKey(int k, kestrel::SigningKey& key) {
    std::array<unsigned char, 32> seed{};
    std::memcpy(seed.data(), &k, sizeof k);
    key.FromSeed(seed.data());
}

// The league in dir: members.txt, KESTRL.LEA, KESTRL.SCR with this BBS's
// rounds, and every packet in dir/packets (copied to the inbound per run).
// The packets' version: 2 unless --packet-version says 1 (for a door from
// before version 2).
int packetVersion = kestrel::kPacketVersion;

void MakeLeague(const fs::path& dir, const Row& row) {
    fs::create_directories(dir / "in");
    fs::create_directories(dir / "out");
    fs::create_directories(dir / "packets");
    std::string members;
    for (int k = 1; k <= row.members; ++k) {
        kestrel::SigningKey key;
        MemberKey(k, key);
        members += kestrel::MemberLine(MemberAddress(k), key.Public(), "BBS number " + std::to_string(k)) + "\n";
    }
    WriteText(dir / "members.txt", members);
    std::string keys;  // the floors' public keys, 32 bytes each from member 1
    for (int k = 1; k <= row.members; ++k) {
        kestrel::SigningKey key;
        MemberKey(k, key);
        keys.append(reinterpret_cast<const char*>(key.Public().data()), key.Public().size());
    }
    WriteText(dir / "keys.bin", keys);
    kestrel::SigningKey own;
    MemberKey(1, own);
    WriteText(dir / "league.key", own.FileText());
    // Private, as --league-keygen writes it: a key others may read is not used.
    fs::permissions(dir / "league.key", fs::perms::owner_read | fs::perms::owner_write);
    WriteText(dir / "KESTRL.LEA", "League = Bench League\nAddress = " + kestrel::AddressText(MemberAddress(1)) +
                                      "\nBbsName = BBS number 1\nMembers = members.txt\nOutbound = out\nInbound = in\n"
                                      "SecretKey = league.key\nBulletin = LEAGUE\n");
    std::string scores;
    for (int p = 0; p < 15; ++p) {
        scores += "\"12-21-2026\"\r\n\"Local player " + std::to_string(p) + "\"\r\n\" " + std::to_string(70 + p) +
                  "\"\r\n";
    }
    WriteText(dir / "KESTRL.SCR", scores);
    fs::create_directories(dir / "earlier");
    for (int k = 2; k <= row.members; ++k) {
        kestrel::SigningKey key;
        MemberKey(k, key);
        for (const uint64_t sequence : {5, 6}) {
            // The earlier packets come from every member, the later ones
            // from as many as the row says.
            if (sequence == 6 && k > row.packets + 1) continue;
            kestrel::LeaguePacket packet{"Bench League", MemberAddress(k), sequence, "2026-12-21 10:00:00", {}, {}};
            packet.version = packetVersion;
            // A later packet tells it holds every other member's earlier one.
            for (int other = 1; packetVersion >= 2 && !row.first && sequence == 6 && other <= row.members; ++other) {
                if (other != k) packet.held.push_back({MemberAddress(other), 5});
            }
            for (int p = 0; p < row.rounds; ++p) {
                packet.rounds.push_back({55 + (k * 7 + p * 13 + static_cast<int>(sequence)) % 60, "12-21-2026",
                                         "Player " + std::to_string(p) + " of BBS " + std::to_string(k)});
            }
            const fs::path where = dir / (sequence == 5 ? "earlier" : "packets");
            WriteText(where / kestrel::PacketFileName(packet.origin, packet.sequence),
                      kestrel::EncodePacket(packet, key));
        }
    }
}

void LinkAll(const fs::path& from, const fs::path& to) {
    for (const auto& entry : fs::directory_iterator(from)) {
        fs::create_hard_link(entry.path(), to / entry.path().filename());
    }
}

// Puts the league back as before its first run: all packets waiting, no
// state, no flow files and empty queues (the queue directories stay, as
// they do after the first exchange).
void Reset(const fs::path& dir, bool first) {
    fs::remove(dir / "KESTRL.LGS");
    if (!first) fs::copy_file(dir / "KESTRL.LGS.earlier", dir / "KESTRL.LGS");
    for (const auto& entry : fs::recursive_directory_iterator(dir / "out")) {
        if (entry.is_regular_file()) fs::remove(entry.path());
    }
    fs::remove_all(dir / "in");
    fs::create_directories(dir / "in");
    LinkAll(dir / "packets", dir / "in");
}

struct RunResult {
    double seconds = 0;
    long maxRssKiB = 0;
    bool ok = false;
};

RunResult Run(const std::vector<std::string>& words) {
    std::vector<char*> argv;
    for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    RunResult result;
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.maxRssKiB = usage.ru_maxrss;
    result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return result;
}

// The floor: the least a run can do with the packets, list and read them.
int Floor(const char* inbound) {
    std::vector<char> buffer(1 << 16);
    size_t total = 0;
    for (const auto& entry : fs::directory_iterator(inbound)) {
        const int fd = ::open(entry.path().c_str(), O_RDONLY);
        if (fd < 0) continue;
        ssize_t got = 0;
        while ((got = ::read(fd, buffer.data(), buffer.size())) > 0) total += static_cast<size_t>(got);
        ::close(fd);
    }
    return total > 0 ? 0 : 1;
}

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The floors that check signatures: the state read whole (when asked),
// then every packet of the inbound read and checked against its origin's
// key from keys.bin.
int VerifyFloor(const fs::path& dir, bool readState) {
    const std::string keys = ReadText(dir / "keys.bin");
    size_t total = readState ? ReadText(dir / "KESTRL.LGS").size() : 0;
    int bad = 0;
    for (const auto& entry : fs::directory_iterator(dir / "in")) {
        const std::string bytes = ReadText(entry.path());
        total += bytes.size();
        const kestrel::ReadPacketResult read = kestrel::ReadPacket(bytes);
        kestrel::PublicKey key{};
        const size_t at = static_cast<size_t>(MemberNumber(read.packet.origin) - 1) * key.size();
        if (read.fault != kestrel::PacketFault::None || at + key.size() > keys.size()) return 1;
        std::memcpy(key.data(), keys.data() + at, key.size());
        if (!kestrel::SignatureMatches(read.signedPart, read.signature, key)) ++bad;
    }
    return total > 0 && bad == 0 ? 0 : 1;
}

std::vector<std::string> FloorCommand(const std::string& self, const fs::path& dir, FloorKind floor) {
    switch (floor) {
    case FloorKind::Read: return {self, "--floor", (dir / "in").string()};
    case FloorKind::StateAndOne: return {self, "--state-floor", dir.string()};
    case FloorKind::ReadAndVerify: return {self, "--verify-floor", dir.string()};
    }
    return {};
}

const char* FloorName(FloorKind floor) {
    switch (floor) {
    case FloorKind::Read: return "read";
    case FloorKind::StateAndOne: return "state+1";
    case FloorKind::ReadAndVerify: return "verify";
    }
    return "";
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--floor") == 0) return Floor(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "--state-floor") == 0) return VerifyFloor(argv[2], true);
    if (argc == 3 && std::strcmp(argv[1], "--verify-floor") == 0) return VerifyFloor(argv[2], false);
    std::string door = KESTREL_DOOR_BINARY;
    int reps = 5;
    size_t rowCount = 100;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--door") == 0) door = argv[i + 1];
        if (std::strcmp(argv[i], "--reps") == 0) reps = std::max(1, std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--packet-version") == 0) packetVersion = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "--rows") == 0) rowCount = static_cast<size_t>(std::max(1, std::atoi(argv[i + 1])));
    }
    const std::string self = fs::canonical("/proc/self/exe").string();
    const Row rows[] = {
        {10000, 1, 15, false, false, FloorKind::StateAndOne, 3},
        {1000, 1, 15, false, false, FloorKind::StateAndOne, 3},
        {10000, 9999, 15, true, false, FloorKind::ReadAndVerify, 5},
        {1000, 999, 15, true, false, FloorKind::ReadAndVerify, 5},
        {1000, 999, 15, true, true},
        {1000, 999, 15, false, true},
        {1000, 500, 15, false, false},
        {1000, 250, 15, false, false},
        {1000, 1, 15, false, false},
        {500, 499, 15, false, false},
        {250, 249, 15, false, false},
        {1000, 999, 50, false, false},
        {1000, 999, 100, false, false},
    };
    std::printf("%-7s %7s %7s %6s | %-7s %9s %9s %7s | %9s %8s | %8s\n", "run", "members", "packets", "rounds", "floor",
                "floor ms", "door ms", "ratio", "us/packet", "ns/round", "peak KiB");
    int status = 0;
    for (const Row& row : rows) {
        if (rowCount-- == 0) break;
        char pattern[] = "/tmp/kestrel-league-bench-XXXXXX";
        const fs::path dir = ::mkdtemp(pattern);
        MakeLeague(dir, row);
        if (!row.first) {
            // The earlier exchange, untimed: it leaves the state a later run starts from.
            fs::create_directories(dir / "in");
            LinkAll(dir / "earlier", dir / "in");
            if (!Run({door, "--league", (dir / "KESTRL.LEA").string()}).ok) {
                std::fprintf(stderr, "the earlier exchange failed in %s\n", dir.c_str());
                return 2;
            }
            fs::copy_file(dir / "KESTRL.LGS", dir / "KESTRL.LGS.earlier");
        }
        std::vector<double> floors, doors;
        long peak = 0;
        for (int rep = 0; rep < reps; ++rep) {
            Reset(dir, row.first);
            const RunResult floor = Run(FloorCommand(self, dir, row.floor));
            const RunResult run = Run({door, "--league", (dir / "KESTRL.LEA").string()});
            if (!floor.ok || !run.ok) {
                std::fprintf(stderr, "a run failed in %s\n", dir.c_str());
                return 2;
            }
            if (!fs::is_empty(dir / "in")) {
                std::fprintf(stderr, "packets were left in %s/in\n", dir.c_str());
                return 2;
            }
            floors.push_back(floor.seconds);
            doors.push_back(run.seconds);
            peak = std::max(peak, run.maxRssKiB);
        }
        const double floorMs = Median(floors) * 1000;
        const double doorMs = Median(doors) * 1000;
        std::string goal;
        if (row.goal) goal = Median(doors) <= kGoalSeconds ? "  goal <= 1 s: met" : "  goal <= 1 s: MISSED";
        if (row.goalRatio > 0) {
            const bool met = doorMs <= row.goalRatio * floorMs;
            goal = "  goal <= " + std::to_string(static_cast<int>(row.goalRatio)) + "x: " + (met ? "met" : "MISSED");
            if (!met) status = 1;
        }
        std::printf("%-7s %7d %7d %6d | %-7s %9.1f %9.1f %6.1fx | %9.1f %8.1f | %8ld%s\n",
                    row.first ? "first" : "later", row.members, row.packets, row.rounds, FloorName(row.floor), floorMs,
                    doorMs, doorMs / floorMs, doorMs * 1000 / row.packets,
                    doorMs * 1e6 / (static_cast<double>(row.packets) * row.rounds), peak, goal.c_str());
        if (row.goal && Median(doors) > kGoalSeconds) status = 1;
        if (std::getenv("KESTREL_BENCH_KEEP") == nullptr) fs::remove_all(dir);
        else std::printf("kept %s\n", dir.c_str());
    }
    return status;
}
