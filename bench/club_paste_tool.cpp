// SPDX-License-Identifier: GPL-2.0-or-later
// A paste at the club prompt, side by side with its floor, on a
// pseudo-terminal (UART mode) and on a TCP connection (KESTREL_SOCKET,
// telnet on). The paste is letters that name no club, so that every two of
// them end the prompt's input, the prompt is drawn again and the next two
// are echoed; a closing "Z" ends the timing when its echo is back. The
// floor (replay_floor_tool) sends the caller the same bytes the door sent
// for a first paste, a share for each read. Floor and door take turns
// (--reps of each); printed: CPU seconds per MiB pasted (schedstat),
// medians, and the ratio.
// Goal: within 2 x the floor on both lines.
//
// Usage: club_paste_tool [--door PATH] [--floor PATH] [--paste BYTES] [--reps N]
// Exit status: 0 when every goal is met, 1 when one is missed, 2 when the run failed.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "pty_bench_support.h"

namespace {

using namespace kestrel::bench;

constexpr double kGoalRatio = 2.0;

struct Options {
    Binaries binaries;
    size_t pasteBytes = 1024 * 1024;
    int reps = 3;
};

Options ParseOptions(int argc, char** argv) {
    Options o;
    o.binaries = ReadOptions(argc, argv, [&](const std::string& name, const std::string& value) {
        if (name == "--paste") o.pasteBytes = std::max(2UL, std::strtoul(value.c_str(), nullptr, 10)) & ~size_t{1};
        else if (name == "--reps") o.reps = std::max(1, std::atoi(value.c_str()));
        else return false;
        return true;
    });
    return o;
}

struct Row {
    std::vector<double> floor;
    std::vector<double> door;
};

// The door's caller on either kind of line, and the floor's beside it.
struct Caller {
    std::unique_ptr<Pty> pty;
    std::unique_ptr<TcpLine> tcp;
    explicit Caller(bool socket) {
        if (socket) {
            tcp = std::make_unique<TcpLine>();
        } else {
            pty = std::make_unique<Pty>();
        }
    }
    int Fd() const { return tcp ? tcp->caller : pty->master; }
};

// What the door answers to one paste (and its closing letter), taken from
// a paste the door is given first.
std::string RecordAnswer(const Line& door, const std::string& paste) {
    const size_t from = door.reader.Data().size();
    Flood(door, paste, "Z");
    const std::string answer = door.reader.Data().substr(from, door.reader.Mark() - from);
    WriteAll(door.master, "\x08");  // the closing letter is taken back
    door.reader.Settle(200);
    return answer;
}

// The paste again and again on both programs, in turns; CPU seconds per MiB.
Row PasteInTurns(bool socket, const Options& o) {
    const std::string paste(o.pasteBytes, 'x');
    DoorRig rig(o.binaries.door);
    rig.FirstCall(kStepTimeoutMs);
    Caller doorCaller(socket);
    Pty doorConsole;
    Drain drainDoorConsole(doorConsole.master);
    ChildProcess doorProcess(socket ? rig.Start(*doorCaller.tcp, doorConsole)
                                    : rig.Start(*doorCaller.pty, doorConsole));
    CallerReader doorReader(doorCaller.Fd());
    PlayToClubPrompt(doorReader, doorCaller.Fd(), kStepTimeoutMs);
    const Line door{doorProcess.pid, doorCaller.Fd(), doorReader, "door"};

    const std::string answerFile = rig.dir.path + "/answer.bytes";
    WriteFileTo(answerFile, RecordAnswer(door, paste));
    Caller floorCaller(socket);
    Pty floorConsole;
    Drain drainFloorConsole(floorConsole.master);
    const std::string answered = std::to_string(paste.size() + 1);
    const std::vector<std::string> line =
        socket ? std::vector<std::string>{"--fd", std::to_string(floorCaller.tcp->program)}
               : std::vector<std::string>{floorCaller.pty->slave};
    std::vector<std::string> args = {o.binaries.floor, answerFile, answered};
    args.insert(args.end(), line.begin(), line.end());
    ChildProcess floorProcess(Spawn(args, floorConsole.slave, "/", {}));
    if (socket) floorCaller.tcp->HandOver();
    CallerReader floorReader(floorCaller.Fd());
    floorReader.Settle(200);  // the floor has started
    const Line floor{floorProcess.pid, floorCaller.Fd(), floorReader, "floor"};

    Row row;
    for (int rep = 0; rep < o.reps; ++rep) {
        row.floor.push_back(PerMiB(Flood(floor, paste, "Z").cpuSeconds, o.pasteBytes));
        row.door.push_back(PerMiB(Flood(door, paste, "Z").cpuSeconds, o.pasteBytes));
        WriteAll(door.master, "\x08");
        doorReader.Settle(200);
        floorReader.Settle(50);
    }
    return row;
}

bool Print(const char* line, const Row& row) {
    const double ratio = Median(row.door) / Median(row.floor);
    const bool met = ratio <= kGoalRatio;
    const auto [floorMin, floorMax] = std::minmax_element(row.floor.begin(), row.floor.end());
    const auto [doorMin, doorMax] = std::minmax_element(row.door.begin(), row.door.end());
    std::printf("| %s | %.3f (%.3f - %.3f) | %.3f (%.3f - %.3f) | %.2f x | <= %.0f x | %s |\n", line, Median(row.floor),
                *floorMin, *floorMax, Median(row.door), *doorMin, *doorMax, ratio, kGoalRatio, Verdict(met));
    return met;
}

int Run(const Options& o) {
    const Row pty = PasteInTurns(false, o);
    const Row socket = PasteInTurns(true, o);
    std::printf("A paste of %.2f MiB at the club prompt, CPU seconds per MiB, %d pastes of each (medians, ranges)\n",
                static_cast<double>(o.pasteBytes) / kMebibyte, o.reps);
    std::printf("| line | floor | door | door / floor | goal | |\n|---|---|---|---|---|---|\n");
    const bool ptyMet = Print("pty", pty);
    const bool socketMet = Print("TCP (telnet)", socket);
    std::printf("door %s\n", o.binaries.door.c_str());
    return ptyMet && socketMet ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    return RunTool("club_paste_tool", [&] { return Run(ParseOptions(argc, argv)); });
}
