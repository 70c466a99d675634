// SPDX-License-Identifier: GPL-2.0-or-later
// The door's own files: locks that are bounded and shared through a group,
// links that are never followed, appends that leave nothing half done,
// replaced files that keep their owner and mode.
#include "platform/files/appends.h"
#include "platform/files/file_errors.h"
#include "platform/files/file_locks.h"
#include "platform/files/file_notices.h"
#include "platform/files/line_readers.h"
#include "platform/files/records_in_place.h"
#include "platform/files/replacements.h"
#include "platform/platform.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <ostream>
#include <vector>

#include "support/case_names.h"
#include "support/fake_platform.h"
#include "support/file_size_limit.h"
#include "support/other_user.h"

namespace kestrel::testing {
namespace {

class FilesTest : public DoorTest {
protected:
    // Another process's hold on the lock of name (an open file description
    // of its own, as another node has).
    int HoldLock(const std::string& name, int operation = LOCK_EX) {
        const int fd = ::open((dir / (name + ".lck")).c_str(), O_RDONLY | O_CREAT, 0640);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(::flock(fd, operation | LOCK_NB), 0);
        held_.push_back(fd);
        return fd;
    }
    void TearDown() override {
        for (int fd : held_) ::close(fd);
        DoorTest::TearDown();
    }
    mode_t ModeOf(const std::string& name) const {
        struct stat st {};
        EXPECT_EQ(::lstat((dir / name).c_str(), &st), 0) << name;
        return st.st_mode & 07777;
    }

private:
    std::vector<int> held_;
};

TEST_F(FilesTest, AHeldLockIsWaitedForOnlyUpToTheBound) {
    HoldLock("KESTRL.SCR");
    const int64_t start = fake.clock.MonotonicMs();
    ScopedFileLock lock("KESTRL.SCR", ScopedFileLock::Mode::Shared);
    EXPECT_FALSE(lock.Held());
    EXPECT_EQ(lock.Result(), ScopedFileLock::Outcome::TimedOut);
    const int64_t waited = fake.clock.MonotonicMs() - start;
    EXPECT_GE(waited, LockWaitSettings().boundMs);
    EXPECT_LE(waited, LockWaitSettings().boundMs + kLockCheckMs);
    EXPECT_EQ(LockWaitSettings().boundMs, 5000);
    EXPECT_EQ(lock.Failure().path, (dir / "KESTRL.SCR.lck").string());
}

// A wait longer than a moment is told once, and its end once; a lock had
// at once or soon is not told at all.
TEST_F(FilesTest, ALongWaitIsToldAndItsEndToo) {
    const struct {
        int64_t heldMs;                                 // -1: held beyond the bound
        std::vector<std::pair<bool, int64_t>> notices;  // what was told, when (ms into the wait)
    } cases[] = {
        {0, {}},
        {kLockNoticeAfterMs - 2 * kLockCheckMs, {}},
        {2000, {{true, kLockNoticeAfterMs}, {false, 2000}}},
        {-1, {{true, kLockNoticeAfterMs}, {false, 5000}}},
    };
    for (const auto& c : cases) {
        const int held = c.heldMs != 0 ? HoldLock("KESTRL.SCR") : -1;
        const int64_t start = fake.clock.MonotonicMs();
        LockWaitSettings().pause = [&](int ms) {
            fake.clock.Advance(ms);
            if (c.heldMs > 0 && fake.clock.MonotonicMs() - start >= c.heldMs) ::flock(held, LOCK_UN);
        };
        std::vector<std::pair<bool, int64_t>> notices;
        LockWaitSettings().notice = [&](bool waiting) {
            notices.emplace_back(waiting, fake.clock.MonotonicMs() - start);
        };
        {
            ScopedFileLock lock("KESTRL.SCR", ScopedFileLock::Mode::Exclusive);
            EXPECT_EQ(lock.Held(), c.heldMs >= 0) << c.heldMs;
        }
        EXPECT_EQ(notices, c.notices) << c.heldMs;
        if (held >= 0) ::flock(held, LOCK_UN);
    }
}

TEST_F(FilesTest, AHangUpEndsTheWaitAtOnce) {
    HoldLock("KESTRL.USR", LOCK_SH);
    int checks = 0;
    LockWaitSettings().interrupted = [&] { return ++checks == 3; };
    const int64_t start = fake.clock.MonotonicMs();
    ScopedFileLock lock("KESTRL.USR", ScopedFileLock::Mode::Exclusive);
    EXPECT_EQ(lock.Result(), ScopedFileLock::Outcome::Interrupted);
    EXPECT_LE(fake.clock.MonotonicMs() - start, 2 * kLockCheckMs);
}

TEST_F(FilesTest, AnUninterruptedWaitStillEndsAtTheBound) {
    HoldLock("KESTRL.USR");
    LockWaitSettings().interrupted = [] { return true; };
    ScopedFileLock lock("KESTRL.USR", ScopedFileLock::Mode::Exclusive, ScopedFileLock::Wait::Uninterrupted);
    EXPECT_EQ(lock.Result(), ScopedFileLock::Outcome::TimedOut);
}

TEST_F(FilesTest, ALockIsHadAsSoonAsItIsFree) {
    const int fd = HoldLock("KESTRL.SCR");
    int pauses = 0;
    LockWaitSettings().pause = [&](int ms) {
        fake.clock.Advance(ms);
        if (++pauses == 4) ::flock(fd, LOCK_UN);
    };
    ScopedFileLock lock("KESTRL.SCR", ScopedFileLock::Mode::Exclusive);
    EXPECT_TRUE(lock.Held());
    EXPECT_EQ(pauses, 4);
}

// Holders that write to the guarded file, one after another, are waited
// for however long they take; the bound ends only a wait on a holder that
// changes nothing.
TEST_F(FilesTest, OnlyAHolderThatMakesNoProgressEndsTheWait) {
    const struct {
        int64_t writesUntilMs;  // another holder's record every second until then
        int64_t freeAtMs;       // -1: never freed
        bool held;
        int64_t endsAtMs;
    } cases[] = {
        {12000, 12000, true, 12000},
        {3000, -1, false, 3000 + 5000},
        {0, -1, false, 5000},
    };
    for (const auto& c : cases) {
        WriteFile("KESTRL.SCR", "");
        const int held = HoldLock("KESTRL.SCR");
        const int64_t start = fake.clock.MonotonicMs();
        LockWaitSettings().pause = [&](int ms) {
            fake.clock.Advance(ms);
            const int64_t waited = fake.clock.MonotonicMs() - start;
            if (waited <= c.writesUntilMs && waited % 1000 == 0) {
                EXPECT_FALSE(AppendToFile("KESTRL.SCR", "x").Failed());
            }
            if (c.freeAtMs >= 0 && waited >= c.freeAtMs) ::flock(held, LOCK_UN);
        };
        ScopedFileLock lock("KESTRL.SCR", ScopedFileLock::Mode::Exclusive);
        EXPECT_EQ(lock.Held(), c.held) << c.writesUntilMs;
        const int64_t waited = fake.clock.MonotonicMs() - start;
        EXPECT_GE(waited, c.endsAtMs) << c.writesUntilMs;
        EXPECT_LE(waited, c.endsAtMs + kLockCheckMs) << c.writesUntilMs;
        ::flock(held, LOCK_UN);
    }
}

// The wait in the kernel: a lock held elsewhere is waited for until the
// timer ends the wait, which leaves the program's own SIGALRM handling as
// it was; a free lock is had at once.
TEST_F(FilesTest, TheKernelWaitEndsAtItsTimerAndLeavesNoTrace) {
    const int held = HoldLock("KESTRL.USR");
    const int fd = ::open((dir / "KESTRL.USR.lck").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    struct sigaction mine {};
    mine.sa_handler = [](int) {};
    mine.sa_flags = SA_RESTART;
    struct sigaction before {};
    sigaction(SIGALRM, &mine, &before);
    EXPECT_EQ(BlockOnLock(fd, LOCK_EX, 20), EINTR);
    struct sigaction after {};
    sigaction(SIGALRM, nullptr, &after);
    EXPECT_EQ(after.sa_handler, mine.sa_handler);
    EXPECT_EQ(after.sa_flags & SA_RESTART, SA_RESTART);
    itimerval timer{};
    getitimer(ITIMER_REAL, &timer);
    EXPECT_EQ(timer.it_value.tv_sec + timer.it_value.tv_usec, 0);
    ::flock(held, LOCK_UN);
    EXPECT_EQ(BlockOnLock(fd, LOCK_EX, 20), 0);
    sigaction(SIGALRM, &before, nullptr);
    ::close(fd);
}

TEST_F(FilesTest, ALockFileIsMadeReadableByTheGroupOnly) {
    const mode_t old = ::umask(002);
    { ScopedFileLock lock("KESTRL.SCR", ScopedFileLock::Mode::Exclusive); }
    ::umask(old);
    EXPECT_EQ(ModeOf("KESTRL.SCR.lck"), 0640u);
}

// The lock files a sysop's run as root left behind.
TEST_F(FilesTest, AnotherUsersReadableLockFileStillLocks) {
    if (!RunningAsRoot()) GTEST_SKIP() << "needs a second user";
    OpenToOtherUsers(dir);
    WriteFile("KESTRL.SCR.lck", "");
    std::filesystem::permissions(dir / "KESTRL.SCR.lck", std::filesystem::perms(0644));
    const int status = RunAsOtherUser([] {
        ScopedFileLock lock("KESTRL.SCR", ScopedFileLock::Mode::Exclusive);
        return lock.Held() ? 0 : 1;
    });
    EXPECT_EQ(status, 0);
}

TEST_F(FilesTest, AnUnreadableLockFileIsAFailureNeverNoLock) {
    if (!RunningAsRoot()) GTEST_SKIP() << "needs a second user";
    OpenToOtherUsers(dir);
    WriteFile("KESTRL.USR.lck", "");
    std::filesystem::permissions(dir / "KESTRL.USR.lck", std::filesystem::perms(0600));
    const int status = RunAsOtherUser([] {
        ScopedFileLock lock("KESTRL.USR", ScopedFileLock::Mode::Shared);
        if (lock.Held()) return 1;
        if (lock.Result() != ScopedFileLock::Outcome::Failed) return 2;
        return lock.Failure().systemError == EACCES ? 0 : 3;
    });
    EXPECT_EQ(status, 0);
}

TEST_F(FilesTest, ALinkedLockFileIsNeverFollowed) {
    std::filesystem::create_symlink(dir / "elsewhere", dir / "KESTRL.SCR.lck");
    ScopedFileLock lock("KESTRL.SCR", ScopedFileLock::Mode::Exclusive);
    EXPECT_EQ(lock.Result(), ScopedFileLock::Outcome::Failed);
    EXPECT_FALSE(std::filesystem::exists(dir / "elsewhere"));
    EXPECT_EQ(lock.Failure().systemError, ELOOP);
}

// The door's own files refuse a link; a read that does not ask for that
// follows it.
TEST_F(FilesTest, OwnFilesRefuseALinkEveryWay) {
    WriteFile("target", "root only\r\n");
    std::filesystem::create_symlink(dir / "target", dir / "OWN");
    std::string contents;
    FileResult error;
    EXPECT_FALSE(ReadWholeFile("OWN", contents, error, Links::Refuse));
    EXPECT_EQ(error.code, ErrorCode::PathFileAccessError);
    EXPECT_TRUE(AppendToFile("OWN", "x\r\n", Links::Refuse).Failed());
    EXPECT_TRUE(WriteFileAtomic("OWN", "x\r\n", Links::Refuse).Failed());
    EXPECT_TRUE(TruncateFile("OWN", 0, Links::Refuse).Failed());
    EXPECT_EQ(ReadFile("target"), "root only\r\n");
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "OWN"));
    EXPECT_TRUE(ReadWholeFile("OWN", contents, error));
    EXPECT_EQ(contents, "root only\r\n");
}

// Ends a blocking system call of this thread after a second instead of never:
// what the door must not do here is wait at all.
class HangGuard {
public:
    HangGuard() {
        struct sigaction action {};
        action.sa_handler = [](int) {};
        sigaction(SIGALRM, &action, &old_);  // no SA_RESTART: the call fails with EINTR
        ::alarm(1);
    }
    ~HangGuard() {
        ::alarm(0);
        sigaction(SIGALRM, &old_, nullptr);
    }

private:
    struct sigaction old_ {};
};

// A FIFO in place of any file the door opens (anyone in the BBS group may
// make one) is refused at once, for reading, writing and locking alike.
TEST_F(FilesTest, AFifoIsRefusedEveryWay) {
    ASSERT_EQ(::mkfifo((dir / "FIFO").c_str(), 0660), 0);
    ASSERT_EQ(::mkfifo((dir / "FIFO.lck").c_str(), 0660), 0);
    std::string contents;
    const std::vector<std::pair<const char*, std::function<FileResult()>>> opens = {
        {"read whole",
         [&] {
             FileResult r;
             ReadWholeFile("FIFO", contents, r);
             return r;
         }},
        {"read by lines",
         [&] {
             FileResult r;
             LineReader::Open("fifo", r);
             return r;
         }},
        {"read in pieces",
         [&] {
             FileResult r;
             FileLineStream::Open("FIFO", r);
             return r;
         }},
        {"append", [] { return AppendToFile("FIFO", "note\r\n", Links::Refuse); }},
        {"truncate", [] { return TruncateFile("FIFO", 0); }},
        {"write in place", [] { return WriteInPlace("FIFO", 0, "x"); }},
        {"check in place", [] { return CheckWritableInPlace("FIFO", 0, 1); }},
        {"lock",
         [] {
             ScopedFileLock lock("FIFO", ScopedFileLock::Mode::Shared);
             return lock.Held() ? FileResult{} : FileResult{ErrorCode::PathFileAccessError, lock.Failure()};
         }},
    };
    for (const auto& [what, open] : opens) {
        HangGuard guard;
        const FileResult opened = open();
        EXPECT_EQ(opened.code, ErrorCode::PathFileAccessError) << what;
        EXPECT_EQ(opened.failure.reason, "it is a FIFO, not a regular file") << what;
    }
}

TEST_F(FilesTest, ADeviceOrAHugeFileIsNotReadWhole) {
    std::filesystem::create_symlink("/dev/null", dir / "KESTRL.CFG");
    std::string contents;
    FileResult error;
    EXPECT_FALSE(ReadWholeFile("KESTRL.CFG", contents, error));
    EXPECT_EQ(error.code, ErrorCode::PathFileAccessError);
    EXPECT_EQ(error.failure.reason, "it is a character device, not a regular file");

    WriteFile("KESTRL.SCR", "");
    std::filesystem::resize_file(dir / "KESTRL.SCR", kLongestWholeFile + 1);  // sparse: no disk used
    EXPECT_FALSE(ReadWholeFile("KESTRL.SCR", contents, error, Links::Refuse));
    EXPECT_EQ(error.code, ErrorCode::OutOfMemory);
    EXPECT_EQ(error.failure.reason, "it holds more than the 64 MiB the door reads of a file");
    EXPECT_EQ(contents, "");
}

// The temporary files a killed door left are removed by the next
// replacement in their directory; nothing else is, nor a temporary that a
// live writer holds or that may still be on its way to being locked.
TEST_F(FilesTest, StaleTemporaryFilesAreRemovedAndNothingElse) {
    const auto make = [&](const std::string& name, bool old) {
        WriteFile(name, "left over");
        if (!old) return;
        // Long before any clock this runs under (a test run may move the
        // wall clock), so "old" holds whatever the time is.
        const timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
        ::utimensat(AT_FDCWD, (dir / name).c_str(), times, AT_SYMLINK_NOFOLLOW);
    };
    make(".kestrel-Ab3dE9", true);   // a killed door's
    make(".kestrel-HeLd01", true);   // a live writer's, locked below
    make(".kestrel-n3wOne", false);  // just made
    make("kestrel-Ab3dE9", true);
    make(".kestrel-Ab3dE", true);
    make(".kestrel-Ab3dE90", true);
    make(".kestrel-Ab.dE9", true);
    make("KESTRL.SCR.lck", true);
    std::filesystem::create_directory(dir / ".kestrel-D1r000");
    std::filesystem::create_symlink(dir / "kestrel-Ab3dE9", dir / ".kestrel-L1nk00");
    const int held = ::open((dir / ".kestrel-HeLd01").c_str(), O_RDONLY);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);

