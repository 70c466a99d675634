// SPDX-License-Identifier: GPL-2.0-or-later
// What every writer shares: a file written back whole replaces the old one
// in one step (a reader that has the old file open keeps reading all of the
// old file, and no temporary file is left), and a PCBoard session that cannot
// be written changes none of its files.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "core/session_state.h"
#include "dropfiles/drop_file_fixture.h"
#include "dropfiles/drop_files.h"

namespace kestrel::testing {
namespace {

long Inode(const std::filesystem::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_ino) : -1;
}

void Put(const std::filesystem::path& path, const std::string& contents) {
    std::ofstream(path, std::ios::binary) << contents;
}

// A session fit for the PCBoard writers: records of their sizes, the caller
// in record 1 of the user file.
void PcboardRecords(const std::filesystem::path& dir, int kind) {
    CallerRecord& s = Session().Caller;
    s.PcboardSysRecord = std::string(128, ' ');
    s.UsersFileRecord = std::string(400, ' ');
    s.UserRecordNumber = 1;
    s.UsersFilePath = "USERS";
    Put(dir / "USERS", std::string(800, 'u'));
    if (kind == 2) {
        s.UsersSysRecord = std::string(258, '\0');
        Put(dir / "PCBOARD.SYS", std::string(128, 'p'));
    }
}

struct Writer {
    const char* file;
    std::function<void(const std::filesystem::path& dir)> prepare;
    std::function<void()> write;
};

void PrintTo(const Writer& writer, std::ostream* out) { *out << writer.file; }

class WriteBackTest : public DropFileTest, public ::testing::WithParamInterface<Writer> {};

TEST_P(WriteBackTest, InOneStep) {
    const Writer& writer = GetParam();
    const std::string old = "the old file, to be read to its end\r\n" + std::string(5000, 'o');
    UseDropFile(writer.file, old);
    if (writer.prepare) writer.prepare(dir);
    const long oldInode = Inode(dir / writer.file);
    std::ifstream stillOpen(dir / writer.file, std::ios::binary);
    ASSERT_TRUE(stillOpen);

    ASSERT_EQ(RunUntilEnd(writer.write), -1) << ErrorLog();
    EXPECT_NE(Inode(dir / writer.file), oldInode) << "written over in place";
    std::stringstream seen;
    seen << stillOpen.rdbuf();
    EXPECT_EQ(seen.str(), old) << "a reader of the old file saw it change";
    EXPECT_NE(ReadFile(writer.file), old);
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        EXPECT_EQ(entry.path().filename().string().find(".kestrel-"), std::string::npos) << "temporary file left";
    }
}

INSTANTIATE_TEST_SUITE_P(EveryWholeFile, WriteBackTest,
                         ::testing::Values(Writer{"DOOR.SYS", nullptr, [] { WriteDoorSys(Session().Caller); }},
                                           Writer{"USERINFO.DAT", nullptr, [] { WriteUserinfoDat(Session().Caller); }},
                                           Writer{"CALLINFO.BBS", nullptr, [] { WriteCallinfoBbs(Session().Caller); }},
                                           Writer{"SFDOORS.DAT", nullptr, [] { WriteSfdoorsDat(Session().Caller); }},
                                           Writer{"TRIBBS.SYS", nullptr, [] { WriteTribbsSys(Session().Caller); }},
                                           Writer{"DORINFO1.DEF", nullptr, [] { WriteDorinfoDef(Session().Caller); }},
                                           Writer{"PCBOARD.SYS", [](const auto& d) { PcboardRecords(d, 1); },
                                                  [] { WritePcboardSys(Session().Caller); }},
                                           Writer{"USERS.SYS", [](const auto& d) { PcboardRecords(d, 2); },
                                                  [] { WriteUsersSys(Session().Caller); }}),
                         [](const ::testing::TestParamInfo<Writer>& param) {
                             std::string name = param.param.file;
                             name.erase(name.find('.'), 1);
                             return name;
                         });

// A USERS.SYS session whose security level or screen length does not fit
// the user file's byte stops before the first of its three files is written.
TEST_F(DropFileTest, UsersSysValuesThatDoNotFitTheirByteChangeNoFile) {
    struct Case {
        int32_t securityLevel;
        int16_t screenLength;
    };
    for (const Case c : {Case{300, 24}, Case{-2, 24}, Case{110, 256}, Case{110, -1}}) {
        SCOPED_TRACE(std::to_string(c.securityLevel) + " / " + std::to_string(c.screenLength));
        ResetSession();
        std::filesystem::remove(dir / "PORTCO.ERR");
        const std::string pcboardSys(128, 'p'), users(800, 'u'), usersSys(258, 's');
        UseDropFile("USERS.SYS", usersSys);
        WriteFile("PCBOARD.SYS", pcboardSys);
        WriteFile("USERS", users);
        CallerRecord& s = Session().Caller;
        s.PcboardSysRecord = std::string(128, ' ');
        s.UsersFileRecord = std::string(400, ' ');
        s.UsersSysRecord = std::string(258, '\0');
        s.UserRecordNumber = 2;
        s.UsersFilePath = "USERS";
        s.SecurityLevel = c.securityLevel;
        s.ScreenLength = c.screenLength;
        EXPECT_EQ(RunUntilEnd([] { WriteUsersSys(Session().Caller); }), 1);
        ExpectFatal(6, 0);
        EXPECT_EQ(ReadFile("PCBOARD.SYS"), pcboardSys);
        EXPECT_EQ(ReadFile("USERS"), users);
        EXPECT_EQ(ReadFile("USERS.SYS"), usersSys);
    }
}

// USERINFO.DAT: a number that does not fit is an overflow at its own stage,
// found before anything is written.
TEST_F(DropFileTest, UserinfoNumberThatDoesNotFitIsAnOverflowAtStage75) {
    const std::vector<std::string> lines = {"MARY ANN", "9600",   "kept3",  "Y",      "Y",       "10:30", "kept7",
                                            "45",       "kept9",  "10",     "11",     "kept12",  "13",    "kept14",
                                            "MA",       "kept16", "100000", "200000", "12/01/93"};
    for (const auto& [line, value] : std::vector<std::pair<int, std::string>>{
             {8, "32768"}, {10, "-32769"}, {11, "99999"}, {13, "40000"}, {17, "2147483648"}, {18, "-3000000000"}}) {
        SCOPED_TRACE(value);
        ResetSession();
        std::filesystem::remove(dir / "PORTCO.ERR");
        auto damaged = lines;
        damaged[static_cast<size_t>(line - 1)] = value;
        UseDropFile("USERINFO.DAT", CrLfText(damaged));
        EXPECT_EQ(RunUntilEnd([] { ReadUserinfoDat(Session().Caller); }), 1);
        ExpectFatal(6, 75);
        EXPECT_EQ(ReadFile("USERINFO.DAT"), CrLfText(damaged));
    }
}

}  // namespace
}  // namespace kestrel::testing
