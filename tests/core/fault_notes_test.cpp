// SPDX-License-Identifier: GPL-2.0-or-later
// Problems the door goes on after reach the sysop where he looks when the
// BBS in front keeps nothing of the door's standard error: the system log
// has each of them once a run.
#include "core/fault_notes.h"

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "game/state/game_state.h"
#include "game/records/playlog.h"
#include "core/session_state.h"
#include "support/fake_platform.h"
#include "support/other_user.h"
#include "support/text_search.h"

namespace kestrel::testing {
namespace {

class FaultNotesTest : public DoorTest {};

size_t EntriesWith(const std::vector<std::string>& entries, const std::string& text) {
    size_t found = 0;
    for (const std::string& entry : entries) found += entry.find(text) != std::string::npos;
    return found;
}

TEST_F(FaultNotesTest, EachProblemReachesTheSystemLogOnce) {
    std::filesystem::create_directory(dir / kErrorLogFile);  // the error log cannot be opened
    const FaultDetail full{"writing", "/bbs/door/KESTRL.SCR", "No space left on device"};
    for (int round = 0; round < 3; ++round) LogFileProblem(full, "the round is not recorded");
    LogNotice("Kestrel Golf: the play log KESTRL.USR was missing\x1b[2J");
    EXPECT_EQ(fake.systemLog.entries,
              (std::vector<std::string>{
                  "writing /bbs/door/KESTRL.SCR failed: No space left on device; the round is not recorded",
                  "opening " + (dir / kErrorLogFile).string() + " failed: Is a directory",
                  "the play log KESTRL.USR was missing\\x1B[2J"}))
        << fake.errors.text;
}

// A door directory the node user may only read (made without the BBS's
// group), two rounds: the caller's round is not recorded either time, and
// each of the sysop's problems is in the system log once.
TEST_F(FaultNotesTest, AnUnwritableDirectoryIsInTheSystemLog) {
    ResetGame();
    Session().Caller.UserName = "Ann Walker";
    Game().MaxGamesPerDay = 3;
    OpenToOtherUsers(dir);
    std::filesystem::permissions(dir, std::filesystem::perms(0555));
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    const int status = RunAsOtherUser([&] {
        close(report[0]);
        int recorded = 0;
        for (int round = 0; round < 2; ++round) recorded += RecordFinishedRound(70);
        std::string entries;
        for (const std::string& entry : fake.systemLog.entries) entries += entry + "\n";
        const bool sent = write(report[1], entries.data(), entries.size()) == static_cast<ssize_t>(entries.size());
        close(report[1]);
        return sent ? recorded : 99;
    });
    close(report[1]);
    std::string told;
    char buffer[4096];
    for (ssize_t n; (n = read(report[0], buffer, sizeof buffer)) > 0;) told.append(buffer, n);
    close(report[0]);
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all);
    EXPECT_EQ(status, 0) << "a round was recorded, or the report was lost";

    std::vector<std::string> entries;
    for (size_t at = 0, end; (end = told.find('\n', at)) != std::string::npos; at = end + 1)
        entries.push_back(told.substr(at, end - at));
    EXPECT_EQ(EntriesWith(entries, "the round is not recorded"), 1u) << told;
    EXPECT_EQ(EntriesWith(entries, (dir / kErrorLogFile).string() + " failed: Permission denied"), 1u) << told;
    EXPECT_EQ(EntriesWith(entries, (dir / "KESTRL.ERR").string() + " failed: Permission denied"), 1u) << told;
    EXPECT_EQ(EntriesWith(entries, "Kestrel Golf:"), 0u) << told;
}

}  // namespace
}  // namespace kestrel::testing
