// SPDX-License-Identifier: GPL-2.0-or-later
// The launches of dist/bbs/: each BBS package's way of starting the door,
// imitated with the real binary. The door lives in its own directory (the
// harness's work directory, with a kestrel-golf there as the recipes have
// it) and the BBS in another, where it writes the drop file in the case and
// with the line ends that package uses. Each package's command is given in
// its own argument forms: straight to the program, or through /bin/sh where
// the package runs a command line through it; ENiGMA½'s arguments and
// environment are read from the recipe's menu entry and expanded as
// ENiGMA½ expands them, and Synchronet's command lines are read from its
// recipe and split at blanks as Synchronet runs them, without a shell. A
// standard I/O door runs on a pseudo-terminal that is its standard input
// and output and its controlling terminal, the door (or the shell in front
// of it) the session leader, and a hang-up closes that terminal (SIGHUP and
// end of file), or, as Synchronet hangs up, signals the door while the
// terminal stays open; a socket door inherits the caller's TCP connection
// (for Synchronet its loopback passthru socket) and a hang-up closes it. The caller's terminal
// still shows the BBS's menu when the door starts; the caller plays to the
// club prompt, then either quits back to the BBS or hangs up.
#include <csignal>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

#include "support/pty_harness.h"

namespace kestrel::testing {
namespace {

constexpr int kTimeoutMs = 10000;
constexpr int kSocketFd = 6;
const std::string kTelnetOffer = "\xff\xfb\x01\xff\xfb\x03";
// What the BBS left on the caller's screen: its menu, the door's key typed.
const std::string kBbsMenu =
    "\x1b[2J\x1b[H\x1b[1;33mMain menu\r\n\r\n  [K] Kestrel Golf\r\n  [G] Goodbye\r\n\r\nYour choice: K";

enum class Way { StandardIo, Socket };

enum class Launch {
    Direct,      // the program and its arguments, as the package passes them
    Shell,       // one command line through /bin/sh -c
    EnigmaMenu,  // cmd, args and env from the recipe's abracadabra entry
    SbbsXtrn,    // the Command Line of the Synchronet recipe's section, split at blanks
};

enum class HangUp {
    CloseLine,    // the BBS closes the pseudo-terminal or the socket
    SbbsSignals,  // Synchronet: SIGHUP, SIGTERM 5 s later, SIGKILL 10 s later,
                  // the pseudo-terminal closed once the door is gone
};

// In the texts below "{door}" is the door's directory, "{bbs}" the BBS's,
// "{fd}" the socket's descriptor.
struct Recipe {
    const char* name;
    Way way;
    std::string dropFile;     // under the BBS's directory
    std::string contents;     // as the BBS writes it
    std::string configLine1;  // KESTRL.CFG's drop-file line
    Launch launch;
    // Direct: program and arguments; Shell: the command line; SbbsXtrn:
    // the heading of the recipe's section that holds the Command Line.
    std::vector<std::string> command;
    std::vector<std::string> doorFiles;  // name, contents: a script beside the door
    bool writtenBack;                    // DOOR.SYS goes back to the BBS
    HangUp hangUp = HangUp::CloseLine;
    bool telnetOnSocket = true;  // the door speaks telnet on its socket
};

std::string Lines(const std::vector<std::string>& lines, const std::string& end) {
    std::string text;
    for (const std::string& line : lines) text += line + end;
    return text;
}

std::string DoorSysLines(const std::string& end) {
    return Lines({"COM1:",    "38400",    "8",           "3",        "38400",    "Y", "N",    "N",
                  "N",        "JOHN DOE", "SPRINGFIELD", "555-1234", "555-5678", "",  "30",   "5",
                  "12-01-93", "3600",     "60",          "GR",       "24",       "N", "",     "",
                  "12/31/99", "7",        "Z",           "0",        "0",        "0", "1000", "01/01/70"},
                 end);
}

std::string Door32Lines(const std::string& commType, const std::string& handle, const std::string& bbs,
                        const std::string& emulation, const std::string& end) {
    return Lines({commType, handle, "38400", bbs, "7", "John Doe", "JD", "30", "60", emulation, "3"}, end);
}

const Recipe kRecipes[] = {
    // Native, I/O method Standard, DOOR32.SYS in the node directory,
    // lower-case names: comm type 0, no socket, LF line ends; the drop
    // file's path in %f; start-up directory the door's.
    {"Synchronet",
     Way::StandardIo,
     "node3/door32.sys",
     Door32Lines("0", "-1", "Synchronet BBS for Linux Version 3.22", "1", "\n"),
     "{bbs}/node1/DOOR32.SYS",
     Launch::SbbsXtrn,
     {"## Standard I/O door"},
     {},
     false,
     HangUp::SbbsSignals},
    // I/O method Socket: comm type 2 and the passthru socket, whose other
    // end is Synchronet, which speaks telnet with the caller itself.
    {"SbbsSocket",
     Way::Socket,
     "node3/door32.sys",
     Door32Lines("2", std::to_string(kSocketFd), "Synchronet BBS for Linux Version 3.22", "1", "\n"),
     "{bbs}/node1/DOOR32.SYS",
     Launch::SbbsXtrn,
     {"## Socket door"},
     {},
     false,
     HangUp::CloseLine,
     false},
    // DD: the data line through /bin/sh with standard I/O redirected, the
    // node in %N; DOOR.SYS in the node's temp directory.
    {"Mystic",
     Way::StandardIo,
     "temp3/door.sys",
     DoorSysLines("\r\n"),
     "{bbs}/temp%NODE%/door.sys",
     Launch::Shell,
     {"{door}/kestrel-golf {door}/KESTRL.CFG FD NODE=3"},
     {},
     true},
    // abracadabra with io: stdio and dropFileType DOOR32: {dropFilePath} is
    // drop/node<N>/door32.sys under ENiGMA½'s directory, CR LF, comm type 2
    // with handle -1 for a stdio door, 115200, the real name, 546 minutes.
    {"Enigma",
     Way::StandardIo,
     "drop/node3/door32.sys",
     Lines({"2", "-1", "115200", "ENiGMA 1/2 BBS", "7", "John Doe", "JD", "30", "546", "1", "3"}, "\r\n"),
     "{bbs}/unused/door32.sys",
     Launch::EnigmaMenu,
     {},
     {},
     false},
    // A chain on standard I/O, CHAIN.TXT in the node's temp directory.
    {"Wwiv",
     Way::StandardIo,
     "e/3/temp/chain.txt",
     Lines({"7",
            "JD",
            "John Doe",
            "",
            "33",
            "M",
            "0",
            "12/20/93",
            "80",
            "24",
            "30",
            "0",
            "0",
            "1",
            "1",
            "3600.000",
            "/wwiv/gfiles/",
            "/wwiv/data/",
            "",
            "38400",
            "1",
            "WWIV BBS",
            "SYSOP",
            "47100",
            "0",
            "0",
            "0",
            "0",
            "0"},
           "\r\n"),
     "{bbs}/e/%NODE%/temp/chain.txt",
     Launch::Direct,
     {"{door}/kestrel-golf", "{door}/KESTRL.CFG", "FD", "NODE=3"},
     {},
     false},
    // xtern_door32: the arguments through /bin/sh -c, door32.sys in the node
    // temp directory (%n), the caller's socket kept open in the door,
    // emulation in words.
    {"Maximus",
     Way::Socket,
     "node03/door32.sys",
     Door32Lines("2", std::to_string(kSocketFd), "MaximusNG BBS", "ANSI", "\n"),
     "{bbs}/x/door32.sys",
     Launch::Shell,
     {"cd {door} && exec ./kestrel-golf KESTRL.CFG DROPFILE={bbs}/node03/door32.sys"},
     {},
     false},
    // doors.ini: Command, the recipe's script, gets the node and the socket
    // as its arguments; Stdio false.
    {"Talisman",
     Way::Socket,
     "node3/door.sys",
     DoorSysLines("\r\n"),
     "{bbs}/node%NODE%/door.sys",
     Launch::Direct,
     {"{door}/talisman-kestrel.sh", "3", "{fd}"},
     {"talisman-kestrel.sh",
      "#!/bin/sh\n# Talisman passes the node number and the caller's socket.\n"
      "cd {door} && exec ./kestrel-golf KESTRL.CFG NODE=\"$1\" SOCKET=\"$2\"\n"},
     true},
};

void PrintTo(const Recipe& r, std::ostream* out) { *out << r.name; }

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

std::string ReadRecipe(const std::string& name) {
    std::ifstream in(KESTREL_SOURCE_DIR "/dist/bbs/" + name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The Command Line of a section of the Synchronet recipe, split at blanks
// as Synchronet splits it, with %f the drop file's path.
std::vector<std::string> SbbsCommandLine(const std::string& section, const std::string& dropFilePath) {
    const std::string recipe = ReadRecipe("synchronet.md");
    const size_t start = recipe.find("\n" + section);
    std::smatch found;
    const std::string rest = start == std::string::npos ? "" : recipe.substr(start);
    if (!std::regex_search(rest, found, std::regex(R"(\n\| Command Line \| `([^`]*)` \|)"))) return {};
    std::vector<std::string> words;
    std::istringstream line(ReplaceAll(found[1], "%f", dropFilePath));
    for (std::string word; line >> word;) words.push_back(word);
    return words;
}

// The recipe's abracadabra entry: its name, cmd, args and the env block,
// and the menu entry the doors menu's submit item leads to.
struct EnigmaEntry {
    std::string name;
    std::string submitTarget;
    std::string cmd;
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> env;
};

EnigmaEntry ReadEnigmaRecipe() {
    const std::string recipe = ReadRecipe("enigma.md");
    std::smatch found;
    EnigmaEntry entry;
    if (std::regex_search(recipe, found, std::regex(R"(\n\s*(\w+):\s*\{\s*\n\s*desc:)"))) entry.name = found[1];
    if (std::regex_search(recipe, found, std::regex(R"(\n\s*action:\s*@menu:(\w+))"))) entry.submitTarget = found[1];
    if (std::regex_search(recipe, found, std::regex(R"(\n\s*cmd:\s*(\S+))"))) entry.cmd = found[1];
    if (std::regex_search(recipe, found, std::regex(R"(\n\s*args:\s*\[([^\]]*)\])"))) {
        const std::string list = found[1];
        const std::regex quoted("\"([^\"]*)\"");
        for (auto it = std::sregex_iterator(list.begin(), list.end(), quoted); it != std::sregex_iterator(); ++it) {
            entry.args.push_back((*it)[1]);
        }
    }
    if (std::regex_search(recipe, found, std::regex(R"(\n\s*env:\s*\{([^}]*)\})"))) {
        const std::string block = found[1];
        const std::regex pair(R"((\w+)\s*:\s*"([^"]*)\")");
        for (auto it = std::sregex_iterator(block.begin(), block.end(), pair); it != std::sregex_iterator(); ++it) {
            entry.env.emplace_back((*it)[1], (*it)[2]);
        }
    }
    return entry;
}

// ENiGMA½'s argument variables for node 3 and a DOOR32 drop file.
std::string ExpandEnigmaVariables(std::string arg, const std::string& bbsDir) {
    arg = ReplaceAll(arg, "{dropFilePath}", bbsDir + "/drop/node3/door32.sys");
    arg = ReplaceAll(arg, "{dropFile}", "door32.sys");
    return ReplaceAll(arg, "{node}", "3");
}

// The BBS's own directory, beside the door's.
class BbsDirectory {
public:
    BbsDirectory() {
        char pattern[] = "/tmp/kestrel-bbs-XXXXXX";
        if (!mkdtemp(pattern)) throw std::runtime_error("no temp dir");
        path_ = pattern;
    }
    ~BbsDirectory() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

class BbsRecipe : public ::testing::TestWithParam<std::tuple<Recipe, bool>> {
protected:
    std::string Expand(const std::string& text) const {
        return ReplaceAll(ReplaceAll(ReplaceAll(text, "{door}", door.WorkDir()), "{bbs}", bbs.Path()), "{fd}",
                          std::to_string(kSocketFd));
    }

    void Launch(const Recipe& r) {
        const std::filesystem::path dropFile = std::filesystem::path(bbs.Path()) / r.dropFile;
        std::filesystem::create_directories(dropFile.parent_path());
        std::ofstream(dropFile, std::ios::binary) << r.contents;
        WriteDoorSetup(door, Expand(r.configLine1));
        std::filesystem::create_symlink(KESTREL_BINARY, door.WorkDir() + "/kestrel-golf");
        for (size_t i = 0; i + 1 < r.doorFiles.size(); i += 2) {
            door.WriteFile(r.doorFiles[i], Expand(r.doorFiles[i + 1]));
            std::filesystem::permissions(door.WorkDir() + "/" + r.doorFiles[i], std::filesystem::perms::owner_all);
        }
        std::string program;
        std::vector<std::string> args;
        switch (r.launch) {
        case Launch::Direct:
            program = Expand(r.command.front());
            for (size_t i = 1; i < r.command.size(); ++i) args.push_back(Expand(r.command[i]));
            break;
        case Launch::Shell:
            program = "/bin/sh";
            args = {"-c", Expand(r.command.front())};
            break;
        case Launch::EnigmaMenu: {
            const EnigmaEntry entry = ReadEnigmaRecipe();
            if (entry.name.empty() || entry.submitTarget != entry.name) {
                throw std::runtime_error("no submit item of the recipe reaches its menu entry \"" + entry.name + "\"");
            }
            const auto inDoorDir = [this](const std::string& text) {
                return ReplaceAll(text, "/bbs/doors/kestrel", door.WorkDir());
            };
            program = inDoorDir(entry.cmd);
            for (const std::string& arg : entry.args) args.push_back(inDoorDir(ExpandEnigmaVariables(arg, bbs.Path())));
            door.UseOnlySetEnvironment();
            for (const auto& [name, value] : entry.env) {
                door.SetEnv(name, value);
                probesCharset_ = probesCharset_ || (name == "KESTREL_CHARSET" && value == "auto");
            }
            break;
        }
        case Launch::SbbsXtrn: {
            std::vector<std::string> words = SbbsCommandLine(r.command.front(), dropFile.string());
            if (words.empty()) throw std::runtime_error("no Command Line under " + r.command.front());
            for (std::string& word : words) word = ReplaceAll(word, "/bbs/doors/kestrel", door.WorkDir());
            program = words.front();
            args.assign(words.begin() + 1, words.end());
            break;
        }
        }
        if (r.way == Way::Socket) door.UseTcpCaller(kSocketFd);
        door.Start(args, r.way == Way::Socket ? PtyHarness::Line::Uart : PtyHarness::Line::Fossil, program);
    }

    std::string ReadBbsFile(const std::string& name) const {
        std::ifstream in(bbs.Path() + "/" + name, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // The caller's screen, as an xterm-class terminal that still showed the
    // BBS's menu draws it after what the door sent.
    std::vector<std::string> CallerScreen() const {
        std::string sent = door.CallerOutput();
        if (sent.starts_with(kTelnetOffer)) sent.erase(0, kTelnetOffer.size());
        return EmulatedScreen(door, "caller.bytes", kBbsMenu + sent);
    }

    // From the ANSI question to the first club prompt: the terminal answers
    // the cursor questions (moving three columns for the test character, as
    // a terminal behind ENiGMA½'s translation does), the title is passed and
    // the instructions declined.
    ::testing::AssertionResult PlayToTheClubPrompt() {
        std::vector<std::pair<std::string, std::string>> steps = {{" \x1b[6n", "\x1b[1;1R"}};
        if (probesCharset_) steps.push_back({"\xe2\x95\x90\x1b[6n", "\x1b[1;4R"});
        steps.insert(steps.end(), {{"to Continue", "\r"}, {"y/N", "N"}, {"Select club", ""}});
        for (const auto& [awaited, answer] : steps) {
            if (!door.ReadCallerUntil(awaited, kTimeoutMs)) {
                return ::testing::AssertionFailure() << "no \"" << awaited << "\" in " << door.CallerOutput()
                                                     << "\nerror log: " << door.ReadFile("PORTCO.ERR");
            }
            if (awaited == "to Continue") {
                for (const std::string& row : CallerScreen()) {
                    if (row.find("Goodbye") != std::string::npos) {
                        return ::testing::AssertionFailure() << "the title lies over the BBS's menu: " << row;
                    }
                }
            }
            if (!answer.empty()) door.WriteCaller(answer);
        }
        return ::testing::AssertionSuccess();
    }

    // Synchronet's hang-up of a standard I/O door: SIGHUP with the
    // terminal still open, SIGTERM after 5 s, SIGKILL after 10 s, the
    // terminal closed once the door is gone. Each wait ends as soon as the
    // door does; the signal it ended on is returned.
    int HangUpAsSynchronet() {
        constexpr int kGraceMs = 5000;
        int signalThatEnded = 0;
        for (const int signal : {SIGHUP, SIGTERM, SIGKILL}) {
            kill(door.Pid(), signal);
            if (door.WaitExit(signal == SIGKILL ? kTimeoutMs : kGraceMs) != -1) {
                signalThatEnded = signal;
                break;
            }
        }
        door.CloseCaller();
        return signalThatEnded;
    }

    BbsDirectory bbs;
    PtyHarness door;
    bool probesCharset_ = false;
};

TEST_P(BbsRecipe, PlaysToTheClubPromptAndBack) {
    const auto& [r, hangUp] = GetParam();
    Launch(r);
    if (r.way == Way::Socket && r.telnetOnSocket) {
        ASSERT_TRUE(door.ReadCallerUntil(kTelnetOffer, kTimeoutMs)) << door.ReadFile("PORTCO.ERR");
    }
    ASSERT_TRUE(PlayToTheClubPrompt());
    if (hangUp && r.hangUp == HangUp::SbbsSignals) {
        EXPECT_EQ(HangUpAsSynchronet(), SIGHUP) << "the door outlived the hang-up's SIGHUP";
    } else if (hangUp) {
        door.CloseCaller();
    } else {
        door.WriteCaller("Q\r");
        ASSERT_TRUE(door.ReadCallerUntil("Press <ENTER>", kTimeoutMs)) << door.CallerOutput();
        door.WriteCaller("\r");
        ASSERT_TRUE(door.ReadCallerUntil("Thank you for using", kTimeoutMs)) << door.CallerOutput();
    }
    const int status = door.WaitExit(kTimeoutMs);
    if (r.launch == Launch::Shell && hangUp) {
        // The shell in front of the door is hung up with it.
        EXPECT_TRUE(status == 0 || status == 128 + SIGHUP) << status;
    } else {
        EXPECT_EQ(status, 0);
    }
    EXPECT_TRUE(door.WaitSessionGone(kTimeoutMs)) << "the door still runs";
    EXPECT_EQ(door.ReadFile("PORTCO.ERR"), "");
    if (r.way == Way::Socket && !r.telnetOnSocket) {
        EXPECT_EQ(door.CallerOutput().find('\xff'), std::string::npos)
            << "a telnet byte reached a caller whose telnet the BBS speaks";
    }
    const std::string after = ReadBbsFile(r.dropFile);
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
