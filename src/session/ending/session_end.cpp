// SPDX-License-Identifier: GPL-2.0-or-later
#include "session/ending/session_end.h"

#include <utility>

#include "core/comport.h"
#include "core/local_drawing.h"
#include "screen/output/display.h"
#include "core/session_state.h"
#include "core/text.h"
#include "dropfiles/drop_file_kinds.h"
#include "platform/platform.h"
#include "platform/screen/pc_colour.h"

namespace kestrel {

namespace {

// A kind without a writer is read only; a session without a known kind
// cannot put anything back and says so.
void WriteDropFileBack() {
    const DropFileKind* kind = DropFileKindNumbered(Session().DropFileKind);
    if (!kind) {
        ShowErrorBanner();
        WriteLocal(20, 20, "Error writing System File!!", 15, 0);
        Pause(4);
        return;
    }
    if (kind->write) kind->write(Session().Caller);
}

void SayGoodbye() {
    const SessionState& s = Session();
    const auto padding = [](size_t length) { return std::string((80 - std::min<size_t>(length, 78)) / 2, ' '); };
    NewLines(1);
    if (s.Caller.AnsiDetected == -1) {
        DisplayText("Thank you for using ^" + s.ProgramName + "^", {.Foreground = Colour(PcColour::Yellow),
                                                                    .Background = Colour(PcColour::Black),
                                                                    .NewLineAfter = true,
                                                                    .Center = true,
                                                                    .ColorCodes = true});
    } else {
        const std::string measured = "Thank you for using " + s.ProgramName;
        DisplayText(padding(measured.size()) + "Thank you for using ^" + s.ProgramName + "^",
                    {.Foreground = Colour(PcColour::Yellow),
                     .Background = Colour(PcColour::Black),
                     .NewLineAfter = true,
                     .ColorCodes = true});
    }
    NewLines(1);
    if (s.Caller.AnsiDetected == -1) {
        DisplayText("Please wait while |" + Trim(s.BbsName) + "| reloads.", {.Foreground = Colour(PcColour::LightCyan),
                                                                             .Background = Colour(PcColour::Black),
                                                                             .Center = true,
                                                                             .ColorCodes = true});
    } else {
        const std::string measured = "Please wait while " + s.BbsName + " RELOADS.";
        DisplayText(padding(measured.size()) + "Please wait while |" + Trim(s.BbsName) + "| reloads.",
                    {.Foreground = Colour(PcColour::LightCyan),
                     .Background = Colour(PcColour::Black),
                     .ColorCodes = true});
    }
    DisplayText(" ",
                {.Foreground = Colour(PcColour::White), .Background = Colour(PcColour::Black), .NewLineAfter = true});
}

}  // namespace

namespace {
std::function<void()>& EndHandler() {
    static std::function<void()> handler;
    return handler;
}
}  // namespace

void SetSessionEndHandler(std::function<void()> handler) { EndHandler() = std::move(handler); }

void EndSession(std::string Mode) {
    SessionState& s = Session();
    // Taken out first, so that an end reached from inside it cannot run it twice.
    if (const std::function<void()> handler = std::exchange(EndHandler(), nullptr)) handler();
    CloseSessionFiles();
    if (s.StartedLocal) {
        Console().SetColor(7, 0);
        Console().Write("\r\n\r\nReturning you to DOS\r\n");
    } else {
        if (ToUpper(Mode) == "Y") SayGoodbye();
        WriteDropFileBack();
        if (s.Caller.LocalMode == 0) {
            SetCarrierLostEvent(false);
            ComClose();
        }
    }
    CloseSessionFiles();
    throw SessionEnded{0};
}

}  // namespace kestrel
