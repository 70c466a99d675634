// SPDX-License-Identifier: GPL-2.0-or-later
#include "game/league/sending.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "game/records/quoted_items.h"
#include "game/league/keys.h"
#include "game/league/outbound.h"
#include "platform/platform.h"

namespace kestrel {

namespace {

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
int64_t DaysSinceEpoch(int year, int month, int day) {
    const int y = year - (month <= 2 ? 1 : 0);
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yearOfEra = y - era * 400;
    const int dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return static_cast<int64_t>(era) * 146097 + dayOfEra - 719468;
}

// The next sequence number: one above the last, and never below the
// clock's seconds, so that a BBS that lost its state file still sends
// packets the others take in.
uint64_t NextSequence(uint64_t last) {
    const LocalTime now = TheClock().Now();
    const int64_t seconds = DaysSinceEpoch(now.year, now.month, now.day) * 86400 + now.hour * 3600 + now.minute * 60 +
                            now.second;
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
            std::string ignored;  // QueuePacket below tells what failed
            if (MakeQueueDirectory(outbound_, destination, ignored) == ErrorCode::None &&
                ::link(first_.c_str(), path.c_str()) == 0) {
                return true;
            }
        }
        std::string why;
        if (QueuePacket(outbound_, destination, fileName_, bytes_, why) != ErrorCode::None) {
            errors_ += kMessagePrefix + why + "\n";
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

}  // namespace

// Makes one new packet of this BBS's standings for every destination that
// has not had them as they are now.
void SendOwnStandings(const LeagueConfig& config, const std::vector<LeagueMember>& members,
                      const std::vector<LeagueRound>& ownRounds, LeagueState& state, SendSummary& summary,
                      std::string& errors) {
    const std::string digest = OwnStandingsDigest(config, ownRounds);
    std::vector<FtnAddress> due;
    for (const FtnAddress& destination : Destinations(config, members)) {
        const auto sent = state.sentDigests.find(destination);
        if (sent == state.sentDigests.end() || sent->second != digest) due.push_back(destination);
    }
    if (due.empty()) return;
    SigningKey key;
    std::string why;
    if (!ReadKeyFile(config.secretKey, key, why)) {
        errors += kMessagePrefix + why + "; the standings are not sent\n";
        summary.keyMissing = true;
        return;
    }
    LeaguePacket packet{config.league, config.address, NextSequence(state.lastSequence), CreatedText(), ownRounds};
    const std::string bytes = EncodePacket(packet, key);
    PacketCopies copies(config.outbound, PacketFileName(config.address, packet.sequence), bytes, errors);
    state.lastSequence = packet.sequence;
    for (const FtnAddress& destination : due) {
        if (!copies.Queue(destination)) {
            ++summary.failed;
            continue;
        }
        state.sentDigests[destination] = digest;
        ++summary.sent;
        summary.sentTo.insert(destination);
    }
}

// Lists every queued packet in the flow files of the members.
void AttachQueued(const LeagueConfig& config, const std::vector<LeagueMember>& members, SendSummary& summary,
                  std::string& errors) {
    const BusyFlagModel model(config.outbound);
    for (const LeagueMember& member : members) {
        if (member.address == config.address) continue;
        const AttachResult result = AttachQueuedPackets(config.outbound, member.address, model);
        if (result.outcome == AttachOutcome::Busy) ++summary.busy;
        if (result.outcome == AttachOutcome::Failed) {
            errors += kMessagePrefix + result.why + "\n";
            // Queued, but the mailer was never told: not sent.
            ++summary.failed;
            summary.sent -= static_cast<int>(summary.sentTo.erase(member.address));
        }
    }
}

// A hub passes every packet it takes in on, unchanged, to the members
// other than its origin.
AcceptedPacketHandler ForwardingHandler(const LeagueConfig& config, const std::vector<LeagueMember>& members,
                                        SendSummary& summary, std::string& errors) {
    if (!config.hub || *config.hub != config.address) return {};
    return [&config, &members, &summary, &errors](const FtnAddress& origin, const std::string& fileName,
                                                  std::string_view bytes) {
        PacketCopies copies(config.outbound, fileName, bytes, errors);
        for (const LeagueMember& member : members) {
            if (member.address == origin || member.address == config.address) continue;
            if (copies.Queue(member.address)) {
                ++summary.forwarded;
            } else {
                ++summary.failed;
            }
        }
    };
}

}  // namespace kestrel
