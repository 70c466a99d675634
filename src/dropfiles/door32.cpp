// DOOR32.SYS: eleven lines, read only. The BBS hands over the caller's
// connection as an inherited descriptor (comm type 2 a telnet socket, 1 a
// serial line) or runs the door on standard input and output (type 0).
#include "door/fatal_error.h"
#include "door/session_state.h"
#include "door/text.h"
#include "dropfiles/common.h"
#include "dropfiles/drop_files.h"
#include "dropfiles/line_formats.h"

namespace kestrel {

namespace {

constexpr int kStage = 32;
constexpr int kLineCount = 11;

// Line 10: 0 ASCII, 1 ANSI, 2 Avatar, 3 RIP, 4 "max graphics"; every value
// but 0 has ANSI underneath. Some packages write the emulation in words
// ("ANSI"), and one that knows the caller's terminal is UTF-8 may say so
// there ("UTF8", "UTF-8").
void ReadEmulation(SessionState& s, const std::string& line) {
    const std::string upper = ToUpper(line);
    s.DropFileSaysUtf8 = ContainsText(upper, "UTF8") || ContainsText(upper, "UTF-8");
    const bool ansiInWords = ContainsText(upper, "ANSI") || ContainsText(upper, "AVATAR") || ContainsText(upper, "RIP");
    s.AnsiGraphics = s.DropFileSaysUtf8 || ansiInWords || NumericValue(line) != 0 ? -1 : 0;
}

}  // namespace

void ReadDoor32Sys() {
    SessionState& s = Session();
    CheckDropFileExists(s.DropFilePath, kStage);
    const auto line = ReadDropFileLines(s.DropFilePath, kLineCount, true, kStage);
    KeepLines(line);

    const int16_t commType = DropNumber16(line[1], kStage);
    if (commType < 0 || commType > 2 || line[1].empty()) {
        ReportFatalError(ErrorCode::IllegalFunctionCall, kStage,
                         FaultDetail{"reading", s.DropFilePath + " line 1",
                                     "the comm type \"" + line[1] + "\" is none of 0, 1 and 2"});
    }
    s.CommType = commType;
    s.CommHandle = DropNumber32(line[2], kStage);
    s.ConnectBaudText = line[3];
    // Type 0 is a local session, unless the door runs on standard I/O (FD):
    // that is where a BBS that writes type 0 for such doors puts the caller.
    const bool local = commType == 0 && s.UseFossil != 1;
    s.ConnectBaud = local ? std::string("LOCAL") : line[3];
    s.LockedBaud = line[3];
    s.ComPort = local ? 0 : 1;
    s.UserRecordNumber = DropNumber16(line[5], kStage);
    s.UserName = line[6];
    s.Alias = line[7];
    s.SecurityLevel = DropNumber32(line[8], kStage);
    s.MinutesLeft = DropNumber16(line[9], kStage);
    ReadEmulation(s, line[10]);
    s.NodeNumber = DropNumber16(line[11], kStage);

    // What the file does not carry.
    s.LocalScreenOn = -1;
    s.TimesOn = 1;
    s.LastDateCalled = CurrentShortDate();
    SetTimeOfCallNow();
}

}  // namespace kestrel
