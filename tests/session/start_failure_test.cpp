// SPDX-License-Identifier: GPL-2.0-or-later
// A start-up that fails: whoever started the door learns why. The caller
// hears one plain line, also on standard I/O where start-up had not opened
// the line yet, and the reason goes to the system log as one entry, since
// the BBS in front may record no more than the exit status.
#include <fcntl.h>
#include <filesystem>
#include <sstream>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "session/ending/session_end.h"
#include "core/session_state.h"
#include "session/startup/startup.h"
#include "session/ending/carrier_loss.h"
#include "platform/host/command_line.h"
#include "support/fake_platform.h"
#include "support/text_search.h"

namespace kestrel::testing {
namespace {

const std::string kCallerLine = "\r\nThe game has a problem and must end; please tell the sysop.\r\n";

struct FailureCase {
    const char* name;
    const char* commandLine;
    const char* dropFile;      // line 1 of kestrl.cfg ("{dir}" the test directory); never written
    bool callerTold;           // the caller is on standard I/O (FD)
    const char* logEntry;      // the system log's entry; "{dir}" the test directory
    const char* planted = "";  // what the test puts at the drop file's path: "fifo", "directory" or nothing
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

// The words as a BBS passes them, each whole (none here holds a blank).
CommandLine CommandLineOf(const std::string& words) {
    std::vector<std::string> arguments;
    std::istringstream in(words);
    for (std::string word; in >> word;) arguments.push_back(word);
    return ReadCommandLine(arguments).line;
}

class StartFailure : public DoorTest, public ::testing::WithParamInterface<FailureCase> {
protected:
    std::string WithDir(std::string text) const {
        const size_t at = text.find("{dir}");
        if (at != std::string::npos) text.replace(at, 5, dir.string());
        return text;
    }
};

TEST_P(StartFailure, IsToldAndLogged) {
    const FailureCase& c = GetParam();
    ResetSession();
    WriteFile("kestrl.cfg", WithDir(c.dropFile) + "\r\nNightjar BBS\r\nSam\r\nMarlowe\r\n");
    const std::string planted = c.planted;
    if (planted == "fifo") {
        ASSERT_EQ(mkfifo(WithDir(c.dropFile).c_str(), 0600), 0);
    } else if (planted == "directory") {
        std::filesystem::create_directory(WithDir(c.dropFile));
    }
    fake.services.commandLine = CommandLineOf(c.commandLine);
    fake.Install();
    EXPECT_EQ(RunUntilEnd([] { StartSession(HandleCarrierLoss); }), 1);

    EXPECT_EQ(fake.line.Take(), c.callerTold ? kCallerLine : "");
    EXPECT_EQ(fake.line.openCount, c.callerTold ? 1 : 0);
    EXPECT_FALSE(fake.line.open) << "the line is given back";
    if (c.callerTold) {
        EXPECT_EQ(fake.line.lastUseFossil, 1);
    }
    EXPECT_EQ(fake.systemLog.entries, std::vector<std::string>{WithDir(c.logEntry)});
}

INSTANTIATE_TEST_SUITE_P(
    Failures, StartFailure,
    ::testing::Values(
        FailureCase{"NoDropFileFd", "kestrl.cfg FD", "{dir}/door32.sys", true,
                    "fatal error 53 (File not found) in line 32: opening the drop file {dir}/door32.sys failed: "
                    "No such file or directory"},
        FailureCase{"NoDropFileUart", "kestrl.cfg", "{dir}/door32.sys", false,
                    "fatal error 53 (File not found) in line 32: opening the drop file {dir}/door32.sys failed: "
                    "No such file or directory"},
        FailureCase{"FifoAsDropFile", "kestrl.cfg", "{dir}/door32.sys", false,
                    "fatal error 75 (Path/File access error) in line 32: opening the drop file {dir}/door32.sys "
                    "failed: it is a FIFO, not a regular file",
                    "fifo"},
        FailureCase{"DirectoryAsDropFile", "kestrl.cfg", "{dir}/door.sys", false,
                    "fatal error 75 (Path/File access error) in line 30: opening the drop file {dir}/door.sys "
                    "failed: Is a directory",
                    "directory"},
        FailureCase{"UnknownKindFd", "kestrl.cfg FD", "DOOR.TXT", true,
                    "the drop file DOOR.TXT (line 1 of kestrl.cfg) is of no kind the door reads"},
        FailureCase{"NoConfigFd", "nosuch.cfg FD", "DOOR.SYS", true,
                    "fatal error 53 (File not found) in line 0: opening {dir}/nosuch.cfg failed: "
                    "No such file or directory"}),
    [](const ::testing::TestParamInfo<FailureCase>& param) { return std::string(param.param.name); });

class FatalErrorLog : public DoorTest {};

TEST_F(FatalErrorLog, IsOneEntry) {
    UseRemoteAnsiCaller();
    EXPECT_EQ(
        RunUntilEnd([] {
            ReportFatalError(ErrorCode::DiskFull, static_cast<ErrorPlace>(7), {"writing", "KESTRL.SCR", "No space"});
        }),
        1);
    EXPECT_EQ(fake.systemLog.entries,
              std::vector<std::string>{"fatal error 61 (Disk Full) in line 7: writing KESTRL.SCR failed: No space"});
    EXPECT_EQ(fake.line.Take(), kCallerLine);
    EXPECT_EQ(fake.line.openCount, 0) << "the line was open already";
}

// One door per node: the node's lock file in the door's directory is held
// for the session; a second door on the node is turned away before it
// writes or sends anything of the session.
class NodeClaim : public DoorTest {
protected:
    static constexpr const char* kNode3DoorSys =
        "COM1:\r\n2400\r\n8\r\n3\r\n19200\r\nY\r\nN\r\nY\r\nY\r\nJOHN Q PUBLIC\r\nSPRINGFIELD, IL\r\n"
        "217-555-0100\r\n217-555-0101\r\nSECRET\r\n110\r\n42\r\n01/15/93\r\n3600\r\n60\r\nGR\r\n24\r\nN\r\n"
        "1,2,3\r\n1\r\n12/31/99\r\n17\r\nZ\r\n5\r\n9\r\n100\r\n1000\r\n01/01/70\r\n";

