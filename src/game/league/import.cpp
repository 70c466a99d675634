// SPDX-License-Identifier: GPL-2.0-or-later
#include "game/league/import.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <tuple>

#include "game/records/game_files.h"

namespace kestrel {

namespace {

namespace fs = std::filesystem;

struct InboundPacket {
    FtnAddress origin;
    uint64_t sequence = 0;
    std::string name;
    std::string path;
};

std::vector<InboundPacket> ListInbound(const std::string& inbound, std::string& problem) {
    std::vector<InboundPacket> packets;
    std::error_code error;
    fs::directory_iterator it(inbound, error);
    if (error) problem = "cannot read the inbound " + inbound + ": " + error.message();
    for (const fs::directory_iterator end; !error && it != end; it.increment(error)) {
        InboundPacket packet;
        packet.name = it->path().filename().string();
        // A link is looked at too (and refused): it is never followed.
        std::error_code kind;
        if (!(it->is_regular_file(kind) || it->is_symlink(kind)) ||
            !ParsePacketFileName(packet.name, packet.origin, packet.sequence)) {
            continue;
        }
        packet.path = it->path().string();
        packets.push_back(std::move(packet));
    }
    std::sort(packets.begin(), packets.end(), [](const InboundPacket& a, const InboundPacket& b) {
        return std::tie(a.origin, a.sequence, a.name) < std::tie(b.origin, b.sequence, b.name);
    });
    return packets;
}

enum class FileRead { Read, TooLarge, Link, Failed };

// The whole file, unless it is larger than any packet can be: then it is
// not read at all.
FileRead ReadPacketFile(const std::string& path, std::string& bytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return errno == ELOOP ? FileRead::Link : FileRead::Failed;
    struct stat info {};
    FileRead outcome = FileRead::Read;
    if (::fstat(fd, &info) != 0) {
        outcome = FileRead::Failed;
    } else if (static_cast<uint64_t>(info.st_size) > kMaxPacketBytes) {
        outcome = FileRead::TooLarge;
    } else {
        // One byte more than allowed is asked for: a file that grew since
        // is still caught.
        bytes.resize(kMaxPacketBytes + 1);
        size_t length = 0;
        for (;;) {
            const ssize_t got = ::read(fd, bytes.data() + length, bytes.size() - length);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) outcome = FileRead::Failed;
            if (got <= 0) break;
            length += static_cast<size_t>(got);
            if (length == bytes.size()) break;
        }
        bytes.resize(length);
        if (length > kMaxPacketBytes) outcome = FileRead::TooLarge;
    }
    ::close(fd);
    return outcome;
}

// Moves a refused file out of the way, under a free name, and notes why.
void SetAside(const std::string& inbound, const InboundPacket& packet, const std::string& reason) {
    const fs::path directory = fs::path(inbound) / kRefusedDirectory;
    std::error_code error;
    fs::create_directories(directory, error);
    fs::path target = directory / packet.name;
    for (int k = 1; fs::exists(target, error) && k < 1000; ++k) {
        target = directory / (packet.name + "." + std::to_string(k));
    }
    std::string where = "moved to " + target.string();
    fs::rename(packet.path, target, error);
    if (error) where = "could not be moved aside (" + error.message() + "); it stays in the inbound";
    NoteInGameLog("refused league packet " + packet.name, reason + "; " + where);
}

}  // namespace

PacketFault CheckPacket(const ReadPacketResult& read, const FtnAddress& nameOrigin, uint64_t nameSequence,
                        const LeagueConfig& config, const std::vector<LeagueMember>& members,
                        const LeagueState& state) {
    if (read.fault != PacketFault::None) return read.fault;
    const LeaguePacket& packet = read.packet;
    if (packet.league != config.league) return PacketFault::WrongLeague;
    const LeagueMember* member = FindMember(members, packet.origin);
    if (member == nullptr) return PacketFault::UnknownOrigin;
    if (!SignatureMatches(read.signedPart, read.signature, member->key)) return PacketFault::BadSignature;
    if (packet.origin != nameOrigin || packet.sequence != nameSequence) return PacketFault::NameMismatch;
    if (packet.origin == config.address) return PacketFault::OwnOrigin;
    const auto known = state.origins.find(packet.origin);
    if (known != state.origins.end() && packet.sequence <= known->second.sequence) return PacketFault::NotNewer;
    return PacketFault::None;
}

ImportSummary ImportInbound(const LeagueConfig& config, const std::vector<LeagueMember>& members, LeagueState& state,
                            const AcceptedPacketHandler& onAccepted) {
    ImportSummary summary;
    std::string bytes;
    for (const InboundPacket& file : ListInbound(config.inbound, summary.inboundProblem)) {
        bytes.clear();
        const FileRead read = ReadPacketFile(file.path, bytes);
        if (read == FileRead::Failed) {
            // Perhaps the mailer is still writing it: tried again next run.
            NoteInGameLog("league packet " + file.name + " not read", std::strerror(errno));
            continue;
        }
        ReadPacketResult packet;
        if (read == FileRead::TooLarge) {
            packet.fault = PacketFault::TooLarge;
        } else if (read == FileRead::Link) {
            packet.fault = PacketFault::SymbolicLink;
        } else {
            packet = ReadPacket(bytes);
        }
        const PacketFault fault = CheckPacket(packet, file.origin, file.sequence, config, members, state);
        if (fault != PacketFault::None) {
            ++summary.refused;
            SetAside(config.inbound, file, PacketFaultText(fault));
            continue;
        }
        OriginStandings& standings = state.origins[packet.packet.origin];
        standings.sequence = packet.packet.sequence;
        standings.rounds = BestRounds(packet.packet.rounds);
        if (onAccepted) onAccepted(packet.packet.origin, file.name, bytes);
        ++summary.accepted;
        summary.acceptedFiles.push_back(file.path);
    }
    return summary;
}

}  // namespace kestrel
