// The launches of dist/bbs/: each BBS package's way of starting the door,
// imitated with the real binary. A standard I/O door runs on a
// pseudo-terminal that is its standard input and output and its
// controlling terminal, the door the session leader, and a hang-up closes
// that terminal (SIGHUP and end of file); a socket door inherits the
// caller's TCP connection and a hang-up closes it. The drop file is written
// as that package writes it. The caller plays to the club prompt, then
// either quits back to the BBS or hangs up.
#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "support/pty_harness.h"

namespace kestrel::testing {
namespace {

constexpr int kTimeoutMs = 10000;
constexpr int kSocketFd = 6;
const std::string kTelnetOffer = "\xff\xfb\x01\xff\xfb\x03";

enum class Way { StandardIo, Socket };

struct Recipe {
    const char* name;
    Way way;
    std::string dropFile;         // where the BBS writes it, under the work directory
    std::string contents;         // as the BBS writes it
    std::string configLine1;      // KESTRL.CFG's drop-file line, under the work directory
    std::vector<std::string> args;  // after KESTRL.CFG; "{dir}" is the work directory, "{fd}" the socket
    bool writtenBack;             // DOOR.SYS goes back to the BBS
};

std::string Lines(const std::vector<std::string>& lines, const std::string& end) {
    std::string text;
    for (const std::string& line : lines) text += line + end;
    return text;
}

std::string DoorSysLines(const std::string& end) {
    return Lines({"COM1:", "38400", "8", "3", "38400", "Y", "N", "N", "N", "JOHN DOE", "SPRINGFIELD", "555-1234",
                  "555-5678", "", "30", "5", "12-01-93", "3600", "60", "GR", "24", "N", "", "", "12/31/99", "7", "Z",
                  "0", "0", "0", "1000", "01/01/70"},
                 end);
}

std::string Door32Lines(const std::string& commType, const std::string& handle, const std::string& bbs,
                        const std::string& emulation, const std::string& end) {
    return Lines({commType, handle, "38400", bbs, "7", "John Doe", "JD", "30", "60", emulation, "3"}, end);
}

const Recipe kRecipes[] = {
    // Native, I/O method Standard, DOOR32.SYS, lower-case names: comm type 0,
    // no socket, LF line ends; the drop file's path in %f.
    {"Synchronet", Way::StandardIo, "node3/door32.sys",
     Door32Lines("0", "-1", "Synchronet BBS for Linux Version 3.20", "1", "\n"), "node1/DOOR32.SYS",
     {"FD", "DROPFILE={dir}/node3/door32.sys"}, false},
    // DD: the command through /bin/sh with standard I/O redirected, the node
    // in %N; DOOR.SYS in the node's temp directory.
    {"Mystic", Way::StandardIo, "temp3/door.sys", DoorSysLines("\r\n"), "temp%NODE%/door.sys",
     {"FD", "NODE=3"}, true},
    // abracadabra with io: stdio and dropFileType DOOR32, {dropFile} in the
    // args; older releases wrote comm type 2 with handle -1 for stdio doors.
    {"Enigma", Way::StandardIo, "drop/node3/DOOR32.SYS", Door32Lines("2", "-1", "ENiGMA 1/2", "1", "\r\n"),
     "none/DOOR32.SYS", {"FD", "DROPFILE={dir}/drop/node3/DOOR32.SYS"}, false},
    // A standard I/O door on a pseudo-terminal, CHAIN.TXT in the node's directory.
    {"Wwiv", Way::StandardIo, "e/3/temp/chain.txt",
     Lines({"7", "JD", "John Doe", "", "33", "M", "0", "12/20/93", "80", "24", "30", "0", "0", "1", "1", "3600.000",
            "/wwiv/gfiles/", "/wwiv/data/", "", "38400", "1", "WWIV BBS", "SYSOP", "47100", "0", "0", "0", "0", "0"},
           "\r\n"),
     "e/%NODE%/temp/chain.txt", {"FD", "NODE=3"}, false},
    // xtern_door32: door32.sys in the node temp directory (%n), the caller's
    // socket kept open in the door, emulation in words.
    {"Maximus", Way::Socket, "node03/door32.sys", Door32Lines("2", std::to_string(kSocketFd), "MaximusNG BBS", "ANSI", "\n"),
     "x/door32.sys", {"DROPFILE={dir}/node03/door32.sys"}, false},
    // doors.ini: Command gets the node and the socket as arguments, Stdio false.
    {"Talisman", Way::Socket, "node3/door.sys", DoorSysLines("\r\n"), "node%NODE%/door.sys",
     {"NODE=3", "SOCKET={fd}"}, true},
};

void PrintTo(const Recipe& r, std::ostream* out) { *out << r.name; }

std::string Expand(std::string arg, const std::string& dir) {
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"{dir}", dir}, {"{fd}", std::to_string(kSocketFd)}}) {
        const size_t at = arg.find(from);
        if (at != std::string::npos) arg.replace(at, from.size(), to);
    }
    return arg;
}

class BbsRecipe : public ::testing::TestWithParam<std::tuple<Recipe, bool>> {
protected:
    void Launch(const Recipe& r) {
        std::filesystem::create_directories((std::filesystem::path(door.WorkDir()) / r.dropFile).parent_path());
        door.WriteFile(r.dropFile, r.contents);
        WriteDoorSetup(door, r.configLine1);
        std::vector<std::string> args = {"KESTRL.CFG"};
        for (const std::string& arg : r.args) args.push_back(Expand(arg, door.WorkDir()));
        if (r.way == Way::Socket) door.UseTcpCaller(kSocketFd);
        door.Start(args, r.way == Way::Socket ? PtyHarness::Line::Uart : PtyHarness::Line::Fossil);
    }
    PtyHarness door;
};

TEST_P(BbsRecipe, PlaysToTheClubPromptAndBack) {
    const auto& [r, hangUp] = GetParam();
    Launch(r);
    if (r.way == Way::Socket) {
        ASSERT_TRUE(door.ReadCallerUntil(kTelnetOffer, kTimeoutMs)) << door.ReadFile("PORTCO.ERR");
    }
    ASSERT_TRUE(PlayToTheClubPrompt(door, kTimeoutMs));
    if (hangUp) {
        door.CloseCaller();
    } else {
        door.WriteCaller("Q\r");
        ASSERT_TRUE(door.ReadCallerUntil("Press <ENTER>", kTimeoutMs)) << door.CallerOutput();
        door.WriteCaller("\r");
        ASSERT_TRUE(door.ReadCallerUntil("Thank you for using", kTimeoutMs)) << door.CallerOutput();
    }
    EXPECT_EQ(door.WaitExit(kTimeoutMs), 0);
    EXPECT_EQ(door.ReadFile("PORTCO.ERR"), "");
    const std::string after = door.ReadFile(r.dropFile);
    if (r.writtenBack) {
        EXPECT_NE(after.find("\r\nJOHN DOE\r\n"), std::string::npos) << after;
    } else {
        EXPECT_EQ(after, r.contents) << "a drop file the BBS does not read back stays as written";
    }
}

INSTANTIATE_TEST_SUITE_P(Packages, BbsRecipe, ::testing::Combine(::testing::ValuesIn(kRecipes), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<Recipe, bool>>& param) {
                             return std::string(std::get<0>(param.param).name) +
                                    (std::get<1>(param.param) ? "HangsUp" : "QuitsBack");
                         });

}  // namespace
}  // namespace kestrel::testing
