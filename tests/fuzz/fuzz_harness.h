// SPDX-License-Identifier: GPL-2.0-or-later
// The shared half of the drop-file fuzz targets. One input becomes the files
// of one drop-file session in a scratch directory; the session is started the
// way the door starts it (configuration file, reader chosen by the name),
// ended the way the door ends it (EndSession, writer for the kind), and its
// effects on the directory are checked:
//
//   - a reader that refuses the files changes none of them (only the error
//     log "PORTCO.ERR" may appear);
//   - a writer that refuses the session changes none of them either;
//   - a writer that succeeds leaves no stray or temporary files behind, and
//     what it wrote reads back and, after at most one more change, is
//     written again byte for byte the same;
//   - nothing at all is written outside the scratch directory.
//
// A broken rule aborts with a message, which the fuzzer reports as a crash
// and the corpus replay as a failed test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel::fuzz {

// The files of one session by name (upper case, as a BBS writes them).
using Files = std::map<std::string, std::string>;

struct DropSession {
    Files files;
    // Configuration line 1: the drop file's name in the scratch directory.
    std::string dropFile;
    // Raw text appended to the configuration after its four framework lines
    // (GTUSER.BBS takes the port and node from there).
    std::string configurationRest;
    // Added to the security level while the session runs, as the sysop's
    // keys do (the first session only).
    int32_t securityChange = 0;
    // Blanks out, before written files are compared, what a format is known
    // to change on every session (given a file's name and contents).
    std::function<std::string(const std::string&, const std::string&)> normalise;
};

// Splits the input at each "@@@@"; at most maxParts parts (the last takes the
// rest).
std::vector<std::string> SplitParts(std::string_view data, size_t maxParts);

// Runs the session and checks the rules above; aborts when one is broken.
void RunDropSession(const DropSession& session);

}  // namespace kestrel::fuzz
