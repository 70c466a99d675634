// SPDX-License-Identifier: GPL-2.0-or-later
#include "league/sending.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>

#include "game/records/quoted_items.h"
#include "league/keys.h"
#include "league/league_time.h"
#include "league/outbound.h"
#include "platform/files/line_readers.h"
#include "platform/files/replacements.h"
#include "platform/platform.h"

namespace kestrel {

namespace {

// The next sequence number: one above the last, and never below the
// clock's seconds, so that a BBS that lost its state file still sends
// packets the others take in.
uint64_t NextSequence(uint64_t last) {
    const int64_t seconds = ClockSeconds();
    return std::max<uint64_t>(last + 1, seconds > 0 ? static_cast<uint64_t>(seconds) : 0);
}

std::string CreatedText() {
    const LocalTime now = TheClock().Now();
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", now.year, now.month, now.day, now.hour,
                  now.minute, now.second);
    return text;
}

// Where this BBS's own packets go: the hub alone when there is one (and
// this is not it), else every other member.
std::vector<FtnAddress> Destinations(const LeagueConfig& config, const std::vector<LeagueMember>& members) {
    std::vector<FtnAddress> destinations;
    if (config.hub && *config.hub != config.address) return {*config.hub};
    for (const LeagueMember& member : members) {
        if (member.address != config.address) destinations.push_back(member.address);
    }
    return destinations;
}

// One copy of a packet in each destination's queue: the first written,
// the others hard links to it where the file system allows (binkd removes
// each name once it has sent it).
class PacketCopies {
public:
    PacketCopies(const std::string& outbound, std::string fileName, std::string_view bytes, std::string& errors)
        : outbound_(outbound), fileName_(std::move(fileName)), bytes_(bytes), errors_(errors) {}

    bool Queue(const FtnAddress& destination) {
        const std::string directory = QueueDirectory(outbound_, destination);
        const std::string path = directory + "/" + fileName_;
        if (!first_.empty()) {
            // QueuePacket below tells what failed.
            if (!MakeQueueDirectory(outbound_, destination).Failed() && ::link(first_.c_str(), path.c_str()) == 0) {
                return true;
            }
        }
        const FileResult queued = QueuePacket(outbound_, destination, fileName_, bytes_);
        if (queued.Failed()) {
            errors_ += kMessagePrefix + FailureReason(queued.failure) + "\n";
            return false;
        }
        if (first_.empty()) first_ = path;
        return true;
    }

private:
    const std::string& outbound_;
    std::string fileName_;
    std::string_view bytes_;
    std::string& errors_;
    std::string first_;
};

std::string OwnStandingsDigest(const LeagueConfig& config, const std::vector<LeagueRound>& rounds) {
    std::string text = config.league + "\n" + config.bbsName + "\n";
    for (const LeagueRound& round : rounds) {
        text += std::to_string(round.score) + "," + round.date + "," + QuotedItem(round.name) + "\n";
    }
    return ContentDigest(text);
}

std::string KeptPacketPath(const FtnAddress& origin) {
    return std::string(kKeptPacketsDirectory) + "/" + std::to_string(origin.zone) + "-" + std::to_string(origin.net) +
           "-" + std::to_string(origin.node);
}

// The hub's copy of an origin's latest packet: a link to the inbound's file
// where the file system allows, else a copy. A copy that is not kept only
// leaves members that lack the packet waiting for its origin.
void KeepPacket(const FtnAddress& origin, const std::string& inboundPath, std::string_view bytes) {
    std::error_code ignored;
    std::filesystem::create_directories(kKeptPacketsDirectory, ignored);
    const std::string kept = KeptPacketPath(origin);
    const std::string linked = kept + ".new";
    ::unlink(linked.c_str());
    if (::link(inboundPath.c_str(), linked.c_str()) == 0 && ::rename(linked.c_str(), kept.c_str()) == 0) return;
    ::unlink(linked.c_str());
    (void)WriteFileAtomic(kept, bytes, Links::Refuse);
}

// What this BBS holds of every other member's standings, for its packets.
std::vector<HeldSequence> HeldSequences(const LeagueConfig& config, const std::vector<LeagueMember>& members,
                                        const LeagueState& state) {
    std::vector<HeldSequence> held;
    for (const auto& [origin, standings] : state.origins) {
        if (standings.sequence != 0 && origin != config.address && FindMember(members, origin) != nullptr) {
            held.push_back({origin, standings.sequence});
        }
    }
    return held;
}

// The members whose packets of this run show they lack this BBS's
// standings as they are.
std::set<FtnAddress> MembersLackingOurs(const ImportSummary& taken, const LeagueState& state) {
    std::set<FtnAddress> lacking;
    for (const auto& [member, held] : taken.heldOfOursBy) {
        if (held < state.standingsSequence) lacking.insert(member);
    }
    return lacking;
}

// A member holds a later sequence of this BBS than the state: the state
// was lost or put back. Later packets go on from there, and the standings
// go to all again, as what the members hold may not be them.
void CatchUpWithOwnSequence(const ImportSummary& taken, LeagueState& state, SendSummary& summary) {
    if (taken.highestHeldOfOurs <= state.lastSequence) return;
    summary.caughtUpWith = taken.highestHeldOfOurs;
    state.lastSequence = taken.highestHeldOfOurs;
    state.standingsSequence = 0;
    state.standingsDigest.clear();
    state.sentDigests.clear();
}

// Sequences follow the clock's seconds: the last one tells when the last
// packet was made (one from a clock that ran ahead waits until it caught
// up).
bool LastPacketIsOld(const LeagueState& state) {
    if (state.lastSequence == 0 || state.lastSequence > static_cast<uint64_t>(INT64_MAX)) return false;
    return ClockSeconds() - static_cast<int64_t>(state.lastSequence) >= kResendAfterSeconds;
}

}  // namespace

