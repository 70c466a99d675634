// SPDX-License-Identifier: GPL-2.0-or-later
#include "league/import.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <tuple>

#include "core/text.h"
#include "league/league_time.h"
#include "game/records/game_files.h"
#include "platform/files/file_errors.h"

namespace kestrel {

namespace {

namespace fs = std::filesystem;

struct InboundPacket {
    FtnAddress origin;
    uint64_t sequence = 0;
    std::string name;
    std::string path;
    // Found from the directory entry alone: a name that is not a packet's
    // whole form, or no regular file.
    PacketFault found = PacketFault::None;
};

// Named like a packet as the mailer's users are told: "kg-...klp" in any
// case.
bool NamedLikeAPacket(std::string_view name) {
    constexpr std::string_view kPrefix = "kg-";
    constexpr std::string_view kSuffix = ".klp";
    return name.size() >= kPrefix.size() + kSuffix.size() && ToLower(name.substr(0, kPrefix.size())) == kPrefix &&
           ToLower(name.substr(name.size() - kSuffix.size())) == kSuffix;
}

std::vector<InboundPacket> ListInbound(const std::string& inbound, FileResult& listed) {
    std::vector<InboundPacket> packets;
    std::error_code error;
    fs::directory_iterator it(inbound, error);
    if (error) {
        listed = Worded(FileFailed("reading", inbound, error.value()),
                        "cannot read the inbound " + inbound + ": " + error.message());
    }
    for (const fs::directory_iterator end; !error && it != end; it.increment(error)) {
        InboundPacket packet;
        packet.name = it->path().filename().string();
        if (!NamedLikeAPacket(packet.name)) continue;
        packet.path = it->path().string();
        // A link is looked at too (and refused): it is never followed.
        std::error_code kind;
        if (!ParsePacketFileName(packet.name, packet.origin, packet.sequence)) {
            packet.found = PacketFault::NotAPacketName;
        } else if (!(it->is_symlink(kind) || it->is_regular_file(kind))) {
            packet.found = PacketFault::NotARegularFile;
        }
        packets.push_back(std::move(packet));
    }
    std::sort(packets.begin(), packets.end(), [](const InboundPacket& a, const InboundPacket& b) {
        return std::tie(a.origin, a.sequence, a.name) < std::tie(b.origin, b.sequence, b.name);
    });
    return packets;
}

enum class FileRead { Read, TooLarge, Link, NotRegular, Failed };

// The whole file, unless it is larger than any packet can be: then it is
// not read at all. Never waits: a FIFO is opened without blocking and
// refused. modified is the file's time, as the local clock counts; failed
// tells a read that Failed.
FileRead ReadPacketFile(const std::string& path, std::string& bytes, int64_t& modified, FileResult& failed) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0 && errno == ELOOP) return FileRead::Link;
    if (fd < 0) {
        failed = FileFailed("reading", path, errno);
        return FileRead::Failed;
    }
    struct stat info {};
    FileRead outcome = FileRead::Read;
    if (::fstat(fd, &info) != 0) {
        failed = FileFailed("reading", path, errno);
        outcome = FileRead::Failed;
    } else if (!S_ISREG(info.st_mode)) {
        outcome = FileRead::NotRegular;
    } else if (static_cast<uint64_t>(info.st_size) > kMaxPacketBytes) {
        outcome = FileRead::TooLarge;
    } else {
        modified = LocalSecondsOf(info.st_mtime);
        // One byte more than the file's size is asked for: a file that grew
        // since is still caught.
        bytes.resize(static_cast<size_t>(info.st_size) + 1);
        size_t length = 0;
        for (;;) {
            const ssize_t got = ::read(fd, bytes.data() + length, bytes.size() - length);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) {
                failed = FileFailed("reading", path, errno);
                outcome = FileRead::Failed;
            }
            if (got <= 0) break;
            length += static_cast<size_t>(got);
            if (length == bytes.size()) {
                if (length > kMaxPacketBytes) break;
                bytes.resize(std::min(length * 2, kMaxPacketBytes + 1));
            }
        }
        bytes.resize(length);
        if (length > kMaxPacketBytes) outcome = FileRead::TooLarge;
    }
    ::close(fd);
    return outcome;
}

