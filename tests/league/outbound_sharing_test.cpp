// SPDX-License-Identifier: GPL-2.0-or-later
// The outbound as the mailer's own user sees it: what a league run makes
// there belongs to the outbound's group, open to that group whatever the
// run's umask, and a flow file that is no regular file never holds a run.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ostream>

#include "league/commands.h"
#include "league/league_fixture.h"
#include "league/outbound.h"
#include "support/case_names.h"
#include "support/other_user.h"
#include "support/run_program.h"

namespace kestrel::testing {
namespace {

// The mailer's group where the test may give files away (the ftn group of
// Debian's binkd); under another user, that user's own group.
constexpr gid_t kMailerGroup = 64000;

std::string ScoreEntry(const std::string& date, const std::string& name, const std::string& score) {
    return "\"" + date + "\"\r\n\"" + name + "\"\r\n\"" + score + "\"\r\n";
}

// Sets the process's umask for one scope.
class UmaskScope {
public:
    explicit UmaskScope(mode_t mask) : old_(::umask(mask)) {}
    ~UmaskScope() { ::umask(old_); }
    UmaskScope(const UmaskScope&) = delete;
    UmaskScope& operator=(const UmaskScope&) = delete;

private:
    mode_t old_;
};

struct SharingCase {
    const char* name;
    mode_t outboundMode;
    mode_t umask;
    bool shared;  // whether the group is to get read and write
};
void PrintTo(const SharingCase& c, std::ostream* out) { *out << c.name; }

class LeagueSharing : public LeagueTest, public ::testing::WithParamInterface<SharingCase> {
protected:
    struct stat Info(const std::string& name) const {
        struct stat info {};
        EXPECT_EQ(::lstat((dir / name).c_str(), &info), 0) << name;
        return info;
    }
};

TEST_P(LeagueSharing, MailersGroup) {
    const SharingCase& c = GetParam();
    const gid_t group = RunningAsRoot() ? kMailerGroup : ::getegid();
    ASSERT_EQ(::chown((dir / "out").c_str(), static_cast<uid_t>(-1), group), 0);
    ASSERT_EQ(::chmod((dir / "out").c_str(), c.outboundMode), 0);
    WriteFile("KESTRL.SCR", ScoreEntry("12-20-1993", "Ann Walker", " 72"));
    CommandOutput output;
    {
        const UmaskScope mask(c.umask);
        ASSERT_EQ(RunLeagueExchange("KESTRL.LEA", output), 0) << output.err;
    }
    const std::vector<std::string> queued = FilesIn("out/kestrel/21-1-102");
    ASSERT_EQ(queued.size(), 1u);
    const mode_t groupFile = S_IRGRP | S_IWGRP;
    const mode_t groupDirectory = groupFile | S_IXGRP;
    for (const auto& [name, wanted] : {std::pair<std::string, mode_t>{"out/kestrel", groupDirectory},
                                       {"out/kestrel/21-1-102", groupDirectory},
                                       {"out/kestrel/21-1-102/" + queued[0], groupFile},
                                       {"out/00010066.flo", groupFile}}) {
        const struct stat info = Info(name);
        if (c.shared) {
            EXPECT_EQ(info.st_gid, group) << name;
            EXPECT_EQ(info.st_mode & wanted, wanted) << name << std::oct << " has mode " << (info.st_mode & 07777);
            if (S_ISDIR(info.st_mode)) {
                EXPECT_EQ(info.st_mode & S_ISGID, c.outboundMode & S_ISGID) << name;
            }
        } else {
            EXPECT_EQ(info.st_mode & c.umask & 0777, 0u) << name << " is open beyond the umask";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Table, LeagueSharing,
                         ::testing::Values(SharingCase{"setgid umask 022", 02775, 022, true},
                                           SharingCase{"group umask 077", 0770, 077, true},
                                           SharingCase{"group umask 002", 0775, 002, true},
                                           SharingCase{"private umask 022", 0755, 022, false}),
                         CaseNames());

// Queue directories a run before made without the group's rights are
// opened to the group when the run finds them.
TEST_F(LeagueTest, OldQueueDirectoriesAreOpenedToTheGroup) {
    std::filesystem::create_directories(dir / "out/kestrel/21-1-102");
    for (const char* made : {"out/kestrel", "out/kestrel/21-1-102"}) ASSERT_EQ(::chmod((dir / made).c_str(), 0755), 0);
    ASSERT_EQ(::chmod((dir / "out").c_str(), 0775), 0);
    const FileResult made = MakeQueueDirectory((dir / "out").string(), Node(102));
    ASSERT_FALSE(made.Failed()) << FailureReason(made.failure);
    struct stat info {};
    ASSERT_EQ(::stat((dir / "out/kestrel/21-1-102").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0775u);
}

// A planted link in place of the league's own directory is not followed.
TEST_F(LeagueTest, ALinkInPlaceOfTheQueueIsRefused) {
    std::filesystem::create_directories(dir / "elsewhere");
    std::filesystem::create_directory_symlink(dir / "elsewhere", dir / "out/kestrel");
    const FileResult made = MakeQueueDirectory((dir / "out").string(), Node(102));
    const std::string why = FailureReason(made.failure);
    EXPECT_TRUE(made.Failed());
    EXPECT_NE(why.find("cannot make " + (dir / "out/kestrel").string() + ": "), std::string::npos) << why;
    EXPECT_TRUE(std::filesystem::is_empty(dir / "elsewhere"));
}

// A FIFO where a destination's flow file belongs: the attach is refused
// at once, in a child that the test ends if it hangs.
TEST_F(LeagueTest, AFifoForAFlowFileIsRefusedWithoutWaiting) {
    const std::string outbound = (dir / "out").string();
    const FileResult queued = QueuePacket(outbound, Node(102), "kg-21-1-101-7.klp", "packet");
    ASSERT_FALSE(queued.Failed()) << FailureReason(queued.failure);
    ASSERT_EQ(::mkfifo((dir / "out/00010066.flo").c_str(), 0660), 0);
    ::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        const BusyFlagModel model(outbound);
        const AttachResult result = AttachQueuedPackets(outbound, Node(102), model);
        const bool told = FailureReason(result.failed.failure) ==
                          "cannot read " + outbound + "/00010066.flo: it is a FIFO, not a regular file";
        ::_exit(result.outcome == AttachOutcome::Failed && told ? 0 : 1);
    }
    const int status = ReapWithin(child, 10000);
    if (status < 0) {
        ::kill(child, SIGKILL);
        ReapWithin(child, 10000);
    }
    EXPECT_EQ(status, 0) << (status < 0 ? "the attach waits on the FIFO" : "not refused as a FIFO");
    EXPECT_FALSE(std::filesystem::exists(dir / "out/00010066.bsy"));
}

}  // namespace
}  // namespace kestrel::testing