    ASSERT_FALSE(WriteFileAtomic("KESTRL.SCR", "scores\r\n").Failed());
    ::close(held);
    EXPECT_FALSE(std::filesystem::exists(dir / ".kestrel-Ab3dE9"));
    for (const char* kept :
         {".kestrel-HeLd01", ".kestrel-n3wOne", "kestrel-Ab3dE9", ".kestrel-Ab3dE", ".kestrel-Ab3dE90",
          ".kestrel-Ab.dE9", "KESTRL.SCR.lck", ".kestrel-D1r000", ".kestrel-L1nk00"}) {
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(dir / kept))) << kept;
    }
    EXPECT_EQ(ReadFile("KESTRL.SCR"), "scores\r\n");
}

// A temporary file is locked from its making to its rename, so that a sweep
// by another node never takes a live one for stale.
TEST_F(FilesTest, ATemporaryFileIsLockedWhileItIsWritten) {
    PreparedReplacement replacement;
    ASSERT_FALSE(replacement.Prepare("KESTRL.SCR", "scores\r\n").Failed());
    std::string temp;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) temp = entry.path().filename().string();
    ASSERT_TRUE(temp.starts_with(".kestrel-")) << temp;
    const int other = ::open((dir / temp).c_str(), O_RDONLY);
    EXPECT_EQ(::flock(other, LOCK_EX | LOCK_NB), -1);
    ASSERT_FALSE(replacement.Commit().Failed());
    EXPECT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    ::close(other);
    EXPECT_EQ(ReadFile("KESTRL.SCR"), "scores\r\n");
    EXPECT_FALSE(std::filesystem::exists(dir / temp));
}

