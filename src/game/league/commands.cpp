#include "game/league/commands.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "door/session_state.h"
#include "game/game_files.h"
#include "game/leaderboard.h"
#include "game/league/board.h"
#include "game/league/config.h"
#include "game/league/import.h"
#include "game/league/keys.h"
#include "game/league/members.h"
#include "game/league/outbound.h"
#include "game/league/packet.h"
#include "game/league/standings_store.h"
#include "platform/files.h"
#include "platform/platform.h"

namespace kestrel {

namespace {

constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kBadCommandLine = 2;
const std::string kProgram = "kestrel-golf: ";

void TellProblems(CommandOutput& output, const std::string& where, const std::vector<std::string>& problems) {
    for (const std::string& problem : problems) output.err += kProgram + where + ": " + problem + "\n";
}

bool LoadSetup(const std::string& setupPath, LeagueConfig& config, CommandOutput& output) {
    std::vector<std::string> problems;
    if (LoadLeagueConfig(setupPath, config, problems)) return true;
    TellProblems(output, setupPath, problems);
    return false;
}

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
    const int64_t seconds =
        DaysSinceEpoch(now.year, now.month, now.day) * 86400 + now.hour * 3600 + now.minute * 60 + now.second;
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
    PacketCopies(const std::string& outbound, std::string fileName, std::string_view bytes, CommandOutput& output)
        : outbound_(outbound), fileName_(std::move(fileName)), bytes_(bytes), output_(output) {}

    bool Queue(const FtnAddress& destination) {
        const std::string directory = QueueDirectory(outbound_, destination);
        const std::string path = directory + "/" + fileName_;
        if (!first_.empty()) {
            std::error_code ignored;  // QueuePacket below tells what failed
            std::filesystem::create_directories(directory, ignored);
            if (::link(first_.c_str(), path.c_str()) == 0) return true;
        }
        std::string why;
        if (QueuePacket(outbound_, destination, fileName_, bytes_, why) != ErrorCode::None) {
            output_.err += kProgram + why + "\n";
            return false;
        }
        if (first_.empty()) first_ = path;
        return true;
    }

private:
    const std::string& outbound_;
    std::string fileName_;
    std::string_view bytes_;
    CommandOutput& output_;
    std::string first_;
};

struct SendSummary {
    int sent = 0;
    int forwarded = 0;
    int busy = 0;
    bool keyMissing = false;
};

std::string OwnStandingsDigest(const LeagueConfig& config, const std::vector<LeagueRound>& rounds) {
    std::string text = config.league + "\n" + config.bbsName + "\n";
    for (const LeagueRound& round : rounds) {
        text += std::to_string(round.score) + "," + round.date + "," + QuotedItem(round.name) + "\n";
    }
    return ContentDigest(text);
}

// Makes one new packet of this BBS's standings for every destination that
// has not had them as they are now.
void SendOwnStandings(const LeagueConfig& config, const std::vector<LeagueMember>& members,
                      const std::vector<LeagueRound>& ownRounds, LeagueState& state, SendSummary& summary,
                      CommandOutput& output) {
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
        output.err += kProgram + why + "; the standings are not sent\n";
        summary.keyMissing = true;
        return;
    }
    LeaguePacket packet{config.league, config.address, NextSequence(state.lastSequence), CreatedText(), ownRounds};
    const std::string bytes = EncodePacket(packet, key);
    PacketCopies copies(config.outbound, PacketFileName(config.address, packet.sequence), bytes, output);
    state.lastSequence = packet.sequence;
    for (const FtnAddress& destination : due) {
        if (!copies.Queue(destination)) continue;
        state.sentDigests[destination] = digest;
        ++summary.sent;
    }
}

