// SPDX-License-Identifier: GPL-2.0-or-later
// The readers and writers of the drop-file formats (drop_file_kinds.h says
// which file selects which). Readers fill the session from
// SessionState::DropFilePath; writers put the changed values back into the
// same file.
#pragma once

namespace kestrel {

// DOOR.SYS (door_sys.cpp)
void ReadDoorSys();
void WriteDoorSys();
// USERINFO.DAT (userinfo.cpp)
void ReadUserinfoDat();
void WriteUserinfoDat();

// PCBoard family (pcboard.cpp)
void ReadPcboardSys();
void WritePcboardSys();
void ReadUsersSys();
void WriteUsersSys();

// Line-based formats, one file each.
void ReadCallinfoBbs();
void WriteCallinfoBbs();
void ReadSfdoorsDat();
void WriteSfdoorsDat();
void ReadTribbsSys();
void WriteTribbsSys();
void ReadDorinfoDef();
void WriteDorinfoDef();
void ReadChainTxt();
// DOOR32.SYS: read only, the BBS never reads it back.
void ReadDoor32Sys();
void ReadGtuserBbs();
// GTUSER.BBS's port and node: the two lines after the configuration file's
// first four.
void ReadGtuserPortAndNode();

}  // namespace kestrel