void SendOwnStandings(const LeagueConfig& config, const std::vector<LeagueMember>& members,
                      const std::vector<LeagueRound>& ownRounds, const ImportSummary& taken, LeagueState& state,
                      SendSummary& summary, std::string& errors) {
    CatchUpWithOwnSequence(taken, state, summary);
    const std::string digest = OwnStandingsDigest(config, ownRounds);
    const std::set<FtnAddress> lacking = MembersLackingOurs(taken, state);
    const bool resend = LastPacketIsOld(state);
    std::vector<FtnAddress> due;
    for (const FtnAddress& destination : Destinations(config, members)) {
        const auto sent = state.sentDigests.find(destination);
        const bool changed = sent == state.sentDigests.end() || sent->second != digest;
        // Through a hub, the hub's own packets alone tell: it passes on to
        // the other members what they lack.
        const bool lacks = lacking.count(destination) != 0;
        if (changed || lacks || resend) due.push_back(destination);
    }
    if (due.empty()) return;
    SigningKey key;
    const FileResult read = ReadKeyFile(config.secretKey, key);
    if (read.Failed()) {
        errors += kMessagePrefix + FailureReason(read.failure) + "; the standings are not sent\n";
        summary.keyMissing = true;
        return;
    }
    LeaguePacket packet{config.league, config.address, NextSequence(state.lastSequence),
                        CreatedText(), ownRounds,      HeldSequences(config, members, state)};
    const std::string bytes = EncodePacket(packet, key);
    PacketCopies copies(config.outbound, PacketFileName(config.address, packet.sequence), bytes, errors);
    state.lastSequence = packet.sequence;
    if (digest != state.standingsDigest || state.standingsSequence == 0) {
        state.standingsSequence = packet.sequence;
        state.standingsDigest = digest;
    }
    for (const FtnAddress& destination : due) {
        if (!copies.Queue(destination)) {
            ++summary.failed;
            continue;
        }
        state.sentDigests[destination] = digest;
        summary.queuedTo.insert(destination);
        ++summary.sent;
        summary.sentTo.insert(destination);
    }
}

void PassOnWhatMembersLack(const LeagueConfig& config, const std::vector<LeagueMember>& members,
                           const ImportSummary& taken, const LeagueState& state, SendSummary& summary,
                           std::string& errors) {
    // Packets taken in this run were passed on to all as they came.
    std::map<FtnAddress, std::vector<FtnAddress>> lackedBy;
    for (const auto& [member, origins] : taken.lackingBy) {
        for (const FtnAddress& origin : origins) {
            if (taken.heard.count(origin) == 0) lackedBy[origin].push_back(member);
        }
    }
    for (const auto& [origin, lacking] : lackedBy) {
        const auto standings = state.origins.find(origin);
        if (standings == state.origins.end() || FindMember(members, origin) == nullptr) continue;
        std::string bytes;
        FileResult read;
        if (!ReadWholeFile(KeptPacketPath(origin), bytes, read, Links::Refuse)) continue;
        const ReadPacketResult kept = ReadPacket(bytes);
        if (kept.fault != PacketFault::None || kept.packet.sequence != standings->second.sequence) continue;
        PacketCopies copies(config.outbound, PacketFileName(origin, kept.packet.sequence), bytes, errors);
        for (const FtnAddress& member : lacking) {
            if (!copies.Queue(member)) {
                ++summary.failed;
                continue;
            }
            summary.queuedTo.insert(member);
            ++summary.forwarded;
        }
    }
}

void AttachQueued(const LeagueConfig& config, const std::vector<LeagueMember>& members, LeagueState& state,
                  SendSummary& summary, std::string& errors) {
    std::set<FtnAddress> due = summary.queuedTo;
    due.insert(state.unlisted.begin(), state.unlisted.end());
    for (const LeagueMember& member : members) {
        if (!state.queuesTracked) due.insert(member.address);
    }
    const BusyFlagModel model(config.outbound);
    for (const FtnAddress& destination : due) {
        if (destination == config.address || FindMember(members, destination) == nullptr) {
            state.unlisted.erase(destination);
            continue;
        }
        const AttachResult result = AttachQueuedPackets(config.outbound, destination, model);
        if (result.outcome == AttachOutcome::Busy) ++summary.busy;
        if (result.outcome == AttachOutcome::Failed) {
            errors += kMessagePrefix + FailureReason(result.failed.failure) + "\n";
            // Queued, but the mailer was never told: not sent.
            ++summary.failed;
            summary.sent -= static_cast<int>(summary.sentTo.erase(destination));
        }
        if (result.outcome == AttachOutcome::Busy || result.outcome == AttachOutcome::Failed) {
            state.unlisted.insert(destination);
        } else {
            state.unlisted.erase(destination);
        }
    }
    state.queuesTracked = true;
}

// A hub passes every packet it takes in on, unchanged, to the members
// other than its origin.
AcceptedPacketHandler ForwardingHandler(const LeagueConfig& config, const std::vector<LeagueMember>& members,
                                        SendSummary& summary, std::string& errors) {
    if (!config.hub || *config.hub != config.address) return {};
    return [&config, &members, &summary, &errors](const FtnAddress& origin, const std::string& fileName,
                                                  std::string_view bytes) {
        KeepPacket(origin, config.inbound + "/" + fileName, bytes);
        PacketCopies copies(config.outbound, fileName, bytes, errors);
        for (const LeagueMember& member : members) {
            if (member.address == origin || member.address == config.address) continue;
            if (copies.Queue(member.address)) {
                summary.queuedTo.insert(member.address);
                ++summary.forwarded;
            } else {
                ++summary.failed;
            }
        }
    };
}

}  // namespace kestrel