// A full disk (here a file size limit) in the middle of an append.
TEST_F(FilesTest, AFailedAppendLeavesTheFileAsItWas) {
    WriteFile("LOG", "first line\r\n");
    FileResult appendedToLog;
    FileResult appendedToNew;
    {
        FileSizeLimit limit(20);
        appendedToLog = AppendToFile("LOG", "a second line that does not fit\r\n");
        appendedToNew = AppendToFile("NEW", "more than twenty bytes in one go\r\n");
    }
    EXPECT_TRUE(appendedToLog.Failed());
    EXPECT_TRUE(appendedToNew.Failed());
    EXPECT_EQ(ReadFile("LOG"), "first line\r\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "NEW"));  // no empty file left behind
    EXPECT_EQ(appendedToLog.failure.operation, "appending to");
    EXPECT_EQ(appendedToLog.failure.path, (dir / "LOG").string());
    EXPECT_EQ(appendedToNew.failure.operation, "appending to");
    EXPECT_EQ(appendedToNew.failure.path, (dir / "NEW").string());
}

TEST_F(FilesTest, AReplacedFileKeepsItsModeOwnerAndGroup) {
    WriteFile("DOOR.SYS", "old\r\n");
    std::filesystem::permissions(dir / "DOOR.SYS", std::filesystem::perms(0600));
    if (RunningAsRoot()) {
        ASSERT_EQ(::chown((dir / "DOOR.SYS").c_str(), 1234, 4321), 0);
    }
    struct stat before {};
    ::stat((dir / "DOOR.SYS").c_str(), &before);
    ASSERT_FALSE(WriteFileAtomic("DOOR.SYS", "new\r\n").Failed());
    struct stat after {};
    ::stat((dir / "DOOR.SYS").c_str(), &after);
    EXPECT_NE(after.st_ino, before.st_ino);  // replaced, not rewritten
    EXPECT_EQ(after.st_mode & 07777, 0600u);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(fake.errors.text, "");
}

// A door directory shared by the node users through its group (made with
// "install -d -g bbs -m 2770"): whatever the writer's umask or the old
// file's mode, a file of the door's own that it writes there stays
// writable by the group, so the next node user can append to it. A drop
// file there, and any file elsewhere, keeps its mode.
struct SharedModeCase {
    const char* name;
    unsigned dirMode;
    int oldMode;  // -1: no old file
    bool append;  // made by an append, else by a replace
    unsigned expected;
    Links links = Links::Refuse;  // Follow: not one of the door's own files
};

void PrintTo(const SharedModeCase& c, std::ostream* out) { *out << c.name; }

class SharedModeTest : public FilesTest, public ::testing::WithParamInterface<SharedModeCase> {};

TEST_P(SharedModeTest, KeepGroupWrite) {
    const SharedModeCase& c = GetParam();
    const std::filesystem::path shared = dir / "door";
    std::filesystem::create_directory(shared);
    const gid_t group = RunningAsRoot() ? 4321 : ::getegid();
    ASSERT_EQ(::chown(shared.c_str(), static_cast<uid_t>(-1), group), 0);
    ASSERT_EQ(::chmod(shared.c_str(), c.dirMode), 0);
    const std::string path = (shared / "KESTRL.USR").string();
    if (c.oldMode >= 0) {
        WriteFile("door/KESTRL.USR", "old\r\n");
        ASSERT_EQ(::chown(path.c_str(), static_cast<uid_t>(-1), group), 0);
        ASSERT_EQ(::chmod(path.c_str(), static_cast<mode_t>(c.oldMode)), 0);
    }
    const mode_t umaskBefore = ::umask(022);
    const FileResult written = c.append ? AppendToFile(path, "new\r\n", c.links)
                                        : WriteFileAtomic(path, "new\r\n", c.links);
    ::umask(umaskBefore);
    ASSERT_FALSE(written.Failed());
    EXPECT_EQ(ModeOf("door/KESTRL.USR"), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Dirs, SharedModeTest,
                         ::testing::Values(SharedModeCase{"shared, 0644 replaced", 02770, 0644, false, 0664},
                                           SharedModeCase{"shared, 0600 replaced", 02770, 0600, false, 0660},
                                           SharedModeCase{"shared, made anew", 02770, -1, false, 0664},
                                           SharedModeCase{"shared, made by an append", 02770, -1, true, 0664},
                                           SharedModeCase{"shared, a drop file replaced", 02770, 0600, false, 0600,
                                                          Links::Follow},
                                           SharedModeCase{"private, 0644 replaced", 0755, 0644, false, 0644},
                                           SharedModeCase{"private, made anew", 0755, -1, false, 0644},
                                           SharedModeCase{"private, made by an append", 0700, -1, true, 0644}),
                         CaseNames());

TEST_F(FilesTest, AnOwnerThatCannotBeKeptIsToldToTheSysop) {
    if (!RunningAsRoot()) GTEST_SKIP() << "needs a second user";
    OpenToOtherUsers(dir);
    WriteFile("DOOR.SYS", "old\r\n");
    std::filesystem::permissions(dir / "DOOR.SYS", std::filesystem::perms(0644));
    const int status = RunAsOtherUser([] {
        std::string notice;
        SetFileNoticeHandler([&](std::string_view text) { notice = text; });
        if (WriteFileAtomic("DOOR.SYS", "new\r\n").Failed()) return 1;
        return notice.find("DOOR.SYS with a new owner and group") != std::string::npos ? 0 : 2;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ModeOf("DOOR.SYS"), 0644u);
    EXPECT_EQ(ReadFile("DOOR.SYS"), "new\r\n");
}

}  // namespace
}  // namespace kestrel::testing