    int Start() {
        ResetSession();
        WriteFile("kestrl.cfg", (dir / "DOOR.SYS").string() + "\r\nNightjar BBS\r\nSam\r\nMarlowe\r\n");
        WriteFile("DOOR.SYS", kNode3DoorSys);
        fake.services.commandLine = CommandLineOf("kestrl.cfg FD");
        fake.Install();
        return RunUntilEnd([] { StartSession(HandleCarrierLoss); });
    }

    // Takes NODE3.lck as another process's door would; false when it is held.
    bool TakeNode3() {
        holder_ = open((dir / "NODE3.lck").c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0640);
        return holder_ >= 0 && flock(holder_, LOCK_EX | LOCK_NB) == 0;
    }

    void TearDown() override {
        if (holder_ >= 0) close(holder_);
        DoorTest::TearDown();
    }

private:
    int holder_ = -1;
};

TEST_F(NodeClaim, IsHeldForTheSession) {
    EXPECT_EQ(Start(), -1);
    EXPECT_FALSE(TakeNode3());
    EXPECT_EQ(fake.systemLog.entries, std::vector<std::string>{});
}

TEST_F(NodeClaim, SecondDoorTurnedAway) {
    ASSERT_TRUE(TakeNode3());
    EXPECT_EQ(Start(), 1);
    EXPECT_EQ(fake.line.Take(), "\r\nSorry, node 3 is already in use. Please tell the sysop.\r\n");
    EXPECT_FALSE(fake.line.open);
    EXPECT_EQ(fake.errors.text, "Kestrel Golf: node 3 is already in use (another door holds NODE3.lck)\n");
    EXPECT_EQ(fake.systemLog.entries,
              std::vector<std::string>{"node 3 is already in use (another door holds NODE3.lck)"});
    bool shown = false;
    for (int row = 1; row <= 23; ++row) shown |= ScreenRow(row).starts_with("Kestrel Golf: node 3 is already in use");
    EXPECT_TRUE(shown);
    EXPECT_EQ(ReadFile("DOOR.SYS"), kNode3DoorSys);
    EXPECT_EQ(ReadFile("PORTCO.ERR"), "");
}

// A lock file that cannot be made or is no file of the door's is noted and
// the door goes on; a FIFO is never waited on (the test holds its other end
// open, so that a door that opened it as a file would not hang here).
struct PlantedLock {
    const char* name;
    void (*plant)(const std::filesystem::path& lock, int& heldFd);
    const char* reason;
};

void PrintTo(const PlantedLock& c, std::ostream* out) { *out << c.name; }

class UnusableNodeLock : public NodeClaim, public ::testing::WithParamInterface<PlantedLock> {
protected:
    void TearDown() override {
        if (planted_ >= 0) close(planted_);
        NodeClaim::TearDown();
    }
    int planted_ = -1;
};

TEST_P(UnusableNodeLock, IsNotedAndTheDoorGoesOn) {
    const std::filesystem::path lock = dir / "NODE3.lck";
    GetParam().plant(lock, planted_);
    EXPECT_EQ(Start(), -1);
    EXPECT_EQ(Count(fake.errors.text, "Kestrel Golf: locking " + lock.string() + " failed: " + GetParam().reason +
                                          "; a second door started on node 3 would not be refused"),
              1)
        << fake.errors.text;
    EXPECT_NE(ReadFile("PORTCO.ERR").find("a second door started on node 3 would not be refused"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Planted, UnusableNodeLock,
                         ::testing::Values(PlantedLock{"Directory",
                                                       [](const std::filesystem::path& lock, int&) {
                                                           std::filesystem::create_directory(lock);
                                                       },
                                                       "Is a directory"},
                                           PlantedLock{"Fifo",
                                                       [](const std::filesystem::path& lock, int& heldFd) {
                                                           ASSERT_EQ(mkfifo(lock.c_str(), 0660), 0);
                                                           heldFd = open(lock.c_str(), O_RDWR | O_CLOEXEC);
                                                           ASSERT_GE(heldFd, 0);
                                                       },
                                                       "it is a FIFO, not a regular file"},
                                           PlantedLock{"LinkToDevice",
                                                       [](const std::filesystem::path& lock, int&) {
                                                           std::filesystem::create_symlink("/dev/null", lock);
                                                       },
                                                       "it is a symbolic link, which the door does not follow"}),
                         [](const ::testing::TestParamInfo<PlantedLock>& param) {
                             return std::string(param.param.name);
                         });

}  // namespace
}  // namespace kestrel::testing
