// SPDX-License-Identifier: GPL-2.0-or-later
// What the end-to-end harness promises every test: a door that cannot be
// started says why, and a door run as a node user runs wherever the suite
// was built (a clone in a home directory that only its owner may enter).
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "support/other_user.h"
#include "support/pty_harness.h"
#include "support/run_program.h"

namespace kestrel::testing {
namespace {

// The reason a start failed, or "" when it did not.
std::string StartFailure(PtyHarness& door, const std::string& binary) {
    try {
        door.Start({"--version"}, PtyHarness::Line::Uart, binary);
    } catch (const std::runtime_error& failure) {
        return failure.what();
    }
    return "";
}

TEST(DoorHarness, ADoorThatCannotStartSaysWhy) {
    PtyHarness door;
    const std::string missing = door.WorkDir() + "/no-such-door";
    EXPECT_NE(StartFailure(door, missing).find("starting the program: No such file or directory"), std::string::npos);

    PtyHarness second;
    const std::string notExecutable = second.WorkDir() + "/not-a-program";
    second.WriteFile("not-a-program", "text\n");
    ASSERT_EQ(chmod(notExecutable.c_str(), 0644), 0);
    EXPECT_NE(StartFailure(second, notExecutable).find("starting the program: Permission denied"), std::string::npos);
}

TEST(DoorHarness, AConsolesProgramThatCannotStartSaysWhy) {
    PtyHarness door;
    std::string failure;
    try {
        door.GiveConsoleToProgram({door.WorkDir() + "/no-such-pane"});
    } catch (const std::runtime_error& thrown) {
        failure = thrown.what();
    }
    EXPECT_NE(failure.find("starting the program: No such file or directory"), std::string::npos) << failure;
}

TEST(DoorHarness, AProgramThatCannotStartSaysWhy) {
    const ProgramRun run = RunProgram({"/nonexistent/kestrel-golf"}, std::filesystem::temp_directory_path(), 10000);
    EXPECT_EQ(run.status, -1);
    EXPECT_NE(run.err.find("could not start /nonexistent/kestrel-golf"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("No such file or directory"), std::string::npos) << run.err;
}

// The build tree in a directory of mode 0700, as under /root: a node user
// still runs the door.
TEST(DoorHarness, ANodeUserRunsADoorBuiltWhereNobodyElseMayLook) {
    if (!RunningAsRoot()) GTEST_SKIP() << "needs a node user";
    char pattern[] = "/tmp/kestrel-private-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::filesystem::path closed = pattern;  // 0700, root's
    const std::filesystem::path binary = closed / "kestrel-golf";
    std::filesystem::copy_file(KESTREL_BINARY, binary);

    PtyHarness door;
    ASSERT_EQ(chmod(door.WorkDir().c_str(), 0755), 0);
    door.RunAs(kNobody, kNobody, {});
    door.Start({"--version"}, PtyHarness::Line::Uart, binary.string());
    EXPECT_TRUE(door.ReadConsoleUntil("kestrel-golf ", 10000)) << door.ConsoleOutput();
    EXPECT_EQ(door.WaitExit(10000), 0);
    std::filesystem::remove_all(closed);
}

}  // namespace
}  // namespace kestrel::testing
