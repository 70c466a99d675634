// SPDX-License-Identifier: GPL-2.0-or-later
// The line-based drop files side by side, a table over the formats: a
// damaged or missing file ends the session with the error at the format's
// stage and stays as the BBS wrote it; a write-back changes only the lines
// of the session's times.
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "core/session_state.h"
#include "dropfiles/drop_file_fixture.h"
#include "dropfiles/drop_files.h"
#include "dropfiles/line_change.h"
#include "dropfiles/sample_lines.h"
#include "support/case_names.h"

namespace kestrel::testing {
namespace {

struct LineFormat {
    const char* name;
    const char* file;
    void (*read)(CallerRecord&);
    std::vector<std::string> (*sample)();
    int stage;
};

const LineFormat kCallinfo{"Callinfo", "CALLINFO.BBS", ReadCallinfoBbs, CallinfoLines, 20};
const LineFormat kChain{"Chain", "CHAIN.TXT", ReadChainTxt, ChainLines, 130};
const LineFormat kDorinfo{"Dorinfo", "DORINFO1.DEF", ReadDorinfoDef, DorinfoLines, 40};
const LineFormat kSfdoors{"Sfdoors", "SFDOORS.DAT", ReadSfdoorsDat, SfdoorsLines, 120};
const LineFormat kTribbs{"Tribbs", "TRIBBS.SYS", ReadTribbsSys, TribbsLines, 73};
const LineFormat kDoor32{"Door32", "DOOR32.SYS",
                         [](CallerRecord& caller) { ReadDoor32Sys(caller, Session().UseFossil); }, Door32TelnetLines,
                         32};
const LineFormat kDoorSys{"DoorSys", "DOOR.SYS", ReadDoorSys, nullptr, 30};

struct BadFileCase {
    const LineFormat* format;
    std::map<int, std::string> changes;  // none: there is no file at the path
    int code;
    const char* logged = nullptr;  // what the log says besides the error line
    const char* path = nullptr;    // the session's path when not the file's name
};

void PrintTo(const BadFileCase& c, std::ostream* out) {
    *out << c.format->name;
    if (c.changes.empty()) *out << " missing";
    for (const auto& [line, text] : c.changes) *out << " line " << line << " is " << Spelled(text);
}

class BadLineFile : public DropFileTest, public ::testing::WithParamInterface<BadFileCase> {};

TEST_P(BadLineFile, EndsAtItsStage) {
    const BadFileCase& c = GetParam();
    const LineFormat& format = *c.format;
    ResetSession();
    std::string text;
    if (c.changes.empty()) {
        Session().Caller.DropFilePath = c.path ? c.path : format.file;
    } else {
        text = CrLfText(With(format.sample(), c.changes));
        UseDropFile(format.file, text);
    }
    EXPECT_EQ(RunUntilEnd([&] { format.read(Session().Caller); }), 1);
    ExpectFatal(c.code, format.stage);
    if (c.logged) {
        EXPECT_NE(ErrorLog().find(c.logged), std::string::npos) << ErrorLog();
    }
    EXPECT_EQ(ReadFile(format.file), text);
    if (c.changes.empty()) {
        EXPECT_FALSE(std::filesystem::exists(dir / Session().Caller.DropFilePath));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, BadLineFile,
    ::testing::Values(
        BadFileCase{&kCallinfo, {}, 53}, BadFileCase{&kCallinfo, {{4, "99999999999"}}, 6},  // security
        BadFileCase{&kCallinfo, {{5, "40000"}}, 6},                                         // minutes left
        BadFileCase{&kCallinfo, {{16, "3000000000"}}, 6},  // a number kept for the write-back
        BadFileCase{&kChain,
                    {{16, "99999999"}},
                    6,
                    "Kestrel Golf: reading CHAIN.TXT line 16 failed: the seconds left give 1666666 minutes, "
                    "not within -32768 to 32767\r\n"},
        BadFileCase{&kChain,
                    {{16, "3000000000"}},
                    6,
                    "Kestrel Golf: reading CHAIN.TXT line 16 failed: the number \"3000000000\" is not within "
                    "-2147483648 to 2147483647\r\n"},
        BadFileCase{&kChain,
                    {{10, "32768"}},
                    6,
                    "Kestrel Golf: reading CHAIN.TXT line 10 failed: the number \"32768\" is not within "
                    "-32768 to 32767\r\n"},
        BadFileCase{&kDorinfo, {{11, "3000000000"}}, 6}, BadFileCase{&kDorinfo, {{12, "32768"}}, 6},
        BadFileCase{&kDorinfo, {}, 53, nullptr, "DORINFO5.DEF"}, BadFileCase{&kSfdoors, {{1, "40000"}}, 6},
        BadFileCase{&kSfdoors, {{11, "3000000000"}}, 6}, BadFileCase{&kSfdoors, {{14, "99999"}}, 6},
        BadFileCase{&kSfdoors, {{15, "-3000000000"}}, 6},
        BadFileCase{&kSfdoors, {}, 53, nullptr, "MISSING/SFDOORS.DAT"}, BadFileCase{&kTribbs, {{1, "99999"}}, 6},
        BadFileCase{&kTribbs, {{4, "99999999999"}}, 6}, BadFileCase{&kTribbs, {{7, "-40000"}}, 6},
        BadFileCase{&kTribbs, {{12, "70000"}}, 6},
        BadFileCase{&kDoor32, {{1, "3"}}, 5, "line 1 failed: the comm type"},  // out of range
        BadFileCase{&kDoor32, {{1, "-1"}}, 5, "line 1 failed: the comm type"},
        BadFileCase{&kDoor32, {{1, ""}}, 5, "line 1 failed: the comm type"},  // no comm type at all
        BadFileCase{&kDoor32, {{2, "99999999999"}}, 6}, BadFileCase{&kDoor32, {{9, "40000"}}, 6},
        BadFileCase{&kDoorSys, {}, 53}),
    CaseNames());

struct WriteBackCase {
    const LineFormat* format;
    void (*write)(const CallerRecord&);
    std::map<int, std::string> changed;  // the lines of the times, as written back
    void (*beforeRead)() = nullptr;
};

void PrintTo(const WriteBackCase& c, std::ostream* out) { *out << c.format->name; }

void AnsiUnknown() {
    Session().Caller.AnsiDetected = 0;
    Session().Caller.AnsiGraphics = 0;
}

class LineWriteBack : public DropFileTest, public ::testing::WithParamInterface<WriteBackCase> {};

TEST_P(LineWriteBack, ChangesOnlyTheTimes) {
    const WriteBackCase& c = GetParam();
    const LineFormat& format = *c.format;
    UseDropFile(format.file, CrLfText(format.sample()));
    if (c.beforeRead) c.beforeRead();
    format.read(Session().Caller);
    Session().Caller.MinutesRemaining = 40;
    Session().Caller.MinutesOnline = 8;
    c.write(Session().Caller);
    EXPECT_EQ(ReadFile(format.file), CrLfText(With(format.sample(), c.changed)));
}

INSTANTIATE_TEST_SUITE_P(Formats, LineWriteBack,
                         ::testing::Values(WriteBackCase{&kCallinfo, WriteCallinfoBbs, {{5, "40"}, {9, "8"}}},
                                           WriteBackCase{&kSfdoors, WriteSfdoorsDat, {{7, "40"}}, AnsiUnknown},
                                           WriteBackCase{&kTribbs, WriteTribbsSys, {{7, "40"}}}),
                         CaseNames());

}  // namespace
}  // namespace kestrel::testing
