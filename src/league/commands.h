// SPDX-License-Identifier: GPL-2.0-or-later
// The league's commands, run by the sysop or the BBS's timed event
// rather than for a caller:
//   kestrel-golf --league-keygen KESTRL.LEA   makes this BBS's key pair
//   kestrel-golf --league KESTRL.LEA          one exchange with the league
//   kestrel-golf --league-status KESTRL.LEA   what each member was last heard
#pragma once

#include <optional>
#include <string>

namespace kestrel {

struct CommandOutput {
    std::string out;  // for standard output
    std::string err;  // for standard error
};

// Writes the secret key that the set-up file names (never over an existing
// one) and puts this BBS's member line in output.out. Returns the exit
// status.
int RunLeagueKeygen(const std::string& setupPath, CommandOutput& output);

// Takes in the inbound's league packets, sends this BBS's standings where
// they changed and writes the league bulletins. Works in the set-up file's
// directory (the door directory). Returns the exit status: 1 only when the
// run could not do its job at all.
int RunLeagueExchange(const std::string& setupPath, CommandOutput& output);

// Puts one line per member in output.out: when a packet of it was last
// taken in, whether it has this BBS's latest standings, how many of its
// packets were refused since. Returns 0 when the set-up could be read.
int RunLeagueStatus(const std::string& setupPath, CommandOutput& output);

// The exit status of a league command line, or nothing when the command
// line is not one ("--league", "--league-keygen" or "--league-status" and one path).
std::optional<int> RunLeagueCommandLine(int argc, const char* const* argv, CommandOutput& output);
// True when the first word is one of the league commands.
bool IsLeagueCommandLine(int argc, const char* const* argv);

}  // namespace kestrel
