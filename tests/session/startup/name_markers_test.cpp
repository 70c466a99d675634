// SPDX-License-Identifier: GPL-2.0-or-later
// The %NAME% markers of the drop-file path, replaced without a session: the
// path upper-cased for choosing the reader and as spelled for finding it.
#include "session/startup/name_markers.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace kestrel::testing {
namespace {

struct SpellingCase {
    const char* line;
    const char* node;  // NODE= on the command line
    const char* upperCased;
    const char* asSpelled;
};

TEST(SubstituteMarkers, KeepsTheSpellingBesideTheUpperCasedPath) {
    setenv("KG_MARKER_DIR", "Bbs/Node", 1);
    setenv("kg_lower", "Low", 1);
    unsetenv("KG_LOWER");
    unsetenv("KG_UNSET");
    unsetenv("NODE");
    const SpellingCase cases[] = {
        {"/bbs/Door.Sys", "", "/BBS/DOOR.SYS", "/bbs/Door.Sys"},
        {"/%KG_MARKER_DIR%/door.sys", "", "/Bbs/Node/DOOR.SYS", "/Bbs/Node/door.sys"},
        {"/%kg_marker_dir%/x", "", "/Bbs/Node/X", "/Bbs/Node/x"},
        {"/%kg_lower%/d", "", "/Low/D", "/Low/d"},
        {"/n%KG_UNSET%/d", "", "/N/D", "/n/d"},
        {"/n%node%/d", "5", "/N5/D", "/n5/d"},
        {"/n%NODE%/d", "", "/N/D", "/n/d"},
        {"/100%/a%b/%%/c", "", "/100%/A%B/%%/C", "/100%/a%b/%%/c"},
        {"/a%KG_MARKER_DIR%b%", "", "/ABbs/NodeB%", "/aBbs/Nodeb%"},
    };
    for (const SpellingCase& c : cases) {
        SCOPED_TRACE(c.line);
        CommandLine switches;
        switches.node = c.node;
        const DropFileSpelling spelling = SubstituteMarkers(c.line, switches);
        EXPECT_EQ(spelling.upperCased, c.upperCased);
        EXPECT_EQ(spelling.asSpelled, c.asSpelled);
    }
    unsetenv("KG_MARKER_DIR");
    unsetenv("kg_lower");
}

}  // namespace
}  // namespace kestrel::testing
