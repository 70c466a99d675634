// SPDX-License-Identifier: GPL-2.0-or-later
// The items of a line of the game's text files: quoted texts, comma-separated
// items, whole numbers and dates.
#include "game/records/quoted_items.h"

#include "core/text.h"

namespace kestrel {

std::string QuotedItem(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        switch (c) {
        case '"': out += "\"\""; break;
        case '\r': out += "\"r"; break;
        case '\n': out += "\"n"; break;
        default: out += c; break;
        }
    }
    out += '"';
    return out;
}

bool ReadDelimitedItems(std::string_view line, std::vector<std::string>& items) {
    items.clear();
    size_t pos = 0;
    const auto skipBlanks = [&] {
        while (pos < line.size() && line[pos] == ' ') ++pos;
    };
    for (;;) {
        skipBlanks();
        std::string item;
        if (pos < line.size() && line[pos] == '"') {
            ++pos;
            for (;;) {
                if (pos >= line.size()) return false;  // no closing quote
                const char c = line[pos];
                const char next = pos + 1 < line.size() ? line[pos + 1] : '\0';
                if (c != '"') {
                    item += c;
                    ++pos;
                } else if (next == '"') {
                    item += '"';
                    pos += 2;
                } else if (next == 'r') {
                    item += '\r';
                    pos += 2;
                } else if (next == 'n') {
                    item += '\n';
                    pos += 2;
                } else {
                    ++pos;
                    break;
                }
            }
            skipBlanks();
            if (pos < line.size() && line[pos] != ',') return false;  // text after the closing quote
        } else {
            const size_t comma = line.find(',', pos);
            const size_t end = comma == std::string_view::npos ? line.size() : comma;
            item = Trim(line.substr(pos, end - pos));
            if (item.find('"') != std::string::npos) return false;
            pos = end;
        }
        items.push_back(std::move(item));
        if (pos >= line.size()) return true;
        ++pos;  // the comma
    }
}

bool WholeNumberValue(std::string_view text, long& value) {
    if (text.empty() || text.size() > 9) return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

bool IsDateText(std::string_view text) {
    if (text.size() != 10 || text[2] != '-' || text[5] != '-') return false;
    for (size_t k = 0; k < text.size(); ++k) {
        if (k == 2 || k == 5) continue;
        if (text[k] < '0' || text[k] > '9') return false;
    }
    return true;
}

}  // namespace kestrel
