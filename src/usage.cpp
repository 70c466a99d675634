// SPDX-License-Identifier: GPL-2.0-or-later
#include "usage.h"

#include <string_view>

#include "platform/host/command_line.h"

#ifndef KESTREL_VERSION
#define KESTREL_VERSION "unknown"
#endif

namespace kestrel {

std::optional<std::string> InformationAskedFor(int argc, const char* const* argv) {
    if (argc != 2) return std::nullopt;
    switch (InformationOptionOf(argv[1])) {
    case InformationOption::Help: return UsageText();
    case InformationOption::Version: return VersionText();
    case InformationOption::None: break;
    }
    return std::nullopt;
}

std::string UsageText() {
    return "Usage: kestrel-golf CONFIG [FD] [LOCAL] [/n | %IRQ%] [NODE=n] [DROPFILE=path]\n"
           "                          [SOCKET=fd] [CHARSET=cp437|utf8|auto]\n"
           "       kestrel-golf LOCAL\n"
           "       kestrel-golf --league-keygen KESTRL.LEA\n"
           "       kestrel-golf --league KESTRL.LEA\n"
           "       kestrel-golf --league-status KESTRL.LEA\n"
           "       kestrel-golf --help | --version\n"
           "\n"
           "Kestrel Golf, a dice-driven golf game for BBS systems (a door). The BBS starts\n"
           "it for one caller; it reads the drop file that line 1 of CONFIG names, plays\n"
           "over the caller's line and writes the drop file back when the caller leaves.\n"
           "\n"
           "Switches (whole arguments, in any case and order; a path may hold blanks):\n"
           "  FD             the caller is on standard input and output\n"
           "  LOCAL          a local game at this terminal: no drop file, no caller line\n"
           "  /n, %IRQ%      an IRQ number, accepted and not used\n"
           "  NODE=n         the node number for %NODE% in the drop-file path\n"
           "  DROPFILE=path  the drop-file path, in place of line 1 of CONFIG\n"
           "  SOCKET=fd      the caller's TCP connection is the inherited descriptor fd\n"
           "  CHARSET=set    the caller's character set: cp437 (the default), utf8 or auto\n"
           "\n"
           "League commands (for the sysop or the BBS's timed event, not for a caller):\n"
           "  --league-keygen KESTRL.LEA  write this BBS's secret league key (the file\n"
           "                              SecretKey names; never over an existing one)\n"
           "                              and print its member line for the coordinator\n"
           "  --league KESTRL.LEA         take in the league packets of Inbound, send this\n"
           "                              BBS's standings where they changed or are\n"
           "                              lacking and write the league bulletins\n"
           "  --league-status KESTRL.LEA  for each member: when a packet of it was last\n"
           "                              taken in, whether it has this BBS's latest\n"
           "                              standings, how many of its packets were refused\n"
           "\n"
           "Environment:\n"
           "  KESTREL_COM<n>   the device of COM n (else /dev/ttyS<n-1>)\n"
           "  KESTREL_CONSOLE  the sysop's terminal in FD mode; it must be a terminal\n"
           "                   nobody else reads\n"
           "  KESTREL_SOCKET   as SOCKET= (the switch wins)\n"
           "  KESTREL_CHARSET  as CHARSET= (the switch wins)\n"
           "  KESTREL_TELNET   0: no telnet on a socket; 1: telnet on any line\n"
           "  KESTREL_PAUSES   the game's pauses at this percentage of their length\n"
           "                   (0 to 100, the default); what is sent stays the same\n"
           "  IRQ              the IRQ number for %IRQ%\n"
           "  PCBDAT           PCBOARD.DAT for PCBoard drop files\n"
           "\n"
           "Exit status: 0 after a normal end or a lost carrier, 1 after a fatal error,\n"
           "2 for a command line the door does not understand.\n"
           "Manual: man 6 kestrel-golf\n";
}

std::string RefusedCommandLineText(const std::string& refusal) {
    return "kestrel-golf: " + refusal + "\nTry \"kestrel-golf --help\" for the usage.\n";
}

std::string VersionText() { return "kestrel-golf " KESTREL_VERSION "\n"; }

}  // namespace kestrel
