// SPDX-License-Identifier: GPL-2.0-or-later
// Runs the real kestrel-golf binary end to end on pseudo-terminals: one for
// the caller's line (the test holds the master side) and one for the
// sysop's console (80 x 25, TERM=xterm). A pump thread keeps reading both
// masters so that the door never stalls on a full terminal buffer.
//
//   PtyHarness door;
//   door.SetEnv("KESTREL_COM1", door.CallerSlavePath());   // UART mode
//   door.Start({"KESTRL.CFG"});
//   ASSERT_TRUE(door.ReadCallerUntil("\x1b[6n", 10000));
//   door.WriteCaller("\x1b[1;1R");
//   ...
//   door.CloseCaller();                  // drops the carrier
//   EXPECT_EQ(door.WaitExit(10000), 0);
//
// Real time passes here; every wait has a generous time-out and ends as soon
// as what it waits for has arrived.
#pragma once

#include <condition_variable>
#include <map>
#include <ostream>
#include <mutex>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace kestrel::testing {

class PtyHarness {
public:
    enum class Line {
        Uart,    // the door opens the caller's slave by path (KESTREL_COM1)
        Fossil,  // the caller's slave is the door's stdin/stdout/stderr and
                 // controlling terminal; the console pty is KESTREL_CONSOLE
    };

    PtyHarness();
    ~PtyHarness();
    PtyHarness(const PtyHarness&) = delete;
    PtyHarness& operator=(const PtyHarness&) = delete;

    // A fresh temporary directory, removed at the end; the door runs in it.
    const std::string& WorkDir() const { return workDir_; }
    void WriteFile(const std::string& name, std::string_view contents) const;
    std::string ReadFile(const std::string& name) const;

    const std::string& CallerSlavePath() const { return callerSlavePath_; }
    const std::string& ConsoleSlavePath() const { return consoleSlavePath_; }

    // Descriptors (0, 1 or 2) the door starts without (set before Start).
    void StartWithout(int fd) { closedInChild_.push_back(fd); }
    // The door runs as this user, with these groups (set before Start; the
    // test must run as root). The terminals are handed to the user, as a
    // BBS's node process owns its caller's line, and the binary runs from a
    // copy the user can reach wherever the build tree lies.
    void RunAs(uid_t uid, gid_t gid, std::vector<gid_t> groups);
    // The door's standard error goes to this file instead of the console
    // (set before Start); the test can then read what the sysop is told.
    void SendStandardErrorTo(const std::string& path) { standardErrorPath_ = path; }
    // Environment for the door on top of this process's (set before Start).
    void SetEnv(const std::string& name, const std::string& value) { env_[name] = value; }
    // The sysop's F5 shell as the shell tests drive it: /bin/sh with the
    // prompt "sysop$ " and no start-up file.
    void UsePlainSysopShell() {
        SetEnv("SHELL", "/bin/sh");
        SetEnv("PS1", "sysop$ ");
        SetEnv("ENV", "");
    }
    // A file size limit (RLIMIT_FSIZE) the door starts under, as a BBS may
    // set one for its doors (set before Start).
    void LimitFileSize(long bytes) { fileSizeLimit_ = bytes; }
    // The door gets only what SetEnv gave, TERM and PWD (its directory), as
    // a BBS that replaces a door's environment starts it (set before Start).
    void UseOnlySetEnvironment() { onlySetEnv_ = true; }
    // The caller's line reaches the door as the inherited descriptor
    // childFd (call before Start): the slave of the caller's pty, as a BBS
    // hands over an open serial line ...
    void PassCallerSlaveAs(int childFd);
    // ... or one end of a TCP connection on 127.0.0.1, as a BBS hands over
    // a caller's socket. The test holds the other end as the caller:
    // WriteCaller, ReadCallerUntil and CloseCaller work on it.
    void UseTcpCaller(int childFd);
    // Hangs up with a reset instead of an orderly close (TCP caller only).
    void ResetCaller();
    // The sysop's console as a terminal multiplexer's pane that runs a
    // program (call before Start): the console, in its normal mode, becomes
    // the controlling terminal of a session of its own running argv (Ctrl-C
    // there interrupts that program). Returns its pid; it is killed at the end.
    pid_t GiveConsoleToProgram(const std::vector<std::string>& argv);
    // Starts the binary (KESTREL_BINARY unless another path is given). A
    // child that cannot become the door (the program cannot be run, the
    // user or the directory cannot be taken) throws, saying which step
    // failed and why.
    void Start(const std::vector<std::string>& args, Line line = Line::Uart, const std::string& binary = "");
    pid_t Pid() const { return pid_; }

