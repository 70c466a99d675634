// SPDX-License-Identifier: GPL-2.0-or-later
#include "dropfiles/drop_file_kinds.h"

#include <array>
#include <string>

#include "dropfiles/drop_files.h"

namespace kestrel {

namespace {

// Wildcat! names USERINFO.DAT; the DOOR.SYS beside it is read first.
void ReadUserinfoBesideDoorSys(CallerRecord& s, const DropFileSettings&) {
    const std::string saved = s.DropFilePath;
    s.DropFilePath = saved.substr(0, saved.size() - 12) + "DOOR.SYS";
    ReadDoorSys(s);
    s.DropFilePath = saved;
    ReadUserinfoDat(s);
}

// GTUSER.BBS carries neither port nor node: the configuration file does.
void ReadGtuserWithPortAndNode(CallerRecord& s, const DropFileSettings& settings) {
    ReadGtuserPortAndNode(s, *settings.configuration);
    ReadGtuserBbs(s);
}

void ReadDoor32WithFossil(CallerRecord& s, const DropFileSettings& settings) { ReadDoor32Sys(s, settings.useFossil); }

// A reader that needs nothing but the record.
template <void (*Read)(CallerRecord&)>
void RecordOnly(CallerRecord& s, const DropFileSettings&) {
    Read(s);
}

using enum NameMatch;

constexpr std::array kKinds = {
    DropFileKind{"PCBOARD.SYS", PathEndsWith, 1, RecordOnly<ReadPcboardSys>, WritePcboardSys, true},
    DropFileKind{"USERS.SYS", PathEndsWith, 2, RecordOnly<ReadUsersSys>, WriteUsersSys, true},
    DropFileKind{"DOOR.SYS", PathEndsWith, 3, RecordOnly<ReadDoorSys>, WriteDoorSys, false},
    DropFileKind{"CALLINFO.BBS", PathEndsWith, 4, RecordOnly<ReadCallinfoBbs>, WriteCallinfoBbs, false},
    DropFileKind{"CHAIN.TXT", PathEndsWith, 5, RecordOnly<ReadChainTxt>, nullptr, false},
    DropFileKind{"DORINFO", InLastTwelve, 6, RecordOnly<ReadDorinfoDef>, WriteDorinfoDef, false},
    DropFileKind{"SFDOORS.DAT", PathEndsWith, 7, RecordOnly<ReadSfdoorsDat>, WriteSfdoorsDat, false},
    DropFileKind{"USERINFO.DAT", PathEndsWith, 8, ReadUserinfoBesideDoorSys, WriteUserinfoDat, false},
    DropFileKind{"GTUSER.BBS", PathEndsWith, 9, ReadGtuserWithPortAndNode, nullptr, false},
    DropFileKind{"TRIBBS.SYS", PathEndsWith, 10, RecordOnly<ReadTribbsSys>, WriteTribbsSys, false},
    DropFileKind{"DOOR32.SYS", PathEndsWith, 11, ReadDoor32WithFossil, nullptr, false},
};

bool NameMatches(const DropFileKind& kind, std::string_view path) {
    switch (kind.match) {
    case PathEndsWith: return path.ends_with(kind.name);
    case InLastTwelve: {
        const std::string_view last12 = path.size() > 12 ? path.substr(path.size() - 12) : path;
        return last12.find(kind.name) != std::string_view::npos;
    }
    }
    return false;
}

}  // namespace

std::span<const DropFileKind> DropFileKinds() { return kKinds; }

const DropFileKind* DropFileKindForPath(std::string_view path) {
    for (const DropFileKind& kind : kKinds) {
        if (NameMatches(kind, path)) return &kind;
    }
    return nullptr;
}

const DropFileKind* DropFileKindNumbered(int number) {
    for (const DropFileKind& kind : kKinds) {
        if (kind.number == number) return &kind;
    }
    return nullptr;
}

int SelectDropFileKind(std::string_view path) {
    const DropFileKind* kind = DropFileKindForPath(path);
    return kind ? kind->number : 0;
}

bool IsPcboardFamily(int number) {
    const DropFileKind* kind = DropFileKindNumbered(number);
    return kind && kind->pcboardFamily;
}

}  // namespace kestrel