// Lists every queued packet in the flow files of the members.
void AttachQueued(const LeagueConfig& config, const std::vector<LeagueMember>& members, SendSummary& summary,
                  CommandOutput& output) {
    const BusyFlagModel model(config.outbound);
    for (const LeagueMember& member : members) {
        if (member.address == config.address) continue;
        const AttachResult result = AttachQueuedPackets(config.outbound, member.address, model);
        if (result.outcome == AttachOutcome::Busy) ++summary.busy;
        if (result.outcome == AttachOutcome::Failed) output.err += kProgram + result.why + "\n";
    }
}

// A hub passes every packet it takes in on, unchanged, to the members
// other than its origin.
AcceptedPacketHandler ForwardingHandler(const LeagueConfig& config, const std::vector<LeagueMember>& members,
                                        SendSummary& summary, CommandOutput& output) {
    if (!config.hub || *config.hub != config.address) return {};
    return [&config, &members, &summary, &output](const FtnAddress& origin, const std::string& fileName,
                                                  std::string_view bytes) {
        PacketCopies copies(config.outbound, fileName, bytes, output);
        for (const LeagueMember& member : members) {
            if (member.address != origin && member.address != config.address && copies.Queue(member.address)) {
                ++summary.forwarded;
            }
        }
    };
}

bool IsDirectory(const std::string& path, const char* what, CommandOutput& output) {
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) return true;
    output.err += kProgram + std::string(what) + " " + path + " is no directory" +
                  (error ? ": " + error.message() : std::string()) + "\n";
    return false;
}

bool ReadMembers(const LeagueConfig& config, std::vector<LeagueMember>& members, CommandOutput& output) {
    std::string text;
    ErrorCode error = ErrorCode::None;
    if (!ReadWholeFile(config.members, text, error)) {
        output.err += kProgram + std::string("cannot read the member list ") + config.members + ": " +
                      std::strerror(LastFileFailure().systemError) + "\n";
        return false;
    }
    std::vector<std::string> problems;
    members = ParseMemberList(text, problems);
    for (const std::string& problem : problems) NoteInGameLog("league member list " + config.members, problem);
    TellProblems(output, config.members, problems);
    if (FindMember(members, config.address) == nullptr) {
        output.err += kProgram + AddressText(config.address) + " (this BBS) is not in the member list " +
                      config.members + "\n";
    }
    return true;
}

void WriteLeagueBulletins(const LeagueConfig& config, const std::vector<LeagueBoardRow>& board,
                          CommandOutput& output) {
    const LeagueBulletinTexts texts = LeagueBulletins(config.league, board);
    for (const auto& [path, text] :
         {std::pair{config.bulletin + "G", &texts.ansi}, std::pair{config.bulletin, &texts.plain}}) {
        if (WriteFileAtomic(path, *text) != ErrorCode::None) {
            output.err += kProgram + std::string("cannot write the league bulletin ") + path + ": " +
                          std::strerror(LastFileFailure().systemError) + "\n";
        }
    }
}

void RemoveTakenIn(const std::vector<std::string>& files, CommandOutput& output) {
    for (const std::string& file : files) {
        if (::unlink(file.c_str()) != 0 && errno != ENOENT) {
            output.err += kProgram + "cannot remove " + file + ": " + std::strerror(errno) + "\n";
        }
    }
}

}  // namespace

int RunLeagueKeygen(const std::string& setupPath, CommandOutput& output) {
    LeagueConfig config;
    if (!LoadSetup(setupPath, config, output)) return kFailed;
    SigningKey key;
    std::string why;
    if (!CreateKeyFile(config.secretKey, key, why)) {
        output.err += kProgram + why + "\n";
        return kFailed;
    }
    output.out += MemberLine(config.address, key.Public(), config.bbsName) + "\n";
    return kDone;
}

