// SPDX-License-Identifier: GPL-2.0-or-later
// The dice: uniform, independent of the clock and of each other, keyed
// once a run from the system's random source.
#include "game/play/dice.h"

#include <cstdint>
#include <ostream>
#include <vector>

#include "run_state.h"
#include "support/fake_platform.h"

namespace kestrel::testing {
namespace {

class DiceTest : public DoorTest {
protected:
    // Pearson's statistic of the counts against equal shares.
    static double ChiSquare(const std::vector<int>& counts, int draws) {
        const double expected = static_cast<double>(draws) / static_cast<double>(counts.size());
        double sum = 0;
        for (int count : counts) sum += (count - expected) * (count - expected) / expected;
        return sum;
    }
    std::vector<int> Rolls(int sides, int count) {
        std::vector<int> rolls;
        for (int i = 0; i < count; ++i) rolls.push_back(DrawRoll(sides));
        return rolls;
    }
};

struct WordCase {
    uint32_t word;
    int sides;
    int face;  // 0: the word is passed over
};
void PrintTo(const WordCase& c, std::ostream* os) { *os << c.word << " on " << c.sides << " sides"; }

class FaceFromWordTest : public ::testing::TestWithParam<WordCase> {};

TEST_P(FaceFromWordTest, GivesTheFaceOrPassesTheWordOver) {
    const WordCase& c = GetParam();
    EXPECT_EQ(FaceFromWord(c.word, c.sides), c.face) << c.word << " on " << c.sides << " sides";
}

// Three faces fill 4294967295 of the 2^32 words, 1431655765 each; the one
// word left over would favour a face, so it is passed over. Four faces
// fill every word.
INSTANTIATE_TEST_SUITE_P(Words, FaceFromWordTest,
                         ::testing::Values(WordCase{0u, 3, 1}, WordCase{1431655764u, 3, 1}, WordCase{1431655765u, 3, 2},
                                           WordCase{2863311529u, 3, 2}, WordCase{2863311530u, 3, 3},
                                           WordCase{4294967294u, 3, 3}, WordCase{4294967295u, 3, 0}, WordCase{0u, 4, 1},
                                           WordCase{1073741823u, 4, 1}, WordCase{1073741824u, 4, 2},
                                           WordCase{3221225472u, 4, 4}, WordCase{4294967295u, 4, 4}));

// Critical values of the chi-square distribution at 0.1 %: a fair die
// passes with a fixed key every time, a biased one fails.
struct UniformCase {
    int sides;
    double critical;      // one roll: sides - 1 degrees of freedom
    double pairCritical;  // a roll and the next: sides^2 - 1
};
void PrintTo(const UniformCase& c, std::ostream* os) { *os << c.sides << " sides"; }

class DiceUniformTest : public DiceTest, public ::testing::WithParamInterface<UniformCase> {};

TEST_P(DiceUniformTest, EveryFaceComesEquallyOften) {
    const UniformCase& c = GetParam();
    const int draws = 120000;
    std::vector<int> counts(static_cast<size_t>(c.sides), 0);
    for (int roll : Rolls(c.sides, draws)) {
        ASSERT_GE(roll, 1);
        ASSERT_LE(roll, c.sides);
        ++counts[static_cast<size_t>(roll - 1)];
    }
    EXPECT_LT(ChiSquare(counts, draws), c.critical);
}

// The clock stands still between the rolls, as when two keys arrive in
// one tick: each roll still says nothing about the next.
TEST_P(DiceUniformTest, ARollSaysNothingOfTheNext) {
    const UniformCase& c = GetParam();
    const int pairs = 60000;
    std::vector<int> counts(static_cast<size_t>(c.sides * c.sides), 0);
    const std::vector<int> rolls = Rolls(c.sides, 2 * pairs);
    for (size_t i = 0; i < rolls.size(); i += 2) {
        ++counts[static_cast<size_t>((rolls[i] - 1) * c.sides + rolls[i + 1] - 1)];
    }
    EXPECT_LT(ChiSquare(counts, pairs), c.pairCritical);
}

INSTANTIATE_TEST_SUITE_P(Sides, DiceUniformTest,
                         ::testing::Values(UniformCase{3, 13.82, 26.12}, UniformCase{4, 16.27, 37.70}),
                         [](const ::testing::TestParamInfo<UniformCase>& c) {
                             return std::to_string(c.param.sides) + "_sides";
                         });

TEST_F(DiceTest, TheKeyIsTakenOnceARun) {
    EXPECT_EQ(fake.random.fills, 0) << "no roll, no request";
    for (int i = 0; i < 500; ++i) {
        DrawRoll(4);
        DrawRoll(3);
        fake.clock.Advance(55);
    }
    EXPECT_EQ(fake.random.fills, 1);
    ResetRunState(fake.services);
    DrawRoll(4);
    EXPECT_EQ(fake.random.fills, 2) << "a new run takes a new key";
}

// Two callers on two nodes typing in step: the same clock at every key,
// the system's random source behind each run.
TEST_F(DiceTest, TwoRunsInStepRollDifferently) {
    Platform system = fake.services;
    system.random = nullptr;
    std::vector<std::vector<int>> runs;
    for (int run = 0; run < 2; ++run) {
        ResetRunState(system);
        fake.clock.Set(1993, 12, 21, 13, 5, 9);
        std::vector<int> rolls;
        for (int i = 0; i < 64; ++i) {
            rolls.push_back(DrawRoll(4));
            fake.clock.Advance(250);
        }
        runs.push_back(rolls);
    }
    EXPECT_NE(runs[0], runs[1]);
}

TEST_F(DiceTest, TheSameKeyRollsTheSame) {
    const std::vector<int> first = Rolls(4, 64);
    ResetRunState(fake.services);
    fake.random.next = 1;
    EXPECT_EQ(Rolls(4, 64), first);
    fake.random.next = 2;
    ResetRunState(fake.services);
    EXPECT_NE(Rolls(4, 64), first);
}

TEST_F(DiceTest, NoRandomSourceEndsTheDoorWithTheReason) {
    fake.random.failure = "Function not implemented";
    EXPECT_EQ(RunUntilEnd([] { DrawRoll(4); }), 1);
    EXPECT_NE(fake.errors.text.find(
                  "Kestrel Golf: reading the system's random source failed: Function not implemented"),
              std::string::npos)
        << fake.errors.text;
}

}  // namespace
}  // namespace kestrel::testing
