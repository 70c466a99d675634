#include "door/display.h"

#include "door/session_state.h"
#include "support/fake_platform.h"

namespace kestrel::testing {
namespace {

class DisplayTest : public DoorTest {};

TEST_F(DisplayTest, ColourPairSegmentIsSentWhole) {
    UseRemoteAnsiCaller();
    DisplayText("@Hi@", 7, 0, 0, 0, 3, 5, 0, 0, 0, 1);
    EXPECT_EQ(fake.line.Take(), Pos(3, 5) + Seq(7, 0) + kResetSeq + Seq(11, 0) + "Hi" + kResetSeq + Seq(7, 0) + kResetSeq);
    EXPECT_EQ(Session().CursorColumn, 7);
    EXPECT_EQ(ScreenRow(3, 5, 6), "Hi");
    EXPECT_EQ(AttrAt(3, 5), 0x0b);
}

}  // namespace
}  // namespace kestrel::testing
