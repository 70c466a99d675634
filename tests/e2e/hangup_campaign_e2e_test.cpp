// SPDX-License-Identifier: GPL-2.0-or-later
// A short random hang-up campaign: every run ends at once, whatever moment
// and whichever way the caller goes, with the drop file written back whole.
// scripts/hangup_campaign.sh runs the long one.
#include <gtest/gtest.h>

#include "support/hangup_campaign.h"

namespace kestrel::testing {
namespace {

// Long enough for a loaded machine, short enough that a door which waited
// out one of its pauses (two seconds at least) fails.
constexpr int kEndLimitMs = 1500;

class HangupCampaign : public ::testing::TestWithParam<uint32_t> {};

TEST_P(HangupCampaign, EndsAtOnceWithTheDropFileWhole) {
    const HangupRun run = RunOneHangup(GetParam(), kEndLimitMs);
    EXPECT_TRUE(run.Passed()) << run.Describe();
}

INSTANTIATE_TEST_SUITE_P(Seeds, HangupCampaign, ::testing::Range<uint32_t>(1, 21),
                         [](const ::testing::TestParamInfo<uint32_t>& param) {
                             return "Seed" + std::to_string(param.param);
                         });

}  // namespace
}  // namespace kestrel::testing
