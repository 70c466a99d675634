// SPDX-License-Identifier: GPL-2.0-or-later
// The door's command line, read once at the entry point from the program's
// arguments and handed to every part that asks what it says. Each argument
// is taken whole, as the BBS passed it, so a path with blanks in it
// ("/bbs/my doors/KESTRL.CFG", "DROPFILE=/bbs/node 1/DOOR.SYS") stays one
// path. The switches are whole arguments in any case and order.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kestrel {

// The options that ask the door about itself and start no session.
enum class InformationOption { None, Help, Version };
InformationOption InformationOptionOf(std::string_view word);

struct CommandLine {
    std::string configurationPath;    // the one argument that is no switch, as typed
    bool local = false;               // LOCAL
    bool fossil = false;              // FD: the caller is on standard I/O
    bool irqFromEnvironment = false;  // "%IRQ%", "/%IRQ%" or "*%IRQ%"
    std::string irqDigits;            // the two characters after "/" of the first "/n"
    std::string dropFile;             // DROPFILE=path, its case kept
    std::string node;                 // NODE=n
    std::string socket;               // SOCKET=fd
    std::string charset;              // CHARSET=set
};

struct CommandLineReading {
    CommandLine line;
    // Why the arguments are refused ("" when they are not): an option the
    // door does not know ("--foo"), --help or --version beside other words, a
    // switch with nothing after its "=", or a second argument that is no
    // switch (a misspelt one such as "LOCL").
    std::string refusal;
};

// Reads the arguments after the program name.
CommandLineReading ReadCommandLine(const std::vector<std::string>& arguments);

}  // namespace kestrel
