// SPDX-License-Identifier: GPL-2.0-or-later
// Sample callers of the line-based drop files, shared by each format's tests
// and by the tables of line_formats_test.cpp.
#pragma once

#include <string>
#include <vector>

namespace kestrel::testing {

// A caller's CALLINFO.BBS as the BBS writes it.
inline std::vector<std::string> CallinfoLines() {
    return {
        "JOHN DOE",         // 1 name
        "0",                // 2 speed code (2400)
        "SPRINGFIELD, IL",  // 3
        "30",               // 4 security
        "45",               // 5 minutes left
        "COLOR",            // 6
        "SECRET",           // 7
        "12",               // 8 record
        "3",                // 9 minutes on line
        "13:00",            // 10
        "13:02 12-21-93",   // 11 time of call
        "1,2,3",            // 12
        "0",                // 13
        "1024",             // 14
        "100",              // 15
        "2048",             // 16
        "217-555-1212",     // 17
        "12/20/93 08:15",   // 18 last call
        "OFF",              // 19
        "Z",                // 20
        "12/19/93",         // 21
        "57",               // 22
        "24",               // 23
        "N",                // 24
        "3",                // 25
        "9",                // 26
        "8N1",              // 27
        "REMOTE",           // 28
        "COM2",             // 29
        "01/01/70",         // 30
        "19200",            // 31
        "Y",                // 32
        "MNP/V42bis",       // 33
        "0",                // 34
        "3",                // 35 node
        "N",                // 36
    };
}

// A caller's CHAIN.TXT.
inline std::vector<std::string> ChainLines() {
    return {
        "12",                  // 1 record
        "JD",                  // 2 alias
        "JOHN DOE",            // 3 name
        "NONE",                // 4
        "33",                  // 5
        "M",                   // 6
        "30",                  // 7
        "12/20/93",            // 8 last call
        "80",                  // 9
        "24",                  // 10 screen length
        "30",                  // 11 security
        "0",                   // 12
        "0",                   // 13
        "1",                   // 14 ANSI
        "1",                   // 15
        "2700.000",            // 16 seconds left
        "C:\\WWIV\\GFILES\\",  // 17
        "C:\\WWIV\\DATA\\",    // 18
        "KESTREL.LOG",         // 19
        "2400",                // 20 speed
        "2",                   // 21 port
        "KESTREL BBS",         // 22
        "SYSOP",               // 23
        "47100",               // 24
        "0",                   // 25
        "100",                 // 26
        "3",                   // 27
        "2048",                // 28
        "9",                   // 29
    };
}

// A caller's DORINFO1.DEF.
inline std::vector<std::string> DorinfoLines() {
    return {
        "KESTREL BBS",      // 1
        "JANE",             // 2
        "SYSOP",            // 3
        "COM2",             // 4
        "2400 BAUD,N,8,1",  // 5
        "0",                // 6
        "JOHN",             // 7
        "DOE",              // 8
        "SPRINGFIELD, IL",  // 9
        "1",                // 10 graphics
        "30",               // 11 security
        "45",               // 12 minutes left
        "MNP",              // 13
    };
}

// A caller's SFDOORS.DAT.
inline std::vector<std::string> SfdoorsLines() {
    return {
        "12",               // 1 record
        "JOHN DOE",         // 2
        "SECRET",           // 3
        "JOHN",             // 4 first name
        "2400",             // 5 speed
        "1",                // 6 port
        "45",               // 7 minutes left
        "1024",             // 8
        "C:\\BBS\\GFILES",  // 9
        "TRUE",             // 10 ANSI
        "30",               // 11 security
        "3",                // 12
        "9",                // 13
        "0",                // 14
        "47100",            // 15 call began, seconds since midnight
        "60",               // 16
        "FALSE",            // 17
        "FALSE",            // 18
        "FALSE",            // 19
        "0",                // 20
        "TRUE",             // 21 error correcting
        "FALSE",            // 22
        "0",                // 23
        "2",                // 24 node
        "0",                // 25
        "1",                // 26
        "1024",             // 27
        "100",              // 28
        "50",               // 29
        "300",              // 30
        "217-555-1212",     // 31
        "SPRINGFIELD, IL",  // 32
        "19200",            // 33
    };
}

// A caller's TRIBBS.SYS.
inline std::vector<std::string> TribbsLines() {
    return {
        "12",               // 1 record
        "JOHN DOE",         // 2
        "SECRET",           // 3
        "30",               // 4 security
        "N",                // 5 expert
        "Y",                // 6 ANSI
        "45",               // 7 minutes left
        "217-555-1212",     // 8
        "SPRINGFIELD, IL",  // 9
        "01/01/70",         // 10
        "2",                // 11 node
        "1",                // 12 port
        "2400",             // 13 speed
        "19200",            // 14 locked
        "N",                // 15
        "Y",                // 16 error correcting
        "Kestrel BBS",      // 17
        "SYSOP NAME",       // 18
    };
}

// A telnet caller's DOOR32.SYS.
inline std::vector<std::string> Door32TelnetLines() {
    return {
        "2",                // 1 comm type
        "7",                // 2 socket
        "38400",            // 3 baud
        "Mystic 1.12 A48",  // 4 BBS
        "12",               // 5 user record
        "John Doe",         // 6 real name
        "Johnny",           // 7 handle
        "30",               // 8 security
        "45",               // 9 minutes left
        "1",                // 10 emulation
        "3",                // 11 node
    };
}

}  // namespace kestrel::testing
