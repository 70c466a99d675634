// SPDX-License-Identifier: GPL-2.0-or-later
// kestrel-golf: a dice-driven golf door for Linux BBS systems.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "session/ending/session_end.h"
#include "league/board_screen.h"
#include "league/commands.h"
#include "game/play/leader_board_screen.h"
#include "game/play/round.h"
#include "platform/host/command_line.h"
#include "platform/linux_platform.h"
#include "usage.h"

namespace {

class StandardError final : public kestrel::ErrorOutput {
public:
    void Write(std::string_view text) override { std::fwrite(text.data(), 1, text.size(), stderr); }
};

int RunLeagueCommand(int argc, char** argv) {
    kestrel::SystemClock clock;
    StandardError errors;
    kestrel::Platform services;
    services.clock = &clock;
    services.errors = &errors;
    kestrel::InstallPlatform(services);
    kestrel::CommandOutput output;
    const int status = kestrel::RunLeagueCommandLine(argc, argv, output).value_or(2);
    std::fputs(output.err.c_str(), stderr);
    std::fputs(output.out.c_str(), stdout);
    return std::fflush(stdout) == 0 ? status : 1;
}

}  // namespace

int main(int argc, char** argv) {
    // Asking for help or the version starts no session: nothing is opened,
    // shown on the console or logged.
    if (const auto information = kestrel::InformationAskedFor(argc, argv)) {
        std::fputs(information->c_str(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    // The league commands run for the sysop, not for a caller: no session,
    // no console; the clock and standard error are all they use.
    if (kestrel::IsLeagueCommandLine(argc, argv)) return RunLeagueCommand(argc, argv);
    // Each argument stays whole: a path may hold blanks.
    const kestrel::CommandLineReading reading =
        kestrel::ReadCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (!reading.refusal.empty()) {
        std::fputs(kestrel::RefusedCommandLineText(reading.refusal).c_str(), stderr);
        return kestrel::kUsageExitStatus;
    }
    auto host = kestrel::LinuxPlatform::Create(reading.line);
    kestrel::InstallPlatform(host->Services());
    kestrel::SetBoardAsideSource(kestrel::LeagueBoardAside);
    int status = 0;
    try {
        kestrel::RunKestrelGolf();
    } catch (const kestrel::SessionEnded& ended) {
        status = ended.exitStatus;
    }
    host->Restore();
    return status;
}
