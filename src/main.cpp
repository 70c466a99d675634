// kestrel-golf: a dice-driven golf door for Linux BBS systems.
#include <cstdio>
#include <string>

#include "door/session_end.h"
#include "game/round.h"
#include "platform/linux_platform.h"
#include "usage.h"

int main(int argc, char** argv) {
    // Asking for help or the version starts no session: nothing is opened,
    // shown on the console or logged.
    if (const auto information = kestrel::InformationAskedFor(argc, argv)) {
        std::fputs(information->c_str(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    std::string commandLine;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) commandLine += ' ';
        commandLine += argv[i];
    }
    auto host = kestrel::LinuxPlatform::Create(commandLine);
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
