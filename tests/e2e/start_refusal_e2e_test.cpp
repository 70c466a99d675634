// SPDX-License-Identifier: GPL-2.0-or-later
// Start-ups the real binary refuses, with the caller on standard I/O as a
// BBS hands them over: the caller is told in one plain line before the door
// ends, and a second door on a node that is in use is turned away until the
// first has ended, however it ended.
#include <csignal>
#include <string>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support/pty_harness.h"

namespace kestrel::testing {
namespace {

constexpr int kTimeoutMs = 10000;

TEST(StartRefusal, MissingDropFile) {
    PtyHarness door;
    WriteDoorSetup(door, "node3/door32.sys");
    door.Start({"KESTRL.CFG", "FD"}, PtyHarness::Line::Fossil);
    EXPECT_TRUE(door.ReadCallerUntil("\r\nThe game has a problem and must end; please tell the sysop.\r\n", kTimeoutMs))
        << door.CallerOutput();
    EXPECT_EQ(door.WaitExit(kTimeoutMs), 1);
    EXPECT_NE(door.ReadFile("PORTCO.ERR").find("ERROR #  53 "), std::string::npos) << door.ReadFile("PORTCO.ERR");
}

// A FIFO planted as the node's lock file (anyone of the BBS's group may, in
// the shared directory) is refused at once: the door says so and goes on to
// the caller's first screen.
TEST(StartRefusal, FifoAsTheNodeLock) {
    PtyHarness door;
    door.WriteFile("DOOR.SYS", CallerDoorSys());
    WriteDoorSetup(door, "DOOR.SYS");
    ASSERT_EQ(mkfifo((door.WorkDir() + "/NODE1.lck").c_str(), 0660), 0);
    door.Start({"KESTRL.CFG", "FD"}, PtyHarness::Line::Fossil);
    EXPECT_TRUE(door.ReadCallerUntil(" \x1b[6n", kTimeoutMs)) << door.CallerOutput();
    door.CloseCaller();
    EXPECT_EQ(door.WaitExit(kTimeoutMs), 0);
    EXPECT_NE(door.ReadFile("PORTCO.ERR")
                  .find("Kestrel Golf: locking " + door.WorkDir() +
                        "/NODE1.lck failed: it is a FIFO, not a regular file; a second door "
                        "started on node 1 would not be refused"),
              std::string::npos)
        << door.ReadFile("PORTCO.ERR");
}

// The same node's door started again in the first one's directory.
void StartOnTheSameNode(PtyHarness& second, const PtyHarness& first) {
    second.Start({"-c", "cd " + first.WorkDir() + " && exec " KESTREL_BINARY " KESTRL.CFG FD"},
                 PtyHarness::Line::Fossil, "/bin/sh");
}

TEST(StartRefusal, SecondDoorOnANode) {
    PtyHarness first;
    const std::string doorSys = CallerDoorSys("JOHN DOE", "\r\n");
    first.WriteFile("DOOR.SYS", doorSys);
    WriteDoorSetup(first, "DOOR.SYS");
    first.Start({"KESTRL.CFG", "FD"}, PtyHarness::Line::Fossil);
    ASSERT_TRUE(PlayToTheClubPrompt(first, kTimeoutMs));

    PtyHarness second;
    StartOnTheSameNode(second, first);
    EXPECT_TRUE(second.ReadCallerUntil("\r\nSorry, node 1 is already in use. Please tell the sysop.\r\n", kTimeoutMs))
        << second.CallerOutput();
    EXPECT_EQ(second.WaitExit(kTimeoutMs), 1);
    EXPECT_EQ(first.ReadFile("DOOR.SYS"), doorSys) << "the refused door wrote nothing back";

    // The first door plays on, and its end frees the node even when it is killed.
    first.WriteCaller("Q\r");
    ASSERT_TRUE(first.ReadCallerUntil("Press <ENTER>", kTimeoutMs)) << first.CallerOutput();
    kill(first.Pid(), SIGKILL);
    EXPECT_EQ(first.WaitExit(kTimeoutMs), 128 + SIGKILL);

    PtyHarness third;
    StartOnTheSameNode(third, first);
    EXPECT_TRUE(third.ReadCallerUntil(" \x1b[6n", kTimeoutMs)) << third.CallerOutput();
    third.CloseCaller();
    EXPECT_EQ(third.WaitExit(kTimeoutMs), 0);
}

}  // namespace
}  // namespace kestrel::testing