// A packet the mailer may still be writing: cut short (or not yet begun)
// and changed a short while ago.
bool StillInTheMaking(PacketFault fault, std::string_view bytes, int64_t modified) {
    const bool cut = fault == PacketFault::Truncated || fault == PacketFault::Unsigned ||
                     (fault == PacketFault::NotAPacket && bytes.empty());
    const int64_t age = ClockSeconds() - modified;
    return cut && age >= -kYoungPacketSeconds && age < kYoungPacketSeconds;
}

// Moves refused files out of the way, under a free name, and notes why:
// the first few of a run one by one, the rest in one line; the oldest
// files beyond the kept number go.
class RefusedFiles {
public:
    explicit RefusedFiles(const std::string& inbound) : directory_(fs::path(inbound) / kRefusedDirectory) {}
    RefusedFiles(const RefusedFiles&) = delete;
    RefusedFiles& operator=(const RefusedFiles&) = delete;
    ~RefusedFiles() {
        if (untold_ > 0) {
            NoteInGameLog("refused " + std::to_string(untold_) + " more league packet" + (untold_ == 1 ? "" : "s"),
                          "the reasons are not noted one by one; see " + directory_.string());
        }
        if (moved_ > 0) KeepNewest();
    }

    void SetAside(const InboundPacket& packet, const std::string& reason) {
        std::error_code error;
        fs::create_directories(directory_, error);
        fs::path target = directory_ / packet.name;
        for (int k = 1; fs::symlink_status(target, error).type() != fs::file_type::not_found && k < 1000; ++k) {
            target = directory_ / (packet.name + "." + std::to_string(k));
        }
        std::string where = "moved to " + target.string();
        fs::rename(packet.path, target, error);
        if (error) where = "could not be moved aside (" + error.message() + "); it stays in the inbound";
        else ++moved_;
        if (told_ < kToldRefusals) {
            ++told_;
            NoteInGameLog("refused league packet " + packet.name, reason + "; " + where);
        } else {
            ++untold_;
        }
    }

private:
    // Links and directories set aside sort as oldest: they go first.
    static fs::file_time_type WhenSetAside(const fs::directory_entry& entry) {
        std::error_code error;
        if (entry.symlink_status(error).type() != fs::file_type::regular) return fs::file_time_type::min();
        const fs::file_time_type when = entry.last_write_time(error);
        return error ? fs::file_time_type::min() : when;
    }

    void KeepNewest() const {
        std::vector<std::pair<fs::file_time_type, fs::path>> files;
        std::error_code error;
        for (fs::directory_iterator it(directory_, error), end; !error && it != end; it.increment(error)) {
            files.emplace_back(WhenSetAside(*it), it->path());
        }
        if (files.size() <= kKeptRefusedFiles) return;
        const auto cut = files.end() - static_cast<std::ptrdiff_t>(kKeptRefusedFiles);
        std::nth_element(files.begin(), cut, files.end());
        for (auto it = files.begin(); it != cut; ++it) fs::remove_all(it->second, error);
    }

    fs::path directory_;
    int told_ = 0;
    int untold_ = 0;
    int moved_ = 0;
};

// Refused packets of a member are counted for it, by the name they came
// under.
void CountRefusal(const InboundPacket& file, const LeagueConfig& config, const std::vector<LeagueMember>& members,
                  ImportSummary& summary) {
    if (file.found == PacketFault::NotAPacketName || file.origin == config.address ||
        FindMember(members, file.origin) == nullptr) {
        return;
    }
    ++summary.refusedFrom[file.origin];
}

