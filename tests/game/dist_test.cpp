// SPDX-License-Identifier: GPL-2.0-or-later
// The door directory a sysop installs (dist/): the sample configuration,
// the instruction texts and the starting play log.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>

#include "core/session_state.h"
#include "session/startup/startup.h"
#include "session/ending/carrier_loss.h"
#include "game/game_helpers.h"
#include "game/state/game_state.h"
#include "game/play/round.h"

namespace kestrel::testing {
namespace {

const std::filesystem::path kDist = std::filesystem::path(KESTREL_SOURCE_DIR) / "dist";

std::string DistFile(const std::string& name) {
    std::ifstream in(kDist / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> CrLfLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end = text.find("\r\n"); end != std::string::npos; end = text.find("\r\n", start)) {
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    EXPECT_EQ(start, text.size()) << "the last line has no CR LF";
    return lines;
}

class DistTest : public GameTest {
protected:
    void InstallDist() {
        // The door directory is the files; dist/bbs/ holds the BBS recipes.
        for (const auto& entry : std::filesystem::directory_iterator(kDist)) {
            if (entry.is_regular_file()) std::filesystem::copy_file(entry.path(), dir / entry.path().filename());
        }
    }
};

// Shown as plain pages (no cursor moves, so the line ends stay), every line
// within 79 columns, the last page short enough for its own prompt.
TEST_F(DistTest, InstructionTextsFitTheScreenPageByPage) {
    const std::regex colour("\x1b\\[[0-9;]*m");
    for (const char* name : {"KESTRL.ANS", "KESTRL.ASC"}) {
        SCOPED_TRACE(name);
        const std::string text = DistFile(name);
        const std::vector<std::string> lines = CrLfLines(text);
        EXPECT_GT(lines.size(), 21u);
        EXPECT_LE(lines.size(), 41u);
        for (const std::string& line : lines) {
            const std::string visible = std::regex_replace(line, colour, "");
            EXPECT_LE(visible.size(), 79u) << line;
            EXPECT_EQ(visible.find('\x1b'), std::string::npos) << "not a colour sequence: " << line;
            for (char c : visible) {
                const auto byte = static_cast<unsigned char>(c);
                EXPECT_TRUE(byte >= 32 && byte != 127) << "control byte " << int(byte) << " in " << line;
                if (std::string(name) == "KESTRL.ASC") {
                    EXPECT_LT(byte, 128) << "not plain ASCII: " << line;
                }
            }
        }
        EXPECT_EQ(text.find('\n'), text.find("\r\n") + 1);
    }
    // The ANSI text carries CP437 box art.
    EXPECT_NE(DistFile("KESTRL.ANS").find("\xc9\xcd\xcd"), std::string::npos);
}

TEST_F(DistTest, TheSampleConfigurationCarriesTheGameItems) {
    InstallDist();
    SetCommandLine({"KESTRL.CFG", "LOCAL"});
    RunUntilEnd([] { StartSession(HandleCarrierLoss); });
    ReadGameConfiguration();
    EXPECT_EQ(Game().GamesPerDay, 3);
    EXPECT_EQ(Game().BulletinPath, "KESTRLB");
    const std::vector<std::string> lines = CrLfLines(DistFile("KESTRL.CFG"));
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0].substr(lines[0].size() - 8), "DOOR.SYS");
}

// A first local game in a fresh door directory: no "file deleted" message,
// the instructions on two pages, a hole, the log restarted for today.
TEST_F(DistTest, AFirstLocalStartPlaysFromTheInstalledDirectory) {
    InstallDist();
    SetCommandLine({"KESTRL.CFG", "LOCAL"});
    fake.keyboard.TypeText(
        "\r"
        "y"
        "\r"
        "\r"
        "4I6"
        "Q\r"
        "\r");
    ForceRolls({1, 1});
    EXPECT_EQ(RunUntilEnd([] { RunKestrelGolf(); }), 0);
    EXPECT_EQ(RollsLeft(), 0u);
    EXPECT_EQ(ReadFile("KESTRL.USR"), "\"12-21-1993\",\"SysOp\",0\r\n\"12-21-1993\",\"SysOp\",1\r\n");
    EXPECT_EQ(ReadFile("KESTRL.SCR"), "\"00-00-0000\"\r\n\"SysOp\"\r\n\" 99\"\r\n");  // a place kept, no round
    EXPECT_FALSE(std::filesystem::exists(dir / "PORTCO.ERR"));
}

}  // namespace
}  // namespace kestrel::testing
