// SPDX-License-Identifier: GPL-2.0-or-later
#include "session/supervision/sysop_shell.h"

#include "session/supervision/supervision_fixture.h"

namespace kestrel::testing {
namespace {

TEST_F(SupervisionTest, ShellSavesAndRestoresTheScreen) {
    PaintSampleScreen();
    ScreenImage before{};
    before = SaveScreen();
    SessionState& s = Session();
    s.InputText = "5I";
    s.CursorRow = 11;
    s.CursorColumn = 65;
    s.Caller.MinutesDeducted = 0;
    fake.keyboard.Type("\r");  // for the Press-ENTER prompt
    fake.line.Take();

    bool blankDuringShell = false;
    fake.shell.during = [&] {
        blankDuringShell = fake.console.Model().AreaBottom() == 25 && ScreenRow(1) == std::string(80, ' ') &&
                           ScreenRow(25) == std::string(80, ' ');
        fake.clock.Advance(10 * 60 * 1000);
    };
    HandleSysopKey(kF5);

    EXPECT_EQ(fake.shell.runs, 1);
    EXPECT_TRUE(blankDuringShell);
    const std::string sent = fake.line.Take();
    EXPECT_TRUE(Contains(sent, "\x1b[1;31;40mSysop has exited to DOS ..."));
    EXPECT_TRUE(Contains(sent, "\x1b[1;36;40mI'm back. Thanks for waiting!"));
    EXPECT_LT(sent.find("Sysop has exited"), sent.find("I'm back"));
    EXPECT_EQ(s.LastKeyTime, SecondsSinceMidnight());
    EXPECT_EQ(s.Caller.MinutesDeducted, 0);  // shell time still counts against the caller
    ExpectSameRows(fake.console.Model(), before, "local");
    EXPECT_EQ(s.InputText, "5I");
    EXPECT_EQ(s.CursorRow, 11);
    EXPECT_EQ(s.CursorColumn, 65);
    EXPECT_EQ(fake.console.Model().Row(), 11);
    EXPECT_EQ(fake.console.Model().Column(), 65);
    EXPECT_EQ(fake.console.Model().AreaBottom(), 23);
    EXPECT_TRUE(Contains(ScreenRow(25), "HOME=Help"));
    EXPECT_TRUE(sent.ends_with(Pos(11, 65) + "\x1b[1;37;40m" + kResetSeq));
}

}  // namespace
}  // namespace kestrel::testing
