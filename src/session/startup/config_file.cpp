// SPDX-License-Identifier: GPL-2.0-or-later
// Reading the configuration file's four lines into the session.
#include "session/startup/config_file.h"

#include "core/fatal_error.h"
#include "core/local_drawing.h"
#include "core/start_refusal.h"
#include "core/session_state.h"
#include "core/text.h"
#include "session/startup/name_markers.h"
#include "platform/files/paths.h"
#include "platform/platform.h"

namespace kestrel {

namespace {

// Reads configuration line `number`; a file that ends early is an "Input
// Past End" error, the error of any read past a file's end, and the log
// says which file and what its first lines must hold.
std::string NextConfigurationLine(LineReader& file, int number) {
    std::string line;
    if (!file.ReadLine(line)) {
        const std::string& path = CurrentPlatform().commandLine.configurationPath;
        ReportFatalError(ErrorCode::InputPastEnd, ErrorPlace::Configuration,
                         FaultDetail{"reading", ResolvePath(path) + " line " + std::to_string(number),
                                     "the file ends after line " + std::to_string(number - 1) +
                                         "; lines 1 to 4 are the drop file, the BBS's name and the sysop's first "
                                         "and last names"});
    }
    return line;
}

}  // namespace

void ReportMissingConfiguration() {
    Console().SetColor(7, 0);
    Console().Clear();
    LocalBell();
    DrawBigText("ERROR!", "#", 8, 20, 128 + 16 * 4 + 15);
    Console().SetCursor(20, 20);
    Console().SetColor(15, 0);
    Console().Write("No Configuration file has been specified!");
    ReportStartFailure("Kestrel Golf: no configuration file was given; kestrel-golf --help shows how to start it");
    Pause(3);
    EndProgram(1);
}

std::shared_ptr<LineReader> OpenConfiguration(const std::string& path) {
    FileResult opened;
    auto file = LineReader::Open(path, opened);
    if (!file) ReportFatalError(opened, ErrorPlace::Configuration);
    return file;
}

std::string ReadConfiguration(const CommandLine& switches) {
    SessionState& s = Session();
    auto file = OpenConfiguration(switches.configurationPath);
    s.ConfigurationFile = file;
    const std::string dropFileLine = NextConfigurationLine(*file, 1);
    s.BbsName = NextConfigurationLine(*file, 2);
    s.SysopFirstName = NextConfigurationLine(*file, 3);
    s.SysopLastName = NextConfigurationLine(*file, 4);

    const DropFileSpelling path =
        SubstituteMarkers(Trim(switches.dropFile.empty() ? dropFileLine : switches.dropFile), switches);
    s.Caller.DropFilePath = path.upperCased;
    PinSpelling(path.asSpelled);
    s.BbsName = Trim(s.BbsName);
    s.SysopFirstName = Trim(s.SysopFirstName);
    s.SysopLastName = Trim(s.SysopLastName);
    s.Caller.SysopName = s.SysopFirstName + " " + s.SysopLastName;
    return path.asSpelled;
}

}  // namespace kestrel
