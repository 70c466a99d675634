// SPDX-License-Identifier: GPL-2.0-or-later
// Which line the caller is on and how to talk on it, decided once the drop
// file is read and before the line opens:
//
//   base     an inherited socket (DOOR32.SYS comm type 2, or KESTREL_SOCKET /
//            SOCKET=<fd> with any drop file), an inherited serial descriptor
//            (DOOR32.SYS comm type 1), else the serial kit as the command
//            line says (UART, or standard I/O with FD)
//   telnet   on a socket line (KESTREL_TELNET=0 turns it off), and on any
//            other line when KESTREL_TELNET=1
//   charset  CHARSET=<set> on the command line, else KESTREL_CHARSET, else
//            UTF-8 where the drop file says so, else code page 437; the set
//            "auto" is found out during the ANSI detection
//
// A descriptor that cannot be the line, or a setting that means nothing,
// ends the door with a message on the console and in the error log.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/line/charset.h"

namespace kestrel {

// What the command line says of the line ("" where it says nothing).
struct LineSettings {
    std::string socket;   // SOCKET=fd
    std::string charset;  // CHARSET=set
};

void ChooseCallerLine(const LineSettings& commandLine);

// "cp437", "utf8" (or "utf-8") and "auto" in any case; nothing for others.
enum class CharsetChoice { Cp437, Utf8, Auto };
std::optional<CharsetChoice> ParseCharsetChoice(std::string_view text);

}  // namespace kestrel
