// SPDX-License-Identifier: GPL-2.0-or-later
#include "game/league/commands.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "door/core/fault_notes.h"
#include "game/records/game_files.h"
#include "game/records/score_file.h"
#include "game/league/board.h"
#include "game/league/config.h"
#include "game/league/import.h"
#include "game/league/keys.h"
#include "game/league/members.h"
#include "game/league/packet.h"
#include "game/league/sending.h"
#include "game/league/standings_store.h"
#include "game/league/status.h"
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
    if (LoadLeagueConfig(setupPath, config, problems)) return true;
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

void WriteLeagueBulletins(const LeagueConfig& config, const std::vector<LeagueBoardRow>& board, CommandOutput& output) {
    const LeagueBulletinTexts texts = LeagueBulletins(config.league, board);
    for (const auto& [path, text] :
         {std::pair{config.bulletin + "G", &texts.ansi}, std::pair{config.bulletin, &texts.plain}}) {
        const FileResult written = WriteFileAtomic(path, *text);
        if (written.Failed()) {
            output.err += kProgram + std::string("cannot write the league bulletin ") + path + ": " +
                          FailureReason(written.failure) + "\n";
        }
    }
}

// The door directory is where the league's own files and the error log are.
bool EnterDoorDirectory(const LeagueConfig& config, CommandOutput& output) {
    if (::chdir(config.doorDirectory.c_str()) == 0) return true;
    output.err += kProgram + std::string("cannot enter ") + config.doorDirectory + ": " + std::strerror(errno) + "\n";
    return false;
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
    SendSummary sent;
    const ImportSummary taken =
        ImportInbound(config, members, state,
                      outboundThere ? ForwardingHandler(config, members, sent, output.err) : AcceptedPacketHandler{});
    if (!taken.inboundProblem.empty()) output.err += kProgram + taken.inboundProblem + "\n";
    NoteWhatWasHeard(taken, state);

    std::vector<BoardEntry> entries;
    const FileResult scoreFileRead = ReadScoreEntries(entries);
    const bool scoresRead = !scoreFileRead.Failed();
    if (!scoresRead) {
        output.err += kProgram + FaultDetailLine(FileFault(scoreFileRead.failure)) + "; the standings are not sent\n";
    }
    const std::vector<LeagueRound> ownRounds = OwnRounds(entries);

    if (scoresRead && outboundThere) SendOwnStandings(config, members, ownRounds, taken, state, sent, output.err);
    if (outboundThere) PassOnWhatMembersLack(config, members, taken, state, sent, output.err);
    if (outboundThere) AttachQueued(config, members, state, sent, output.err);

    const FileResult stateWritten = WriteLeagueState(kLeagueStateFile, state);
    if (stateWritten.Failed()) {
        output.err += kProgram + FaultDetailLine(FileFault(stateWritten.failure)) + "; nothing taken in is kept\n";
        return kFailed;
    }
    RemoveTakenIn(taken.acceptedFiles, output);
    WriteLeagueBulletins(config, LeagueBoard(config, members, state, ownRounds), output);

    output.out += "League " + config.league + ": took in " + std::to_string(taken.accepted) + " packet" +
                  (taken.accepted == 1 ? "" : "s") + ", refused " + std::to_string(taken.refused) +
                  (taken.refused > 0 ? " (see KESTRL.ERR)" : "") + "; standings sent to " + std::to_string(sent.sent) +
                  " member" + (sent.sent == 1 ? "" : "s") +
                  (sent.forwarded > 0 ? ", " + std::to_string(sent.forwarded) + " packet copies passed on" : "") +
                  (sent.busy > 0 ? ", " + std::to_string(sent.busy) + " busy (left for the next run)" : "") + ".\n";
    if (sent.caughtUpWith != 0) {
        output.out += "The members hold sequence " + std::to_string(sent.caughtUpWith) +
                      " of this BBS, above the last it kept (KESTRL.LGS was lost or the clock put back): its "
                      "packets go on from there.\n";
    }
    output.out += "League board written to " + config.bulletin + " and " + config.bulletin + "G.\n";
    return sent.keyMissing ? kFailed : kDone;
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
