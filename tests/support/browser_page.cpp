// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/browser_page.h"

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <set>
#include <sstream>

#include "platform/screen/cp437.h"
#include "support/run_program.h"

namespace kestrel::testing {

namespace {

// A browser that starts, loads one local file and prints it takes well
// under a second; the bound is for a machine under load.
constexpr int kBrowserTimeoutMs = 60000;

std::string Words(const std::string& text) {
    std::string out;
    bool blank = false;
    for (const char c : text) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            blank = true;
            continue;
        }
        if (blank && !out.empty()) out += ' ';
        blank = false;
        out += c;
    }
    return out;
}

// A program named without a directory is looked for on PATH; empty when
// there is none.
std::string OnPath(const std::string& name) {
    if (name.find('/') != std::string::npos) return ::access(name.c_str(), X_OK) == 0 ? name : "";
    std::istringstream path(std::getenv("PATH") != nullptr ? std::getenv("PATH") : "");
    for (std::string dir; std::getline(path, dir, ':');) {
        const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return "";
}

std::string BrowserProgram() {
    const char* named = std::getenv("KESTREL_CHROMIUM");
    return OnPath(named != nullptr && *named != '\0' ? named : "chromium");
}

std::string TextOf(xmlNode* node) {
    xmlChar* content = xmlNodeGetContent(node);
    std::string text = content != nullptr ? reinterpret_cast<const char*>(content) : "";
    xmlFree(content);
    return text;
}

bool Named(const xmlNode* node, const char* name) {
    return node != nullptr && node->type == XML_ELEMENT_NODE &&
           xmlStrcmp(node->name, reinterpret_cast<const xmlChar*>(name)) == 0;
}

void Collect(xmlNode* node, BrowserPage& page) {
    for (; node != nullptr; node = node->next) {
        if (node->type != XML_ELEMENT_NODE) continue;
        page.elements.emplace_back(reinterpret_cast<const char*>(node->name));
        if (Named(node, "title")) page.title = TextOf(node);
        if (Named(node, "h1") || Named(node, "h2")) page.headings.push_back(TextOf(node));
        if (Named(node, "tr") && Named(node->parent, "tbody")) {
            std::string row;
            for (xmlNode* cell = node->children; cell != nullptr; cell = cell->next) {
                if (Named(cell, "td")) row += " " + TextOf(cell);
            }
            page.rows.push_back(Words(row));
        }
        Collect(node->children, page);
    }
}

void ReadDocument(const std::string& dom, BrowserPage& page) {
    const std::unique_ptr<xmlDoc, void (*)(xmlDoc*)> doc(htmlReadMemory(dom.data(), static_cast<int>(dom.size()),
                                                                        "page.html", "UTF-8",
                                                                        HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING |
                                                                            HTML_PARSE_NONET),
                                                         xmlFreeDoc);
    if (doc == nullptr) {
        page.problem = "the browser's document could not be read:\n" + dom;
        return;
    }
    Collect(xmlDocGetRootElement(doc.get()), page);
}

}  // namespace

BrowserPage LoadInBrowser(const std::filesystem::path& file) {
    BrowserPage page;
    const std::string browser = BrowserProgram();
    if (browser.empty()) {
        page.problem =
            "no chromium to load the page in (KESTREL_CHROMIUM, else chromium on PATH): install Debian's chromium "
            "(scripts/install-deps.sh test), or name the browser in KESTREL_CHROMIUM";
        return page;
    }
    char pattern[] = "/tmp/kestrel-browser-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
        page.problem = "no directory for the browser's profile";
        return page;
    }
    const std::filesystem::path profile = pattern;
    std::vector<std::string> argv = {browser,
                                     "--headless",
                                     "--disable-gpu",
                                     "--no-first-run",
                                     "--disable-background-networking",
                                     "--disable-component-update",
                                     "--disable-sync",
                                     "--user-data-dir=" + profile.string()};
    // Chromium's sandbox refuses to run as root; every other user keeps it.
    if (::geteuid() == 0) argv.emplace_back("--no-sandbox");
    argv.push_back("--dump-dom");
    argv.push_back("file://" + std::filesystem::absolute(file).string());
    const ProgramRun run = RunProgram(argv, profile, kBrowserTimeoutMs);
    std::error_code ignored;
    std::filesystem::remove_all(profile, ignored);
    if (run.status != 0 || run.out.empty()) {
        page.problem = browser + " ended with status " + std::to_string(run.status) + " and no document:\n" + run.err;
        return page;
    }
    ReadDocument(run.out, page);
    return page;
}

std::vector<std::string> ForeignElements(const BrowserPage& page) {
    static const std::set<std::string> kBoardPageElements = {"html", "head",  "meta",  "title", "style", "body", "h1",
                                                             "h2",   "table", "thead", "tbody", "tr",    "th",   "td"};
    std::vector<std::string> foreign;
    for (const std::string& element : page.elements) {
        if (kBoardPageElements.count(element) == 0) foreign.push_back(element);
    }
    return foreign;
}

std::vector<std::string> PlainBulletinRows(const std::string& bulletin, size_t firstRow) {
    std::vector<std::string> rows;
    std::istringstream lines(bulletin);
    size_t number = 0;
    for (std::string line; std::getline(lines, line); ++number) {
        if (number < firstRow) continue;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string row = Words(Cp437ToUtf8(line));
        if (row.empty()) break;
        rows.push_back(row);
    }
    return rows;
}

}  // namespace kestrel::testing
