// SPDX-License-Identifier: GPL-2.0-or-later
// Every drop-file kind the door knows, in one table: how its name is
// recognised, the kind number the session keeps, its reader, its writer and
// whether it belongs to the PCBoard family. Start-up, the orderly end, the
// status line and the sysop keys all ask this table; a new kind is one row
// here and one file of its own.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "core/caller_record.h"

namespace kestrel {

class LineReader;

// What a reader may need of the configuration beside the caller's record.
struct DropFileSettings {
    // The configuration file, still open: GTUSER.BBS takes port and node
    // from it.
    LineReader* configuration = nullptr;
    int16_t useFossil = 0;
};

// How a kind's name is found in the drop-file path.
enum class NameMatch {
    PathEndsWith,  // the path ends with the name
    InLastTwelve,  // the name stands somewhere in the path's last 12 characters
};

struct DropFileKind {
    std::string_view name;
    NameMatch match;
    int number;  // kept in the session as DropFileKind
    // Fills the record from the file its DropFilePath names.
    void (*read)(CallerRecord&, const DropFileSettings&);
    // Puts the changed values back; null when the kind is read only.
    void (*write)(const CallerRecord&);
    bool pcboardFamily;  // offers the sysop's NEXT flag
};

// In the order the names are tried: the first that matches selects the kind.
std::span<const DropFileKind> DropFileKinds();

// The kind a path names by its ending, null for none. The path is compared
// as given (upper case).
const DropFileKind* DropFileKindForPath(std::string_view path);

// The kind with this number, null for none (0 is "no drop file").
const DropFileKind* DropFileKindNumbered(int number);

// The kind number of a path (0 for none).
int SelectDropFileKind(std::string_view path);

// Whether the session's kind is a PCBoard file (PCBOARD.SYS or USERS.SYS).
bool IsPcboardFamily(int number);

}  // namespace kestrel
