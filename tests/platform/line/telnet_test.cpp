// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/line/telnet.h"

#include <gtest/gtest.h>
#include <vector>

#include "support/script_line.h"

namespace kestrel::testing {
namespace {

using namespace telnet;

std::string B(std::initializer_list<int> bytes) {
    std::string out;
    for (int b : bytes) out += static_cast<char>(b);
    return out;
}

struct InputCase {
    const char* name;
    std::vector<std::string> reads;  // what arrives, read by read
    std::string data;                // what the door gets
    std::string replies;             // what the client is told
};

void PrintTo(const InputCase& c, std::ostream* out) { *out << c.name; }

class TelnetInput : public ::testing::TestWithParam<InputCase> {};

// Read by read through the layer: nothing but data reaches the door.
TEST_P(TelnetInput, OnlyData) {
    const InputCase& c = GetParam();
    ScriptLine below;
    TelnetLine line(below);
    std::string data;
    for (const std::string& bytes : c.reads) {
        below.Arrive(bytes);
        data += ReadAll(line);
    }
    EXPECT_EQ(data, c.data);
    EXPECT_EQ(below.sent, c.replies);
}

const InputCase kInputCases[] = {
    {"PlainText", {"5I\r"}, "5I\r", ""},
    {"IacIacIsTheByte255", {B({'a', kIac, kIac, 'b'})}, B({'a', 255, 'b'}), ""},
    {"CrNulIsOneCr", {B({'\r', 0, 'x'})}, "\rx", ""},
    {"CrLfIsOneCr", {"\r\nN"}, "\rN", ""},
    {"CrLfSplitAcrossReads", {"\r", "\nN"}, "\rN", ""},
    {"LfAloneStays", {"\n"}, "\n", ""},
    {"IacSplitAcrossReads", {B({'1', kIac}), B({kWill}), B({31, '2'})}, "12", B({kIac, kDont, 31})},
    {"WindowSizeSubnegotiationIsDropped", {B({kIac, kSb, 31, 0, 80, 0, 24, kIac, kSe, 'P'})}, "P", ""},
    {"SubnegotiationSplitAcrossReads", {B({kIac, kSb, 24, 0}), B({'x', 't', kIac}), B({kSe, 'Y'})}, "Y", ""},
    {"Iac255InsideASubnegotiation", {B({kIac, kSb, 31, kIac, kIac, 0, kIac, kSe, 'k'})}, "k", ""},
    {"SubnegotiationBrokenOffByACommand", {B({kIac, kSb, 31, 1, kIac, kNop, 'z'})}, "z", ""},
    {"OtherCommandsAreDropped", {B({kIac, kNop, kIac, 249, kIac, 246, 'q'})}, "q", ""},
    {"DoUnknownIsRefused", {B({kIac, kDo, 24})}, "", B({kIac, kWont, 24})},
    {"WillTerminalTypeIsRefused", {B({kIac, kWill, 24})}, "", B({kIac, kDont, 24})},
    {"WillBinaryIsAccepted", {B({kIac, kWill, kBinary})}, "", B({kIac, kDo, kBinary})},
    {"DoBinaryIsAccepted", {B({kIac, kDo, kBinary})}, "", B({kIac, kWill, kBinary})},
    {"RepeatedRequestGetsOneAnswer", {B({kIac, kWill, kBinary, kIac, kWill, kBinary})}, "", B({kIac, kDo, kBinary})},
    {"WontWhatIsOffGetsNoAnswer", {B({kIac, kWont, 31, kIac, kDont, 24})}, "", ""},
    {"WontAfterWillIsAcknowledged",
     {B({kIac, kWill, kBinary, kIac, kWont, kBinary})},
     "",
     B({kIac, kDo, kBinary, kIac, kDont, kBinary})},
    {"UnterminatedSubnegotiationTypesNothing", {B({kIac, kSb, 31}) + std::string(10000, 'x'), "5I\r"}, "", ""},
    {"TruncatedCommandAtTheEnd", {B({'a', kIac, kDo})}, "a", ""},
};

INSTANTIATE_TEST_SUITE_P(Cases, TelnetInput, ::testing::ValuesIn(kInputCases),
                         [](const ::testing::TestParamInfo<InputCase>& param) { return param.param.name; });

TEST(TelnetOutput, Every255IsDoubledAndNothingElseChanges) {
    ScriptLine below;
    TelnetLine line(below);
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    EXPECT_TRUE(line.ComSend(all));
    EXPECT_EQ(below.sent, all + B({255}));
    EXPECT_EQ(TelnetCodec::Escape(B({255, 255, 'a'})), B({255, 255, 255, 255, 'a'}));
}

TEST(TelnetOffer, EchoAndSgaOfferedOnce) {
    ScriptLine below;
    TelnetLine line(below);
    int16_t status = 0;
    line.ComOpen({}, status);
    EXPECT_EQ(status, 6484);
    EXPECT_EQ(below.sent, B({kIac, kWill, kEcho, kIac, kWill, kSuppressGoAhead}));
    // The idle re-open opens again: no second offer.
    line.ComOpen({}, status);
    EXPECT_EQ(below.sent.size(), 6u);
    below.sent.clear();
    below.Arrive(B({kIac, kDo, kEcho, kIac, kDo, kSuppressGoAhead, 'y'}));
    EXPECT_EQ(ReadAll(line), "y");
    EXPECT_EQ(below.sent, "");
    // Asked to stop echoing, the door says it stopped.
    below.Arrive(B({kIac, kDont, kEcho}));
    EXPECT_EQ(ReadAll(line), "");
    EXPECT_EQ(below.sent, B({kIac, kWont, kEcho}));
}

TEST(TelnetFlood, ABoundedShareOfAFloodPerCallAndNothingTyped) {
    ScriptLine below;
    TelnetLine line(below);
    std::string flood;
    for (int i = 0; i < 100000; ++i) flood += B({kIac, kNop});
    below.Arrive(flood + "k");
    int calls = 0;
    std::string data;
    while (data.empty() && calls < 1000) {
        ++calls;
        data += ReadAll(line);
    }
    EXPECT_EQ(data, "k");
    EXPECT_GT(calls, 1);  // one call never swallows the whole flood
}

TEST(TelnetPurge, DropsDataButStillAnswers) {
    ScriptLine below;
    TelnetLine line(below);
    below.Arrive("late answer" + B({kIac, kDo, 24}));
    line.ComPurgeInput();
    EXPECT_EQ(line.ComCharReady(), 0);
    EXPECT_EQ(below.sent, B({kIac, kWont, 24}));
}

}  // namespace
}  // namespace kestrel::testing
