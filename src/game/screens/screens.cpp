// SPDX-License-Identifier: GPL-2.0-or-later
#include "game/screens/screens.h"

#include "screen/output/display.h"
#include "session/input/input.h"
#include "session/prompts/prompts.h"
#include "core/session_state.h"
#include "screen/draw/boxes_lines.h"
#include "platform/files/paths.h"
#include "platform/screen/pc_colour.h"

namespace kestrel {

namespace {

void Centred(const char* text, int foreground, int row) {
    DisplayText(text, {.Foreground = foreground,
                       .Background = Colour(PcColour::Black),
                       .Row = row,
                       .Column = 1,
                       .NewLineAfter = true,
                       .Center = true});
}

void GameNameBox(int top) {
    DrawBox({.Top = top,
             .Left = 26,
             .Bottom = top + 2,
             .Right = 52,
             .Style = 1,
             .BorderForeground = Colour(PcColour::LightBlue)});
    DisplayText("KESTREL GOLF v1.0", {.Foreground = Colour(PcColour::LightMagenta),
                                      .Background = Colour(PcColour::Black),
                                      .Row = top + 1,
                                      .Column = 33,
                                      .NewLineAfter = true});
}

void DoubleRule(int row) {
    DrawLine({.Row = row,
              .Column = 17,
              .Length = 46,
              .Direction = "H",
              .LineStyle = 2,
              .Foreground = Colour(PcColour::LightMagenta),
              .Background = Colour(PcColour::Black)});
}

}  // namespace

void ShowTitle() {
    Centred("Marlowe Softworks", 14, 2);
    Centred("Presents", 15, 4);
    GameNameBox(6);
    DoubleRule(13);
    PressEnterPrompt();
    ClearScreen(Colour(PcColour::Black));
}

void ShowCredits() {
    ClearScreen(Colour(PcColour::Black));
    GameNameBox(2);
    Centred("Presented by", 14, 6);
    Centred("Marlowe Softworks", 15, 8);
    DoubleRule(10);
    Centred("Supported by", 14, 12);
    Centred("The Nightjar BBS", 10, 14);
    Centred("Sam Marlowe - Sysop", 10, 15);
    Centred("Kestrel Support BBS (555) 010-4477  14.4k V.32bis  24 hours", 15, 18);
    GetInput({.MaxLength = 1,
              .TimeoutSecs = 60,
              .EchoForeground = Colour(PcColour::White),
              .EchoBackground = Colour(PcColour::White),
              .Prompt = "Press <ENTER> to continue:",
              .PromptForeground = Colour(PcColour::Yellow),
              .PromptBackground = Colour(PcColour::White),
              .Row = 23,
              .Column = 27});
    ClearScreen(Colour(PcColour::Black));
}

void ShowInstructions() {
    ClearScreen(Colour(PcColour::Black));
    const bool ansi = Session().Caller.AnsiGraphics == -1;
    const char* file = ansi ? "KESTRL.ANS" : "KESTRL.ASC";
    if (FileExists(file)) ShowTextFile(file, 1, 0);
    ClearScreen(Colour(PcColour::Black));
}

void DrawBoardHeadingBox() {
    DrawBox({.Top = 1,
             .Left = 1,
             .Bottom = 4,
             .Right = 80,
             .Style = 1,
             .BorderForeground = Colour(PcColour::LightBlue),
             .FillForeground = Colour(PcColour::LightBlue),
             .Shadow = 1});
}

void DrawQuestionBox() {
    DrawBox({.Top = 10,
             .Left = 12,
             .Bottom = 12,
             .Right = 66,
             .Style = 1,
             .BorderForeground = Colour(PcColour::LightBlue),
             .FillForeground = Colour(PcColour::LightRed)});
}

}  // namespace kestrel