    bool WriteCaller(std::string_view bytes);
    // False when the door did not take all the bytes within the time.
    bool WriteConsole(std::string_view bytes, int timeoutMs = 10000);
    // Waits until the text appears in the output after the previous match
    // (so repeated prompts can be awaited one by one); true when it did.
    bool ReadCallerUntil(std::string_view text, int timeoutMs);
    bool ReadConsoleUntil(std::string_view text, int timeoutMs);
    // Waits for the first of the texts to appear in the caller's output
    // after `from`; returns its index (or -1 after the time-out) and moves
    // `from` past it. It returns as soon as the text is in.
    int AwaitCallerAny(const std::vector<std::string>& texts, size_t& from, int timeoutMs);
    // Everything received so far.
    std::string CallerOutput() const;
    std::string ConsoleOutput() const;
    // A caller whose program stops reading: the door's output piles up in
    // the line until reading goes on.
    void PauseCallerReading(bool paused);
    // A sysop's terminal that stops reading (Ctrl-S, a pane nobody reads):
    // the console's master is no longer read and its buffers are filled,
    // so that it takes no more of the door's output.
    void StallConsole();
    // Bytes the door sent that the caller has not read yet.
    int CallerBytesWaiting() const;
    // The caller's program: a child process takes over the caller's side of
    // the line (reading and dropping what the door sends) and the test's
    // own copy is closed. Killing the process drops the carrier, as when a
    // BBS's telnet or SSH session for the caller dies. Returns its pid.
    pid_t HandCallerToProcess();
    // Drops the carrier: the master side of the caller's line is closed.
    void CloseCaller();
    // The exit status (128 + n after signal n), or -1 when the door did
    // not end in time.
    int WaitExit(int timeoutMs);
    // Waits until no process of the session the door was started in is
    // left (a shell in front of the door may end before it); true when none is.
    bool WaitSessionGone(int timeoutMs) const;

private:
    struct Stream {
        int master = -1;
        std::string data;
        size_t mark = 0;  // end of the last match
    };
    void Pump();
    std::string ProgramToRun(const std::string& program);
    bool ReadUntil(Stream& stream, std::string_view text, int timeoutMs);
    void StopPump();

    std::string workDir_;
    std::string callerSlavePath_;
    std::string consoleSlavePath_;
    int callerSlaveHold_ = -1;  // keeps the line's pty alive while the door re-opens it
    int spareCallerMaster_ = -1;
    int passedFd_ = -1;  // what the door inherits as inheritedFd_
    int inheritedFd_ = -1;
    bool passedIsOurs_ = false;  // passedFd_ is closed here once the door has it
    int consoleSlaveHold_ = -1;
    pid_t consoleHolder_ = -1;
    std::map<std::string, std::string> env_;
    bool onlySetEnv_ = false;
    pid_t pid_ = -1;
    int exitStatus_ = -1;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    Stream caller_;
    Stream console_;
    int wakePipe_[2] = {-1, -1};
    bool stopping_ = false;
    bool closeCallerRequested_ = false;
    bool callerReadingPaused_ = false;
    bool consoleReadingPaused_ = false;
    std::vector<int> closedInChild_;
    long fileSizeLimit_ = -1;
    bool runAs_ = false;
    uid_t runAsUid_ = 0;
    gid_t runAsGid_ = 0;
    std::vector<gid_t> runAsGroups_;
    std::string standardErrorPath_;
    std::string programCopyDir_;  // where a copy of the binary runs as another user
    std::thread pump_;
};

// The door's directory for a remote caller: KESTRL.CFG naming the drop file
// in the work directory, or where an absolute path says (extraLines after its
// first four, before the game's items), and a play log of today so that the
// door does not stop to warn that it is missing.
void WriteDoorSetup(const PtyHarness& door, const std::string& dropFileName, const std::string& extraLines = "");

// A caller's way from the ANSI question to the first club prompt: answers
// the cursor question, passes the title and says no to the instructions.
::testing::AssertionResult PlayToTheClubPrompt(PtyHarness& door, int timeoutMs);

// The DOOR.SYS a BBS writes for a caller on COM1 with 60 minutes and ANSI
// graphics; its lines end in lineEnd.
std::string CallerDoorSys(const std::string& userName = "JOHN DOE", std::string_view lineEnd = "\n", int node = 1);

// The 25 rows a terminal emulator (pyte, which like xterm takes a form feed
// as a line feed) shows after the bytes, then its cursor as "row;column";
// the bytes go through a file of that name in the work directory.
std::vector<std::string> EmulatedScreen(const PtyHarness& door, const std::string& name, const std::string& bytes);

// The line mode by name, for test names and failure reports.
inline void PrintTo(PtyHarness::Line line, std::ostream* out) {
    *out << (line == PtyHarness::Line::Uart ? "Uart" : "Fossil");
}

}  // namespace kestrel::testing
