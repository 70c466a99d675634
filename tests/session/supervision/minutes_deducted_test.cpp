// SPDX-License-Identifier: GPL-2.0-or-later
#include "session/supervision/minutes_deducted.h"

#include "session/supervision/supervision_fixture.h"

namespace kestrel::testing {
namespace {

TEST_F(SupervisionTest, ArrowKeysChangeTimeAndLevel) {
    struct Case {
        int32_t key;
        int deducted;
        int level;
        std::string remainingShown;
    };
    for (const Case& c : {Case{kUp, -5, 100, " 65"}, Case{kDown, 5, 100, " 55"}, Case{kRight, 0, 101, " 60"},
                          Case{kLeft, 0, 99, " 60"}}) {
        Session().Caller.SecurityLevel = 100;
        Session().Caller.MinutesDeducted = 0;
        HandleSysopKey(c.key);
        EXPECT_EQ(Session().Caller.MinutesDeducted, c.deducted) << c.key;
        EXPECT_EQ(Session().Caller.SecurityLevel, c.level) << c.key;
        EXPECT_EQ(ScreenRow(25, 71, 73), c.remainingShown) << c.key;
        EXPECT_EQ(ScreenRow(25, 15, 25), "Sec(0)=" + std::to_string(c.level) + (c.level < 100 ? "  " : " ")) << c.key;
    }
}

TEST_F(SupervisionTest, TwoUpPressesGiveTenMinutes) {
    const int before = Session().Caller.MinutesRemaining;
    HandleSysopKey(kUp);
    HandleSysopKey(kUp);
    EXPECT_EQ(Session().Caller.MinutesRemaining, before + 10);
    fake.clock.Advance(15 * 60 * 1000);
    ShowStatusLine();
    EXPECT_EQ(Session().Caller.MinutesRemaining, 60 + 10 - 15);
}

TEST_F(SupervisionTest, TimeKeysDoNotWrapAround) {
    Session().Caller.MinutesDeducted = -32767;
    HandleSysopKey(kUp);
    EXPECT_EQ(Session().Caller.MinutesDeducted, -32768);
    Session().Caller.MinutesDeducted = 32766;
    HandleSysopKey(kDown);
    EXPECT_EQ(Session().Caller.MinutesDeducted, 32767);
    EXPECT_EQ(Session().Caller.MinutesRemaining, 0);
}

}  // namespace
}  // namespace kestrel::testing
