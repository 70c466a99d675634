// SPDX-License-Identifier: GPL-2.0-or-later
#include "game/play/putting.h"

#include <array>
#include <string>

#include "screen/output/display.h"
#include "session/input/input.h"
#include "core/session_state.h"
#include "core/text.h"
#include "screen/draw/line_clear.h"
#include "game/play/course.h"
#include "game/state/game_state.h"
#include "game/play/dice.h"
#include "platform/screen/pc_colour.h"

namespace kestrel {

namespace {

constexpr int kPuttRollSides = 3;
constexpr int kLastTextRow = 23;
const std::string kBlankMessageLine(57, ' ');

// One row of the putting rule; the distance a putt takes off on rolls 2
// and 3 is always the strength's PuttStrength.
struct PuttRule {
    int16_t tooStrongBelow;  // 0: this strength is never too strong
    int16_t roll1HoledBelow;
    int16_t roll1Takes;
    bool roll2CanHole;  // the softest three hole out on roll 2 too
    int16_t roll2Adds;
    int16_t roll3Adds;
};

constexpr std::array<PuttRule, kPutterStrengths> kPuttRules = {{
    {0, 2, 2, true, 0, 0},
    {0, 4, 4, true, 0, 0},
    {0, 6, 6, true, 0, 0},
    {0, 10, 10, false, 1, 3},
    {12, 15, 10, false, 0, 2},
    {10, 18, 15, false, 2, 4},
    {15, 20, 20, false, 2, 4},
    {20, 25, 25, false, 2, 4},
    {25, 30, 30, false, 2, 4},
}};

void ShowFeetToFlag() {
    DisplayText(NumberText(Game().FeetToFlag), {.Foreground = Colour(PcColour::LightMagenta),
                                                .Background = Colour(PcColour::Black),
                                                .Row = 8,
                                                .Column = 48,
                                                .NewLineAfter = true});
    DisplayText("Feet to the flag!", {.Foreground = Colour(PcColour::LightBlue),
                                      .Background = Colour(PcColour::Black),
                                      .Row = 8,
                                      .Column = 52,
                                      .NewLineAfter = true});
}

// The status box's distance after a putt: the old number is blanked first
// (its sign place and up to three digits, up to the label).
void UpdateFeetToFlag() {
    ClearLineSpan(8, 48, 4, 0);
    ShowFeetToFlag();
}

void ShowGoodLuck() {
    DisplayText("Your on the putting surface - good luck!", {.Foreground = Colour(PcColour::White),
                                                             .Background = Colour(PcColour::Black),
                                                             .Row = 13,
                                                             .Column = 21});
}

// The strength 1..9 the answer selects, or 0.
int SelectedStrength(const std::string& answer) {
    const std::string upper = ToUpper(answer);
    if (upper.size() != 1 || upper[0] < '1' || upper[0] > '9') return 0;
    return upper[0] - '0';
}

// Draws the hidden roll, then asks until a strength is chosen.
int AskPutterStrength() {
    GameState& g = Game();
    for (;;) {
        // A new line from the last row would scroll the whole game screen.
        if (Session().CursorRow < kLastTextRow) NewLines(1);
        g.Roll = DrawRoll(kPuttRollSides);
        ClearToEol(22, 1, 0);
        DisplayText("Putter Selection - 1 2 3 4 5 6 7 8 9", {.Foreground = Colour(PcColour::LightMagenta),
                                                             .Background = Colour(PcColour::Black),
                                                             .Row = 22,
                                                             .Column = 22});
        const InputResult answer = GetInput({.MaxLength = 1,
                                             .TimeoutSecs = 60,
                                             .EchoForeground = Colour(PcColour::LightBlue),
                                             .PromptForeground = Colour(PcColour::Black),
                                             .PromptBackground = 22,
                                             .Row = 22,
                                             .Column = 60,
                                             .Echo = false});
        const int strength = SelectedStrength(answer.Text);
        if (strength != 0) return strength;
    }
}

}  // namespace

PuttResult ResolvePutt(int strength, int roll, int16_t feet) {
    const PuttRule& rule = kPuttRules.at(static_cast<size_t>(strength - 1));
    const int16_t distance = PuttStrength(strength);
    const auto rolled = [&](int change) { return PuttResult{PuttResult::Kind::Rolled, static_cast<int16_t>(change)}; };
    if (rule.tooStrongBelow > 0 && feet < rule.tooStrongBelow) return {PuttResult::Kind::TooStrong, feet};
    if (roll == 1) {
        if (feet < rule.roll1HoledBelow) return {PuttResult::Kind::Holed, feet};
        return rolled(feet - rule.roll1Takes);
    }
    if (roll == 2) {
        if (rule.roll2CanHole) {
            if (feet < distance) return {PuttResult::Kind::Holed, feet};
            return rolled(feet - distance);
        }
        return rolled(feet - distance + rule.roll2Adds);
    }
    return rolled(feet - distance + rule.roll3Adds);
}

int16_t TooStrongFeet(int16_t feet) {
    const int tripled = 3 * feet;
    int half = tripled / 2;
    // An odd distance gives an exact half: round it to the even neighbour.
    if (tripled % 2 != 0 && half % 2 != 0) half += tripled > 0 ? 1 : -1;
    return static_cast<int16_t>(half);
}

void ArriveOnGreen() {
    GameState& g = Game();
    ClearLineSpan(8, 42, 36, 0);
    ShowFeetToFlag();
    g.OnGreen.clear();
    Pause(1);
    DisplayText(kBlankMessageLine, {.Foreground = Colour(PcColour::Black),
                                    .Background = Colour(PcColour::Black),
                                    .Row = 13,
                                    .Column = 21});
    PlayGreen();
}

void PlayGreen() {
    GameState& g = Game();
    while (g.FeetToFlag > 0) {
        ClearToEol(22, 1, 0);
        ShowGoodLuck();
        ++g.HoleStrokes;  // the putt about to be made
        for (;;) {
            const int strength = AskPutterStrength();
            const PuttResult result = ResolvePutt(strength, g.Roll, g.FeetToFlag);
            if (result.kind == PuttResult::Kind::TooStrong) {
                PuttTooStrong();
                continue;
            }
            if (result.kind == PuttResult::Kind::Holed) return;
            g.FeetToFlag = result.feet;
            if (g.FeetToFlag > 0) UpdateFeetToFlag();
            break;
        }
    }
}

void PuttTooStrong() {
    GameState& g = Game();
    g.FeetToFlag = TooStrongFeet(g.FeetToFlag);
    ClearToEol(22, 1, 0);
    ClearLineSpan(8, 48, 3, 0);
    ClearLineSpan(13, 21, 56, 0);
    DisplayText("To strong with the putter!", {.Foreground = Colour(PcColour::White),
                                               .Background = Colour(PcColour::Black),
                                               .Blink = true,
                                               .Row = 13,
                                               .Column = 21});
    Pause(2);
    ClearLineSpan(13, 21, 56, 0);
    if (g.FeetToFlag == 0) g.FeetToFlag = 1;
    UpdateFeetToFlag();
    ClearLineSpan(13, 21, 56, 0);
    ShowGoodLuck();
    ++g.HoleStrokes;  // the next putt
}

}  // namespace kestrel
