// kestrel-golf: a dice-driven golf door for Linux BBS systems.
#include <cstdio>
#include <string>
#include <vector>

#include "door/session_end.h"
#include "game/round.h"
#include "platform/command_line.h"
#include "platform/linux_platform.h"
#include "usage.h"

int main(int argc, char** argv) {
    // Asking for help or the version starts no session: nothing is opened,
    // shown on the console or logged.
    if (const auto information = kestrel::InformationAskedFor(argc, argv)) {
        std::fputs(information->c_str(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    // Each argument stays whole: a path may hold blanks.
    const kestrel::CommandLineReading reading =
        kestrel::ReadCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (!reading.refusal.empty()) {
        std::fputs(kestrel::RefusedCommandLineText(reading.refusal).c_str(), stderr);
        return kestrel::kUsageExitStatus;
    }
    auto host = kestrel::LinuxPlatform::Create(reading.line);
    kestrel::InstallPlatform(host->Services());
    int status = 0;
    try {
        kestrel::RunKestrelGolf();
    } catch (const kestrel::SessionEnded& ended) {
        status = ended.exitStatus;
    }
    host->Restore();
    return status;
}
