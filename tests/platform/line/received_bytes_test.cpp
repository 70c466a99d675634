// SPDX-License-Identifier: GPL-2.0-or-later
// The received-bytes store of the caller's line layers (order, bytes above
// 127, when the bytes handed up are forgotten) and the readiness a read leaves.
#include "platform/line/received_bytes.h"

#include <gtest/gtest.h>
#include <string>

#include "platform/host/poll_readiness.h"

namespace kestrel::testing {
namespace {

TEST(ReceivedBytes, HandsUpInOrderAsCodes) {
    ReceivedBytes bytes;
    EXPECT_FALSE(bytes.Waiting());
    bytes.Append("A\xff");
    bytes.Append(std::string("\0\x80", 2));
    std::string codes;
    while (bytes.Waiting()) codes += std::to_string(bytes.Take()) + " ";
    EXPECT_EQ(codes, "65 255 0 128 ");
}

struct ForgetCase {
    const char* appended;
    int taken;
    size_t keptAfter;  // after ForgetIfAllTaken
    bool waitingAfter;
};

// Bytes still waiting keep all of them, taken ones included; once every one
// is taken they are gone.
TEST(ReceivedBytes, ForgetsOnlyOnceAllAreTaken) {
    const ForgetCase cases[] = {
        {"", 0, 0, false},
        {"abc", 0, 3, true},
        {"abc", 2, 3, true},
        {"abc", 3, 0, false},
    };
    for (const ForgetCase& c : cases) {
        ReceivedBytes bytes;
        bytes.Append(c.appended);
        for (int i = 0; i < c.taken; ++i) bytes.Take();
        bytes.ForgetIfAllTaken();
        EXPECT_EQ(bytes.Kept(), c.keptAfter) << c.appended << " less " << c.taken;
        EXPECT_EQ(bytes.Waiting(), c.waitingAfter) << c.appended << " less " << c.taken;
    }
}

TEST(ReceivedBytes, ClearForgetsWhatWaits) {
    ReceivedBytes bytes;
    bytes.Append("abc");
    bytes.Take();
    bytes.Clear();
    EXPECT_FALSE(bytes.Waiting());
    EXPECT_EQ(bytes.Kept(), 0u);
    bytes.Append("z");
    EXPECT_EQ(bytes.Take(), 'z');
}

// A short read took everything that had come; after a full one the next
// read polls first.
TEST(ReadinessAfterRead, ShortReadsAreQuiet) {
    EXPECT_EQ(ReadinessAfterRead(0, 512), PollReadiness::Quiet);
    EXPECT_EQ(ReadinessAfterRead(511, 512), PollReadiness::Quiet);
    EXPECT_EQ(ReadinessAfterRead(512, 512), PollReadiness::Unknown);
}

}  // namespace
}  // namespace kestrel::testing