int RunLeagueExchange(const std::string& setupPath, CommandOutput& output) {
    LeagueConfig config;
    if (!LoadSetup(setupPath, config, output)) return kFailed;
    if (!StartCrypto()) {
        output.err += kProgram + std::string("the cryptography library could not start\n");
        return kFailed;
    }
    if (::chdir(config.doorDirectory.c_str()) != 0) {
        output.err += kProgram + std::string("cannot enter ") + config.doorDirectory + ": " + std::strerror(errno) + "\n";
        return kFailed;
    }
    std::vector<LeagueMember> members;
    if (!ReadMembers(config, members, output)) return kFailed;

    // One run at a time: two runs would take in the same files and both
    // rewrite the state.
    ScopedFileLock lock(kLeagueStateFile, ScopedFileLock::Mode::Exclusive, ScopedFileLock::Wait::Uninterrupted);
    if (!lock.Held()) {
        output.err += kProgram + FaultDetailLine(LastFileFault()) + "; another league run may be going on\n";
        return kFailed;
    }
    LeagueState state;
    std::vector<std::string> problems;
    if (ReadLeagueState(kLeagueStateFile, state, problems) != ErrorCode::None) {
        output.err += kProgram + FaultDetailLine(LastFileFault()) + "\n";
        return kFailed;
    }
    for (const std::string& problem : problems) NoteInGameLog(std::string("league state ") + kLeagueStateFile, problem);

    // The mailer's directories are never made here: a path that names none
    // is a mistake in the set-up, not a place to start a new outbound.
    const bool outboundThere = IsDirectory(config.outbound, "the outbound", output);
    SendSummary sent;
    const ImportSummary taken =
        ImportInbound(config, members, state,
                      outboundThere ? ForwardingHandler(config, members, sent, output) : AcceptedPacketHandler{});
    if (!taken.inboundProblem.empty()) output.err += kProgram + taken.inboundProblem + "\n";

    std::vector<BoardEntry> entries;
    const bool scoresRead = ReadScoreEntries(entries) == ErrorCode::None;
    if (!scoresRead) output.err += kProgram + FaultDetailLine(LastFileFault()) + "; the standings are not sent\n";
    const std::vector<LeagueRound> ownRounds = OwnRounds(entries);

    if (scoresRead && outboundThere) SendOwnStandings(config, members, ownRounds, state, sent, output);
    if (outboundThere) AttachQueued(config, members, sent, output);

    if (WriteLeagueState(kLeagueStateFile, state) != ErrorCode::None) {
        output.err += kProgram + FaultDetailLine(LastFileFault()) + "; nothing taken in is kept\n";
        return kFailed;
    }
    RemoveTakenIn(taken.acceptedFiles, output);
    WriteLeagueBulletins(config, LeagueBoard(config, members, state, ownRounds), output);

    output.out += "League " + config.league + ": took in " + std::to_string(taken.accepted) + " packet" +
                  (taken.accepted == 1 ? "" : "s") + ", refused " + std::to_string(taken.refused) +
                  (taken.refused > 0 ? " (see KESTRL.ERR)" : "") + "; standings sent to " +
                  std::to_string(sent.sent) + " member" + (sent.sent == 1 ? "" : "s") +
                  (sent.forwarded > 0 ? ", " + std::to_string(sent.forwarded) + " packet copies passed on" : "") +
                  (sent.busy > 0 ? ", " + std::to_string(sent.busy) + " busy (left for the next run)" : "") + ".\n";
    output.out += "League board written to " + config.bulletin + " and " + config.bulletin + "G.\n";
    return sent.keyMissing ? kFailed : kDone;
}

bool IsLeagueCommandLine(int argc, const char* const* argv) {
    if (argc < 2) return false;
    const std::string_view word = argv[1];
    return word == "--league" || word == "--league-keygen";
}

std::optional<int> RunLeagueCommandLine(int argc, const char* const* argv, CommandOutput& output) {
    if (!IsLeagueCommandLine(argc, argv)) return std::nullopt;
    const std::string_view word = argv[1];
    if (argc != 3) {
        output.err += "usage: kestrel-golf " + std::string(word) + " KESTRL.LEA\n";
        return kBadCommandLine;
    }
    return word == "--league" ? RunLeagueExchange(argv[2], output) : RunLeagueKeygen(argv[2], output);
}

}  // namespace kestrel
