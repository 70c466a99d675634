// SPDX-License-Identifier: GPL-2.0-or-later
// A page as a real browser builds it: Debian's chromium, headless, loads the
// file and prints the document it made, which is read back here as the
// browser's elements and the texts of its table's rows.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kestrel::testing {

struct BrowserPage {
    std::string problem;  // empty when the browser loaded the page
    std::string title;
    std::vector<std::string> elements;  // the name of every element, in document order
    std::vector<std::string> headings;  // the texts of h1 and h2
    // Each row of the table's body: its cells' texts joined by one blank,
    // every run of white space as one blank.
    std::vector<std::string> rows;
};

// Loads the page in chromium (KESTREL_CHROMIUM names another browser;
// otherwise "chromium" on PATH), with no network and a profile of its own.
BrowserPage LoadInBrowser(const std::filesystem::path& page);

// The elements of the page that a board's page never has (the markup of a
// name that was run instead of shown, for one).
std::vector<std::string> ForeignElements(const BrowserPage& page);

// The rows of a plain bulletin, in UTF-8 as a browser shows them: its
// lines from firstRow on (counted from 0) that are not blank, up to the
// first blank one, each with every run of blanks as one blank.
std::vector<std::string> PlainBulletinRows(const std::string& bulletin, size_t firstRow);

}  // namespace kestrel::testing
