// SPDX-License-Identifier: GPL-2.0-or-later
// The real binary asked for its usage or version: the text goes to standard
// output, the exit status is 0, and nothing of a session happens (no error
// screen, no error log, nothing on standard error).
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/run_program.h"

namespace kestrel::testing {
namespace {

// Runs the door in dir with the arguments, standard input empty, and reads
// both outputs until it ends.
ProgramRun RunDoor(const std::filesystem::path& dir, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {KESTREL_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProgram(argv, dir, 10000);
}

struct AskCase {
    const char* word;
    const char* begins;  // what standard output begins with
};

void PrintTo(const AskCase& c, std::ostream* out) { *out << c.word; }

// Each run in a directory of its own, removed afterwards.
template <typename Case>
class InOwnDirectory : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/kestrel-ask-XXXXXX";
        dir = mkdtemp(pattern);
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    std::filesystem::path dir;
};

class AskingTheDoor : public InOwnDirectory<AskCase> {};

TEST_P(AskingTheDoor, AnswersAndStartsNothing) {
    const ProgramRun outcome = RunDoor(dir, {GetParam().word});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out.rfind(GetParam().begins, 0), 0u) << outcome.out;
    EXPECT_EQ(outcome.out.find('\x1b'), std::string::npos) << "no screen was drawn";
    EXPECT_EQ(outcome.err, "");
    EXPECT_TRUE(std::filesystem::is_empty(dir)) << "nothing was written, not even PORTCO.ERR";
}

INSTANTIATE_TEST_SUITE_P(Words, AskingTheDoor,
                         ::testing::Values(AskCase{"--help", "Usage: kestrel-golf CONFIG"},
                                           AskCase{"-h", "Usage: kestrel-golf CONFIG"},
                                           AskCase{"--version", "kestrel-golf 1."}, AskCase{"-V", "kestrel-golf 1."}),
                         [](const ::testing::TestParamInfo<AskCase>& ask) {
                             std::string name;
                             for (const char* c = ask.param.word; *c; ++c) {
                                 if (*c != '-') name += *c;
                             }
                             return name;
                         });

// An argument the door does not know is answered with the reason and one
// line naming --help on standard error (the reason stays on a 25-row
// screen), and exit status 2, before anything of a session starts: it is
// neither taken for a configuration path nor passed over.
struct RefusedCase {
    const char* name;
    std::vector<std::string> arguments;
    const char* reason;
};

void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.name; }

class RefusedCommandLine : public InOwnDirectory<RefusedCase> {};

TEST_P(RefusedCommandLine, ReasonAndStatus2) {
    const ProgramRun outcome = RunDoor(dir, GetParam().arguments);
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err,
              std::string("kestrel-golf: ") + GetParam().reason + "\nTry \"kestrel-golf --help\" for the usage.\n");
    EXPECT_TRUE(std::filesystem::is_empty(dir)) << "nothing was written, not even PORTCO.ERR";
}

INSTANTIATE_TEST_SUITE_P(
    Args, RefusedCommandLine,
    ::testing::Values(RefusedCase{"UnknownOption", {"--foo"}, "\"--foo\" is no option of the door"},
                      RefusedCase{"HelpBesideOtherWords", {"--help", "extra"}, "\"--help\" takes no arguments"},
                      RefusedCase{"MisspeltSwitch",
                                  {"KESTRL.CFG", "LOCL"},
                                  "\"LOCL\" is no switch, and the configuration file is \"KESTRL.CFG\""}),
    [](const ::testing::TestParamInfo<RefusedCase>& c) { return std::string(c.param.name); });

// A BBS passes a path with blanks as one argument: the door opens that
// configuration file and names the drop file as the sysop wrote it, with
// the configuration file it came from.
TEST_F(AskingTheDoor, APathWithBlanksIsOnePath) {
    std::filesystem::create_directories(dir / "my doors");
    const std::string dropFile = (dir / "node 1" / "Door.Txt").string();
    const std::string config = (dir / "my doors" / "KESTRL.CFG").string();
    { std::ofstream(config) << dropFile << "\r\nBlank BBS\r\nSam\r\nMarlowe\r\n"; }
    const ProgramRun outcome = RunDoor(dir, {config});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_NE(outcome.err.find("Kestrel Golf: the drop file " + dropFile + " (line 1 of " + config +
                               ") is of no kind the door reads"),
              std::string::npos)
        << outcome.err;
}

}  // namespace
}  // namespace kestrel::testing
