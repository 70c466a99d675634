// SPDX-License-Identifier: GPL-2.0-or-later
// The readers and writers of the drop-file formats (drop_file_kinds.h says
// which file selects which). Readers fill the caller's record from the file
// its DropFilePath names; writers put the changed values back into the same
// file.
#pragma once

#include <cstdint>

#include "core/caller_record.h"

namespace kestrel {

class LineReader;

// DOOR.SYS (door_sys.cpp)
void ReadDoorSys(CallerRecord& caller);
void WriteDoorSys(const CallerRecord& caller);
// USERINFO.DAT (userinfo.cpp)
void ReadUserinfoDat(CallerRecord& caller);
void WriteUserinfoDat(const CallerRecord& caller);

// PCBoard family (pcboard.cpp)
void ReadPcboardSys(CallerRecord& caller);
void WritePcboardSys(const CallerRecord& caller);
void ReadUsersSys(CallerRecord& caller);
void WriteUsersSys(const CallerRecord& caller);

// Line-based formats, one file each.
void ReadCallinfoBbs(CallerRecord& caller);
void WriteCallinfoBbs(const CallerRecord& caller);
void ReadSfdoorsDat(CallerRecord& caller);
void WriteSfdoorsDat(const CallerRecord& caller);
void ReadTribbsSys(CallerRecord& caller);
void WriteTribbsSys(const CallerRecord& caller);
void ReadDorinfoDef(CallerRecord& caller);
void WriteDorinfoDef(const CallerRecord& caller);
void ReadChainTxt(CallerRecord& caller);
// DOOR32.SYS: read only, the BBS never reads it back.
void ReadDoor32Sys(CallerRecord& caller, int16_t useFossil);
void ReadGtuserBbs(CallerRecord& caller);
// GTUSER.BBS's port and node: the two lines after the configuration file's
// first four, read from the open configuration file.
void ReadGtuserPortAndNode(CallerRecord& caller, LineReader& configuration);

}  // namespace kestrel