// The origins of the state whose standings a packet's Held lines show its
// origin lacks: both lists are in address order, so one walk finds them.
std::vector<FtnAddress> OriginsLacking(const LeaguePacket& packet, const FtnAddress& self, const LeagueState& state) {
    std::vector<FtnAddress> lacking;
    auto held = packet.held.begin();
    for (const auto& [origin, standings] : state.origins) {
        while (held != packet.held.end() && held->origin < origin) ++held;
        const uint64_t has = held != packet.held.end() && held->origin == origin ? held->sequence : 0;
        if (origin != packet.origin && origin != self && has < standings.sequence) lacking.push_back(origin);
    }
    return lacking;
}

// What a signed packet tells of its origin's holdings, kept for sending.
void NoteHeld(const LeaguePacket& packet, const LeagueConfig& config, const LeagueState& state,
              ImportSummary& summary) {
    if (packet.version < 2) return;
    const uint64_t ours = HeldOf(packet.held, config.address);
    if (ours <= kMaxSequence) summary.highestHeldOfOurs = std::max(summary.highestHeldOfOurs, ours);
    summary.heldOfOursBy[packet.origin] = ours;
    if (config.hub && *config.hub == config.address) {
        summary.lackingBy[packet.origin] = OriginsLacking(packet, config.address, state);
    }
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
    if (packet.sequence > kMaxSequence) return PacketFault::SequenceTooLarge;
    return PacketFault::None;
}

ImportSummary ImportInbound(const LeagueConfig& config, const std::vector<LeagueMember>& members, LeagueState& state,
                            const AcceptedPacketHandler& onAccepted) {
    ImportSummary summary;
    RefusedFiles refused(config.inbound);
    std::string bytes;
    const int64_t now = ClockSeconds();
    for (const InboundPacket& file : ListInbound(config.inbound, summary.inboundListed)) {
        bytes.clear();
        ReadPacketResult packet;
        packet.fault = file.found;
        int64_t modified = 0;
        FileResult failed;
        const FileRead read = packet.fault != PacketFault::None ? FileRead::Read
                                                                : ReadPacketFile(file.path, bytes, modified, failed);
        if (read == FileRead::Failed) {
            // Perhaps the mailer is still writing it: tried again next run.
            NoteInGameLog("league packet " + file.name + " not read", std::strerror(failed.failure.systemError));
            continue;
        }
        if (read == FileRead::TooLarge) {
            packet.fault = PacketFault::TooLarge;
        } else if (read == FileRead::Link) {
            packet.fault = PacketFault::SymbolicLink;
        } else if (read == FileRead::NotRegular) {
            packet.fault = PacketFault::NotARegularFile;
        } else if (packet.fault == PacketFault::None) {
            packet = ReadPacket(bytes);
            // Cut short and young: left for the next run.
            if (StillInTheMaking(packet.fault, bytes, modified)) continue;
        }
        const PacketFault fault = CheckPacket(packet, file.origin, file.sequence, config, members, state);
        if (fault == PacketFault::NotNewer) NoteHeld(packet.packet, config, state, summary);
        if (fault != PacketFault::None) {
            ++summary.refused;
            CountRefusal(file, config, members, summary);
            refused.SetAside(file, PacketFaultText(fault));
            continue;
        }
        NoteHeld(packet.packet, config, state, summary);
        OriginStandings& standings = state.origins[packet.packet.origin];
        standings.sequence = packet.packet.sequence;
        standings.rounds = BestRounds(packet.packet.rounds);
        standings.storedRounds = {};
        summary.heard[packet.packet.origin] =
            MemberLink{now, packet.packet.version >= 2, HeldOf(packet.packet.held, config.address), 0};
        summary.refusedFrom.erase(packet.packet.origin);
        if (onAccepted) onAccepted(packet.packet.origin, file.name, bytes);
        ++summary.accepted;
        summary.acceptedFiles.push_back(file.path);
    }
    return summary;
}

void NoteWhatWasHeard(const ImportSummary& summary, LeagueState& state) {
    for (const auto& [member, link] : summary.heard) state.links[member] = link;
    for (const auto& [member, count] : summary.refusedFrom) state.links[member].refusedSince += count;
}

}  // namespace kestrel
