// SPDX-License-Identifier: GPL-2.0-or-later
#include "league/commands.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "core/fault_notes.h"
#include "game/records/board_page.h"
#include "game/records/game_files.h"
#include "game/records/score_file.h"
#include "league/board.h"
#include "league/config.h"
#include "league/import.h"
#include "league/keys.h"
#include "league/members.h"
#include "league/packet.h"
#include "league/sending.h"
#include "league/standings_store.h"
#include "league/status.h"
#include "platform/files/file_errors.h"
#include "platform/files/file_locks.h"
#include "platform/files/line_readers.h"
#include "platform/files/replacements.h"

namespace kestrel {

namespace {

constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kBadCommandLine = 2;
const std::string kProgram = kMessagePrefix;

void TellProblems(CommandOutput& output, const std::string& where, const std::vector<std::string>& problems) {
    for (const std::string& problem : problems) output.err += kProgram + where + ": " + problem + "\n";
}

bool LoadSetup(const std::string& setupPath, LeagueConfig& config, CommandOutput& output) {
    std::vector<std::string> problems;
    const FileResult read = LoadLeagueConfig(setupPath, config, problems);
    if (read.Failed()) problems.push_back(FailureReason(read.failure));
    if (problems.empty()) return true;
    TellProblems(output, setupPath, problems);
    return false;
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
    FileResult read;
    if (!ReadWholeFile(config.members, text, read)) {
        output.err += kProgram + std::string("cannot read the member list ") + config.members + ": " +
                      FailureReason(read.failure) + "\n";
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
    const std::string listed = ListedNameOtherThanSetup(config, members);
    if (!listed.empty()) {
        output.err += kProgram + "BbsName \"" + config.bbsName + "\" is \"" + listed +
                      "\" in the member list; the league board shows \"" + listed + "\", as every member does\n";
    }
    return true;
}

// The bulletins written (ANSI copy first) and whether every one was.
struct BulletinsWritten {
    std::vector<std::string> paths;
    bool all = true;
};

BulletinsWritten WriteLeagueBulletins(const LeagueConfig& config, const std::vector<LeagueBoardRow>& board,
                                      CommandOutput& output) {
    const LeagueBulletinTexts texts = LeagueBulletins(config.league, board);
    BulletinsWritten written;
    for (const auto& [path, text] :
         {std::pair{config.bulletin + "G", &texts.ansi}, std::pair{config.bulletin, &texts.plain},
          std::pair{BoardPagePath(config.bulletin), &texts.page}}) {
        const FileResult result = WriteFileAtomic(path, *text);
        if (result.Failed()) {
            output.err += kProgram + std::string("cannot write the league bulletin ") + path + ": " +
                          FailureReason(result.failure) + "\n";
            written.all = false;
        } else {
            written.paths.push_back(path);
        }
    }
    return written;
}

// The door directory is where the league's own files and the error log are.
bool EnterDoorDirectory(const LeagueConfig& config, CommandOutput& output) {
    if (::chdir(config.doorDirectory.c_str()) == 0) return true;
    output.err += kProgram + std::string("cannot enter ") + config.doorDirectory + ": " + std::strerror(errno) + "\n";
    return false;
}

// False when a file taken in is still there: the next run would find it
// again.
bool RemoveTakenIn(const std::vector<std::string>& files, CommandOutput& output) {
    bool removed = true;
    for (const std::string& file : files) {
        if (::unlink(file.c_str()) != 0 && errno != ENOENT) {
            output.err += kProgram + "cannot remove " + file + ": " + std::strerror(errno) + "\n";
            removed = false;
        }
    }
    return removed;
}

// What one exchange did, part by part: its lines tell only what was done,
// and its exit status is 1 when any part was not.
struct ExchangeParts {
    bool inboundRead = false;
    bool standingsSent = false;  // the score file read, the outbound there, the key usable
    bool takenInRemoved = false;
    BulletinsWritten bulletins;
    ImportSummary taken;
    SendSummary sent;
};

std::string Counted(int count, const std::string& what) {
    return std::to_string(count) + " " + what + (count == 1 ? "" : "s");
}

bool EveryPartDone(const ExchangeParts& parts) {
    return parts.inboundRead && parts.standingsSent && parts.sent.failed == 0 && parts.takenInRemoved &&
           parts.bulletins.all;
}

// "a", "a and b", "a, b and c", sorted by name: the plain bulletin first.
std::string Listed(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    std::string text;
    for (size_t k = 0; k < names.size(); ++k) {
        text += (k == 0 ? "" : k + 1 == names.size() ? " and " : ", ") + names[k];
    }
    return text;
}

std::string ExchangeLines(const LeagueConfig& config, const ExchangeParts& parts) {
    std::vector<std::string> done;
    if (parts.inboundRead) {
        done.push_back("took in " + Counted(parts.taken.accepted, "packet") + ", refused " +
                       std::to_string(parts.taken.refused) + (parts.taken.refused > 0 ? " (see KESTRL.ERR)" : ""));
    }
    const SendSummary& sent = parts.sent;
    if (parts.standingsSent) {
        done.push_back("standings sent to " + Counted(sent.sent, "member") +
                       (sent.forwarded > 0 ? ", " + std::to_string(sent.forwarded) + " packet copies passed on" : "") +
                       (sent.busy > 0 ? ", " + std::to_string(sent.busy) + " busy (left for the next run)" : ""));
    } else if (sent.forwarded > 0) {
        done.push_back(std::to_string(sent.forwarded) + " packet copies passed on");
    }
    std::string lines;
    for (size_t k = 0; k < done.size(); ++k) lines += (k == 0 ? "League " + config.league + ": " : "; ") + done[k];
    if (!lines.empty()) lines += ".\n";
    if (sent.caughtUpWith != 0) {
        lines += "The members hold sequence " + std::to_string(sent.caughtUpWith) +
                 " of this BBS, above the last it kept (KESTRL.LGS was lost or the clock put back): its "
                 "packets go on from there.\n";
    }
    if (!parts.bulletins.paths.empty()) lines += "League board written to " + Listed(parts.bulletins.paths) + ".\n";
    return lines;
}

// A key that is there already is never touched: its member line is printed
// again, for the sysop who lost it.
int PrintMemberLineAgain(const LeagueConfig& config, CommandOutput& output) {
    SigningKey key;
    const FileResult read = ReadKeyFile(config.secretKey, key);
    if (read.Failed()) {
        output.err += kProgram + FailureReason(read.failure) + "; it is left as it is\n";
        return kFailed;
    }
    output.err += kProgram + config.secretKey + " exists already; it is left as it is, and its member line is:\n";
    output.out += MemberLine(config.address, key.Public(), config.bbsName) + "\n";
    return kDone;
}

bool KeyFileThere(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

}  // namespace

int RunLeagueKeygen(const std::string& setupPath, CommandOutput& output) {
    LeagueConfig config;
    if (!LoadSetup(setupPath, config, output)) return kFailed;
    if (KeyFileThere(config.secretKey)) return PrintMemberLineAgain(config, output);
    SigningKey key;
    const FileResult created = CreateKeyFile(config.secretKey, key);
    if (created.Failed()) {
        // Another run made it meanwhile.
        if (KeyFileThere(config.secretKey)) return PrintMemberLineAgain(config, output);
        output.err += kProgram + FailureReason(created.failure) + "\n";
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
    if (!EnterDoorDirectory(config, output)) return kFailed;
    std::vector<LeagueMember> members;
    if (!ReadMembers(config, members, output)) return kFailed;

    // One run at a time: two runs would take in the same files and both
    // rewrite the state.
    ScopedFileLock lock(kLeagueStateFile, ScopedFileLock::Mode::Exclusive, ScopedFileLock::Wait::Uninterrupted);
    if (!lock.Held()) {
        output.err += kProgram + FaultDetailLine(FileFault(lock.Failure())) + "; another league run may be going on\n";
        return kFailed;
    }
    LeagueState state;
    std::vector<std::string> problems;
    const FileResult stateRead = ReadLeagueState(kLeagueStateFile, state, problems);
    if (stateRead.Failed()) {
        output.err += kProgram + FaultDetailLine(FileFault(stateRead.failure)) + "\n";
        return kFailed;
    }
    for (const std::string& problem : problems) NoteInGameLog(std::string("league state ") + kLeagueStateFile, problem);

    // The mailer's directories are never made here: a path that names none
    // is a mistake in the set-up, not a place to start a new outbound.
    const bool outboundThere = IsDirectory(config.outbound, "the outbound", output);
    ExchangeParts parts;
    parts.taken = ImportInbound(config, members, state,
                                outboundThere ? ForwardingHandler(config, members, parts.sent, output.err)
                                              : AcceptedPacketHandler{});
    parts.inboundRead = !parts.taken.inboundListed.Failed();
    if (!parts.inboundRead) output.err += kProgram + FailureReason(parts.taken.inboundListed.failure) + "\n";
    NoteWhatWasHeard(parts.taken, state);

    std::vector<BoardEntry> entries;
    const FileResult scoreFileRead = ReadScoreEntries(entries);
    const bool scoresRead = !scoreFileRead.Failed();
    if (!scoresRead) {
        output.err += kProgram + FaultDetailLine(FileFault(scoreFileRead.failure)) + "; the standings are not sent\n";
    }
    const std::vector<LeagueRound> ownRounds = OwnRounds(entries);

    if (scoresRead && outboundThere) {
        SendOwnStandings(config, members, ownRounds, parts.taken, state, parts.sent, output.err);
    }
    if (outboundThere) PassOnWhatMembersLack(config, members, parts.taken, state, parts.sent, output.err);
    if (outboundThere) AttachQueued(config, members, state, parts.sent, output.err);
    parts.standingsSent = scoresRead && outboundThere && !parts.sent.keyMissing;

    const FileResult stateWritten = WriteLeagueState(kLeagueStateFile, state);
    if (stateWritten.Failed()) {
        output.err += kProgram + FaultDetailLine(FileFault(stateWritten.failure)) + "; nothing taken in is kept\n";
        return kFailed;
    }
    parts.takenInRemoved = RemoveTakenIn(parts.taken.acceptedFiles, output);
    parts.bulletins = WriteLeagueBulletins(config, LeagueBoard(config, members, state, ownRounds), output);
    output.out += ExchangeLines(config, parts);
    return EveryPartDone(parts) ? kDone : kFailed;
}

int RunLeagueStatus(const std::string& setupPath, CommandOutput& output) {
    LeagueConfig config;
    if (!LoadSetup(setupPath, config, output) || !EnterDoorDirectory(config, output)) return kFailed;
    std::vector<LeagueMember> members;
    if (!ReadMembers(config, members, output)) return kFailed;
    LeagueState state;
    std::vector<std::string> problems;  // noted by the next league run
    // Read without the lock: the state is only ever replaced whole.
    const FileResult read = ReadLeagueState(kLeagueStateFile, state, problems);
    if (read.Failed()) output.err += kProgram + FaultDetailLine(FileFault(read.failure)) + "\n";
    output.out += LeagueStatusText(config, members, state);
    return kDone;
}

bool IsLeagueCommandLine(int argc, const char* const* argv) {
    if (argc < 2) return false;
    const std::string_view word = argv[1];
    return word == "--league" || word == "--league-keygen" || word == "--league-status";
}

std::optional<int> RunLeagueCommandLine(int argc, const char* const* argv, CommandOutput& output) {
    if (!IsLeagueCommandLine(argc, argv)) return std::nullopt;
    const std::string_view word = argv[1];
    if (argc != 3) {
        output.err += "usage: kestrel-golf " + std::string(word) + " KESTRL.LEA\n";
        return kBadCommandLine;
    }
    if (word == "--league-status") return RunLeagueStatus(argv[2], output);
    return word == "--league" ? RunLeagueExchange(argv[2], output) : RunLeagueKeygen(argv[2], output);
}

}  // namespace kestrel
