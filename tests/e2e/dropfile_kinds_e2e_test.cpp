// SPDX-License-Identifier: GPL-2.0-or-later
// The real binary started from each of the eleven drop-file kinds, with a remote
// caller on COM1 (a pseudo-terminal): the caller answers the ANSI query,
// passes the title and the instructions question, quits at the first club
// prompt and leaves the credits; the drop file written back is then compared
// byte for byte with what the BBS must find.
//
// The session takes a couple of real seconds (the ANSI query waits two), so
// the minute may turn while it runs: a write-back is accepted when it matches
// the file expected for some minute between the start and the end of the
// test, with the door started at or after the test's start.
#include <ctime>
#include <functional>
#include <map>

#include <gtest/gtest.h>

#include "dropfiles/drop_file_fixture.h"
#include "dropfiles/drop_file_kinds.h"
#include "support/pty_harness.h"

namespace kestrel::testing {
namespace {

// Builds, for each drop-file kind, the files a BBS leaves before the door runs and the files it
// must find afterwards, then plays one short session per kind. The line and record builders take
// the minute of the call, and a Kind pairs two functions over them: files makes the input, written
// makes the expected result for one Times. The parameterized test writes the input, drives the
// door through the pseudo-terminal, reads the files back and looks for a Times whose expected
// files all match. A second test compares the list of kinds with the door's own table, so the two
// have to be extended together.
constexpr int kTimeoutMs = 10000;

// Minutes since local midnight, from 0 to 1439, with the seconds dropped: 14:05:59 gives 14 * 60 +
// 5 = 845. Two readings can therefore differ by one although only a second lies between them.
int MinuteOfDayNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local.tm_hour * 60 + local.tm_min;
}

// Accepts minutes past the end of the day, because PossibleTimes adds elapsed minutes to the start
// without reducing the sum: 1441 gives 24 % 24 and 1, so "00:01". The text is five characters wide
// for such values, which the fixed-width fields of the binary records rely on.
std::string HoursMinutesText(int minuteOfDay) {
    char text[8];
    std::snprintf(text, sizeof text, "%02d:%02d", minuteOfDay / 60 % 24, minuteOfDay % 60);
    return text;
}

// The clock values one write-back may have seen.
struct Times {
    int callMinute = 0;     // the time of call the drop file gives (the test's start)
    int minutesInDoor = 0;  // since the door started
    int minutesOnline = 0;  // since the call began
    std::string now;        // the time of the write-back, hh:mm
};

// Every combination the real clock allows between the start and the end.
std::vector<Times> PossibleTimes(int startMinute, int endMinute) {
    std::vector<Times> all;
    // Adding a day before the remainder keeps the span right across midnight: a start at 1439 and
    // an end at 1 give (1 - 1439 + 1440) % 1440 = 2.
    const int span = (endMinute - startMinute + 1440) % 1440;
    for (int written = 0; written <= span; ++written) {
        // Both counters are minutes after the test's start, and the door cannot start later than
        // it writes. A span of 1 gives three entries, with minutes in the door and online of 0 and
        // 0, 1 and 1, and 0 and 1; the last is a minute that turned before the door started.
        for (int started = 0; started <= written; ++started) {
            all.push_back({startMinute, written - started, written, HoursMinutesText(startMinute + written)});
        }
    }
    return all;
}

using Files = std::map<std::string, std::string>;

// The line builders carry this same number as literal text, "60", so changing it here alone would
// make the expected files disagree with the input.
constexpr int kMinutesLeft = 60;

// Line numbers count from 1, as in descriptions of the drop files, so {7, "59"} replaces lines[6].
// The list is taken by value and the caller's copy stays as it was. A number below 1 or past the
// last line would index outside the vector, since nothing checks it.
std::vector<std::string> WithLines(std::vector<std::string> lines, const std::map<int, std::string>& changes) {
    for (const auto& [n, text] : changes) lines[static_cast<size_t>(n - 1)] = text;
    return lines;
}

// Counts from the door's start and not from the call's: with one minute in the door the result is
// "59", even if the call has lasted two.
std::string Remaining(const Times& t) { return std::to_string(kMinutesLeft - t.minutesInDoor); }

// ------------------------------------------------------------ line formats

std::vector<std::string> DoorSysLines(int callMinute) {
    // clang-format off
    return {"COM1:",       "2400",        "8",           "1",           "2400",        "Y",          "N",
            "N",           "N",           "JOHN PUBLIC", "SPRINGFIELD", "217-555-0100", "217-555-0101", "SECRET",
            "110",         "42",          "01/15/93",    "3600",        "60",          "GR",         "24",
            "N",           "1,2,3",       "1",           "12/31/99",    "17",          "Z",          "5",
            "9",           "100",         "1000",        "01/01/70",    "C:\\PCB\\MAIN", "C:\\PCB\\GEN", "SAM MARLOWE",
            "JP",          "02:00",       "Y",           "Y",           "Y",           "7",          "0",
            "12/20/93",    HoursMinutesText(callMinute), "11:00", "99", "3", "512", "2048",
            "A fine user", "4",           "12"};
    // clang-format on
}

// DOOR.SYS as the door writes it: the date in its converted form and the
// minutes that remain.
std::vector<std::string> DoorSysWritten(const Times& t) {
    return WithLines(DoorSysLines(t.callMinute), {{17, "01-15-93"}, {19, Remaining(t)}});
}

std::vector<std::string> UserinfoLines(int callMinute) {
    return {"JOHN PUBLIC", "2400", "Kestrel BBS", "ANSI", "Y",    HoursMinutesText(callMinute) + " 12-21-93",
            "SAM",         "60",   "3",           "10",   "11",   "N",
            "13",          "X",    "JP",          "16",   "2048", "512",
            "12/19/93"};
}

std::vector<std::string> CallinfoLines(int callMinute) {
    return {"JOHN DOE",
            "0",
            "SPRINGFIELD, IL",
            "30",
            "60",
            "COLOR",
            "SECRET",
            "12",
            "3",
            "13:00",
            HoursMinutesText(callMinute) + " 12-21-93",
            "1,2,3",
            "0",
            "1024",
            "100",
            "2048",
            "217-555-1212",
            "12/20/93 08:15",
            "OFF",
            "Z",
            "12/19/93",
            "57",
            "24",
            "N",
            "3",
            "9",
            "8N1",
            "REMOTE",
            "COM1",
            "01/01/70",
            "19200",
            "V.32",
            "MNP",
            "x",
            "2",
            "y"};
}

std::vector<std::string> SfdoorsLines() {
    return {"12",
            "JOHN DOE",
            "SECRET",
            "JOHN",
            "2400",
            "1",
            "60",
            "1024",
            "C:\\BBS\\GFILES",
            "TRUE",
            "30",
            "3",
            "9",
            "0",
            "47100",
            "60",
            "FALSE",
            "FALSE",
            "FALSE",
            "0",
            "TRUE",
            "FALSE",
            "0",
            "2",
            "0",
            "1",
            "1024",
            "100",
            "512",
            "2048",
            "217-555-1212",
            "SPRINGFIELD, IL",
            "EXTRA"};
}

std::vector<std::string> TribbsLines() {
    return {"12",       "JOHN DOE", "SECRET", "30",   "N",     "Y", "60", "217-555-1212", "SPRINGFIELD, IL",
            "01/01/70", "2",        "1",      "2400", "19200", "N", "Y",  "Kestrel BBS",  "SYSOPNAME"};
}

std::vector<std::string> DorinfoLines() {
    return {"KESTREL BBS", "JANE", "SYSOP", "COM1", "2400 BAUD,N,8,1", "0", "JOHN", "DOE", "SPRINGFIELD, IL",
            "1",           "30",   "60",    "MNP"};
}

std::vector<std::string> ChainLines() {
    return {"12",
            "JD",
            "JOHN DOE",
            "NONE",
            "33",
            "M",
            "30",
            "12/20/93",
            "80",
            "24",
            "30",
            "0",
            "0",
            "1",
            "1",
            "3600.000",
            "C:\\WWIV\\GFILES\\",
            "C:\\WWIV\\DATA\\",
            "KESTREL.LOG",
            "2400",
            "1",
            "KESTREL BBS",
            "SYSOP",
            "47100",
            "0",
            "100",
            "3",
            "2048",
            "9"};
}

std::vector<std::string> Door32Lines() {
    return {"1", "5", "38400", "Kestrel BBS 1.0", "12", "JOHN DOE", "JD", "30", "60", "1", "3"};
}

// ----------------------------------------------------------------- PCBoard

std::string PcboardSys(int callMinute, int minutesOnline = 5, int minutesLeft = kMinutesLeft) {
    // A 128-byte record of blanks with pieces laid over it at byte offsets. The call minute
    // appears twice, as a number at 52 and as text at 56, and both come from the one argument. The
    // defaults describe the file as the BBS leaves it. Offsets 70 to 79 and 117 to 124 have no
    // piece and stay blank, so a door that clears them fails the comparison.
    return Record(128, ' ',
                  {
                      {0, "-1"},
                      {2, " 0"},
                      {4, " 0"},
                      {6, "-1"},
                      {8, " "},
                      {9, "-1"},
                      {11, "Y"},
                      {12, "A"},
                      {13, "19200"},
                      {18, "2400 "},
                      {23, Le16(2)},
                      {25, Padded("JOHN", 15)},
                      {40, Padded("SECRET", 12)},
                      {52, Le16(callMinute)},
                      {54, Le16(minutesOnline)},
                      {56, HoursMinutesText(callMinute)},
                      {61, Bytes({0, 1})},
                      {63, Le16(-7)},
                      {65, "3"},
                      {66, Bytes({0, 9, 255, 128})},
                      {80, "ABCD"},
                      {84, Padded("JOHN DOE", 25)},
                      {109, Le16(minutesLeft)},
                      {111, Bytes({1})},
                      {112, Bytes({0, 255, 7, 128, 1})},
                      {125, "1"},
                      {126, Bytes({0x1a, 0})},
                  });
}

std::string PcboardSysWritten(const Times& t) {
    // The minutes online start at 5 in the input and are expected to be counted afresh, so offset
    // 54 changes from 5 to 0 even when no minute turns during the test.
    return PcboardSys(t.callMinute, t.minutesOnline, kMinutesLeft - t.minutesInDoor);
}

// The caller's user record agrees with USERS.SYS, so that a USERS.SYS
// session puts back exactly what is there.
std::string UserRecord() {
    // Each text field here is one byte narrower than its counterpart in UsersSys, which adds a
    // closing NUL: the name takes 25 bytes here and 26 there. A value changed in one of the two
    // has to be changed in the other, or the USERS file would no longer be expected back
    // unaltered.
    return Record(400, ' ',
                  {
                      {0, Padded("JANE ROE", 25)},
                      {25, Padded("AUSTIN, TX", 24)},
                      {49, Padded("PW", 12)},
                      {61, Padded("512-555-0101", 13)},
                      {74, Padded("512-555-0102", 13)},
                      {87, "931220"},
                      {93, "08:15"},
                      {98, "Y"},
                      {99, "Z"},
                      {100, Bytes({0})},
                      {101, "931219"},
                      {107, Bytes({110})},
                      {108, Le16(300)},
                      {110, Bytes({23})},
                      {111, Le16(4000)},
                      {113, Le16(12)},
                      {123, Padded("A comment", 30)},
                      {153, Bytes({0, 0, 0, 0, 0xff, 0xfe})},
                      {185, "941231"},
                      {191, Bytes({0xff, 0, 0x80, 0x7f})},
                  });
}

// Fills one record's length with a pattern that depends on the seed: seed 1 starts 1, 8, 15. As 7
// and 256 share no factor, 256 bytes in a row take every byte value, so damage to a neighbour is
// unlikely to go unseen.
std::string NeighbourRecord(int seed) {
    std::string record(400, '\0');
    for (size_t i = 0; i < record.size(); ++i)
        record[i] = static_cast<char>((i * 7 + static_cast<size_t>(seed)) & 0xff);
    return record;
}

// The caller is the second record, at bytes 400 to 799. A write at the wrong offset or of the
// wrong length alters a neighbour or the file's size, and the whole-file comparison shows it.
std::string UsersFile() { return NeighbourRecord(1) + UserRecord() + NeighbourRecord(3); }

std::string PcboardDat(const std::string& usersPath) {
    std::vector<std::string> lines;
    for (int n = 1; n <= 119; ++n) lines.push_back(n == 29 ? usersPath : "setting " + std::to_string(n));
    return CrLfText(lines);
}

// The time logged on is the one field that differs between input and expected file. It must be
// five characters, since with the blank after it the text fills offsets 134 to 139 and the next
// piece starts at 140.
std::string UsersSys(const std::string& loggedOn = "09:00") {
    // Fills up to the field's width with NUL bytes; resize would also cut a longer text without
    // notice, so the values have to fit.
    const auto nulPadded = [](std::string text, size_t width) {
        text.resize(width, '\0');
        return text;
    };
    // The day number at offset 222 is the same date as "941231" in UserRecord. Counting 1 January
    // 1900 as day 1, the 95 years to the end of 1994 have 95 * 365 + 23 leap days = 34698 days.
    return Record(258, '\0',
                  {
                      {0, Bytes({1, 0, 3, 0, 'P', 'C', 'B'})},
                      {39, Bytes({1})},
                      {40, nulPadded("JANE ROE", 26)},
                      {66, nulPadded("AUSTIN, TX", 25)},
                      {91, nulPadded("PW", 13)},
                      {104, nulPadded("512-555-0101", 14)},
                      {118, nulPadded("512-555-0102", 14)},
                      {134, loggedOn + " "},
                      {140, Bytes({1})},
                      {141, "Z"},
                      {145, Le16(110)},
                      {147, Le16(300)},
                      {149, Bytes({23})},
                      {150, Le16(4000)},
                      {152, Le16(12)},
                      {154, Bytes({1, 2, 3, 4})},
                      {158, nulPadded("A comment", 31)},
                      {220, Le16(30)},
                      {222, Le16(34698)},  // 31 December 1994 as the BBS counts days
                      {228, Bytes({0x10, 0x20, 0x30, 0x40})},
                      {250, Bytes({0xff, 0xff, 0xff, 0x7f})},
                  });
}

// --------------------------------------------------------------- the kinds

struct Kind {
    // Also becomes the last part of the test's name, so it must be unique and made of letters,
    // digits and underscores only, as GoogleTest demands.
    std::string name;
    std::string dropFile;            // configuration line 1, in the door's directory
    std::string configurationExtra;  // lines 5 and 6 (GTUSER.BBS only)
    // Called once per run with the harness's directory, which matters only to the kinds whose
    // files contain a path, and with the minute the test started.
    std::function<Files(const std::string& dir, int callMinute)> files;
    // The names in the returned map also decide which files are read back, so a file left out here
    // is not checked at all. The set of names must not depend on the Times, because the test takes
    // it from the first one.
    std::function<Files(const Times&)> written;  // what the BBS must find afterwards
    // Any negative value means that nothing is inherited.
    int inheritedCaller = -1;                    // the caller's line as this inherited descriptor instead of COM1
};

std::vector<Kind> Kinds() {
    return {
        {"PcboardSys", "PCBOARD.SYS", "",
         [](const std::string& dir, int minute) {
             return Files{{"PCBOARD.SYS", PcboardSys(minute)},
                          {"PCBOARD.DAT", PcboardDat(dir + "/USERS")},
                          {"USERS", UsersFile()}};
         },
         [](const Times& t) {
             // PCBOARD.DAT is not listed and so not compared. USERS is expected back byte for
             // byte, neighbours included.
             return Files{{"PCBOARD.SYS", PcboardSysWritten(t)}, {"USERS", UsersFile()}};
         }},
        {"UsersSys", "USERS.SYS", "",
         [](const std::string& dir, int minute) {
             return Files{{"PCBOARD.SYS", PcboardSys(minute)},
                          {"PCBOARD.DAT", PcboardDat(dir + "/USERS")},
                          {"USERS", UsersFile()},
                          {"USERS.SYS", UsersSys()}};
         },
         [](const Times& t) {
             // The logged-on time is the minute of the write-back, not that of the call: a call at
             // 14:05 written back at 14:06 needs "14:06" here, together with 1 minute online in
             // PCBOARD.SYS.
             return Files{{"PCBOARD.SYS", PcboardSysWritten(t)},
                          {"USERS", UsersFile()},
                          {"USERS.SYS", UsersSys(t.now)}};
         }},
        {"DoorSys", "DOOR.SYS", "",
         [](const std::string&, int minute) {
             return Files{{"DOOR.SYS", CrLfText(DoorSysLines(minute))}};
         },
         [](const Times& t) {
             return Files{{"DOOR.SYS", CrLfText(DoorSysWritten(t))}};
         }},
        {"CallinfoBbs", "CALLINFO.BBS", "",
         [](const std::string&, int minute) {
             return Files{{"CALLINFO.BBS", CrLfText(CallinfoLines(minute))}};
         },
         [](const Times& t) {
             return Files{
                 {"CALLINFO.BBS", CrLfText(WithLines(CallinfoLines(t.callMinute),
                                                     {{5, Remaining(t)}, {9, std::to_string(t.minutesOnline)}}))}};
         }},
        {"UserinfoDat", "USERINFO.DAT", "",
         [](const std::string&, int minute) {
             return Files{{"DOOR.SYS", CrLfText(DoorSysLines(minute))},
                          {"USERINFO.DAT", CrLfText(UserinfoLines(minute))}};
         },
         [](const Times& t) {
             // Only USERINFO.DAT goes back; the DOOR.SYS beside it is left alone.
             return Files{{"DOOR.SYS", CrLfText(DoorSysLines(t.callMinute))},
                          {"USERINFO.DAT", CrLfText(WithLines(UserinfoLines(t.callMinute), {{8, Remaining(t)}}))}};
         }},
        {"DorinfoDef", "DORINFO1.DEF", "",
         [](const std::string&, int) {
             return Files{{"DORINFO1.DEF", CrLfText(DorinfoLines())}};
         },
         [](const Times& t) {
             // Both numbers come back with a blank in front, so "30" turns into " 30" and the file
             // differs from the input in every run.
             return Files{
                 {"DORINFO1.DEF", CrLfText(WithLines(DorinfoLines(), {{11, " 30"}, {12, " " + Remaining(t)}}))}};
         }},
        {"SfdoorsDat", "SFDOORS.DAT", "",
         [](const std::string&, int) {
             return Files{{"SFDOORS.DAT", CrLfText(SfdoorsLines())}};
         },
         [](const Times& t) {
             return Files{{"SFDOORS.DAT", CrLfText(WithLines(SfdoorsLines(), {{7, Remaining(t)}}))}};
         }},
        {"ChainTxt", "CHAIN.TXT", "",
         [](const std::string&, int) {
             return Files{{"CHAIN.TXT", CrLfText(ChainLines())}};
         },
         [](const Times&) {
             return Files{{"CHAIN.TXT", CrLfText(ChainLines())}};
         }},  // never written back
        {"GtuserBbs", "GTUSER.BBS", "1\r\n1\r\n",
         [](const std::string&, int minute) {
             return Files{
                 {"GTUSER.BBS", "A JOHN DOE X 2400 ANSI 12-20-93 60 45 0 " + HoursMinutesText(minute) + "\r\n"}};
         },
         [](const Times& t) {
             // The same text as the input, with its 60 untouched: whatever time the session took,
             // the file must come back as it was.
             return Files{
                 {"GTUSER.BBS", "A JOHN DOE X 2400 ANSI 12-20-93 60 45 0 " + HoursMinutesText(t.callMinute) + "\r\n"}};
         }},
        {"TribbsSys", "TRIBBS.SYS", "",
         [](const std::string&, int) {
             return Files{{"TRIBBS.SYS", CrLfText(TribbsLines())}};
         },
         [](const Times& t) {
             return Files{{"TRIBBS.SYS", CrLfText(WithLines(TribbsLines(), {{7, Remaining(t)}}))}};
         }},
        // An open serial line handed over as descriptor 5; never written back.
        {"Door32Sys", "DOOR32.SYS", "",
         [](const std::string&, int) {
             return Files{{"DOOR32.SYS", CrLfText(Door32Lines())}};
         },
         [](const Times&) {
             return Files{{"DOOR32.SYS", CrLfText(Door32Lines())}};
         },
         5},
    };
}

// GoogleTest finds this by argument-dependent lookup and prints the name in failure messages
// instead of the bytes of the structure. It has to stay in Kind's namespace for that.
void PrintTo(const Kind& kind, std::ostream* out) { *out << kind.name; }

class DropFileKindOnPty : public ::testing::TestWithParam<Kind> {
protected:
    // GoogleTest constructs a new fixture for each parameter, so each kind gets its own harness
    // and no run depends on another's.
    PtyHarness door;
};

TEST_P(DropFileKindOnPty, QuitAndWriteBack) {
    const Kind& kind = GetParam();
    // Read before the files are written and the door starts, so that no clock value the door sees
    // can be earlier. Taken later, it could miss a minute that had already turned.
    const int startMinute = MinuteOfDayNow();
    const Files files = kind.files(door.WorkDir(), startMinute);
    for (const auto& [name, contents] : files) door.WriteFile(name, contents);
    WriteDoorSetup(door, kind.dropFile, kind.configurationExtra);
    // Leads the door's COM1 to the caller's end of the pseudo-terminal. It is set for every kind,
    // including the one that receives its line as a descriptor.
    door.SetEnv("KESTREL_COM1", door.CallerSlavePath());
    door.SetEnv("PCBDAT", "");
    // Has to come before Start, because a process inherits its descriptors when it is launched.
    if (kind.inheritedCaller >= 0) door.PassCallerSlaveAs(kind.inheritedCaller);
    door.Start({"KESTRL.CFG"});

    // Fatal on failure: without the club prompt the keys below would answer some other question,
    // and the comparison would only add misleading failures.
    ASSERT_TRUE(PlayToTheClubPrompt(door, kTimeoutMs));
    door.WriteCaller("Q\r");
    // The credits.
    ASSERT_TRUE(door.ReadCallerUntil("Press <ENTER>", kTimeoutMs)) << door.CallerOutput();
    door.WriteCaller("\r");
    ASSERT_TRUE(door.ReadCallerUntil("Thank you for using", kTimeoutMs)) << door.CallerOutput();
    // The files may be read only after the door has ended, since until then the write-back could
    // be missing or incomplete.
    ASSERT_EQ(door.WaitExit(kTimeoutMs), 0);
    // Taken after the exit, so it is the upper limit for the minute of the write-back.
    const int endMinute = MinuteOfDayNow();

    EXPECT_EQ(door.ReadFile("PORTCO.ERR"), "");
    Files actual;
    // There is a first entry even when no minute turned, as both loops run at least once with 0.
    // It supplies the file names here and the reference text for the failure report below.
    const Files first = kind.written(PossibleTimes(startMinute, endMinute).front());
    for (const auto& [name, contents] : first) actual[name] = door.ReadFile(name);
    bool matched = false;
    // Whole maps are compared, so one Times has to explain all files of the kind at once.
    // PCBOARD.SYS matching one minute and USERS.SYS another is not a match.
    for (const Times& t : PossibleTimes(startMinute, endMinute)) matched = matched || kind.written(t) == actual;
    if (!matched) {
        // Shows the differences line by line against the zero-minute expectation, so a line that
        // differs only by elapsed minutes may be listed beside the real fault. The ADD_FAILURE
        // after it fails the test even if the split lines happen to agree.
        for (const auto& [name, contents] : first) EXPECT_EQ(SplitCrLf(actual[name]), SplitCrLf(contents)) << name;
        ADD_FAILURE() << "the write-back matches no minute between the start and the end";
    }
}

// A kind added to the table gets its own run here, or this fails.
TEST(DropFileKinds, EveryKindOfTheTableHasARunOnThePty) {
    for (const DropFileKind& known : DropFileKinds()) {
        int runs = 0;
        // Goes through the door's own selection by file name, not through the names in the list. A
        // count of 0 means a kind without a run, 2 that two entries select the same kind.
        for (const Kind& kind : Kinds()) runs += SelectDropFileKind(kind.dropFile) == known.number ? 1 : 0;
        EXPECT_EQ(runs, 1) << known.name;
    }
}

INSTANTIATE_TEST_SUITE_P(TenKinds, DropFileKindOnPty, ::testing::ValuesIn(Kinds()),
                         [](const ::testing::TestParamInfo<Kind>& param) { return param.param.name; });

}  // namespace
}  // namespace kestrel::testing
