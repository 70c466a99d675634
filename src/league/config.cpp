// SPDX-License-Identifier: GPL-2.0-or-later
#include "league/config.h"

#include <cstring>
#include <filesystem>

#include "core/text.h"
#include "platform/files/file_errors.h"
#include "platform/files/line_readers.h"
#include "platform/files/paths.h"

namespace kestrel {

namespace {

// What a set-up name sets: a text, a path or an address.
enum class ValueKind { Text, Path, Address };

struct SetupName {
    const char* name;
    ValueKind kind;
    bool required;
    std::string LeagueConfig::*text;
};

constexpr SetupName kSetupNames[] = {
    {"League", ValueKind::Text, true, &LeagueConfig::league},
    {"Address", ValueKind::Address, true, nullptr},
    {"BbsName", ValueKind::Text, true, &LeagueConfig::bbsName},
    {"Members", ValueKind::Path, true, &LeagueConfig::members},
    {"Outbound", ValueKind::Path, true, &LeagueConfig::outbound},
    {"Inbound", ValueKind::Path, true, &LeagueConfig::inbound},
    {"SecretKey", ValueKind::Path, true, &LeagueConfig::secretKey},
    {"Bulletin", ValueKind::Path, true, &LeagueConfig::bulletin},
    {"Hub", ValueKind::Address, false, nullptr},
};

// A line without its comment: ';' starts one at the start of the line or
// after a blank, so that a value may hold one ("BbsName = Joe's; Place").
std::string WithoutComment(const std::string& line) {
    constexpr const char* kBlanks = " \t";
    for (size_t at = line.find(';'); at != std::string::npos; at = line.find(';', at + 1)) {
        if (at == 0) return "";
        if (std::strchr(kBlanks, line[at - 1]) != nullptr) {
            const size_t last = line.find_last_not_of(kBlanks, at - 1);
            return last == std::string::npos ? "" : line.substr(0, last + 1);
        }
    }
    return line;
}

std::string AbsoluteAgainst(const std::string& base, const std::string& path) {
    const std::filesystem::path given(path);
    if (given.is_absolute()) return given.lexically_normal().string();
    return (std::filesystem::path(base) / given).lexically_normal().string();
}

bool SetValue(LeagueConfig& config, const SetupName& entry, const std::string& value, const std::string& base) {
    switch (entry.kind) {
    case ValueKind::Text: config.*entry.text = value; return true;
    case ValueKind::Path: config.*entry.text = AbsoluteAgainst(base, value); return true;
    case ValueKind::Address: {
        const auto address = ParseFtnAddress(value);
        if (!address) return false;
        if (ToLower(entry.name) == "hub") {
            config.hub = *address;
        } else {
            config.address = *address;
        }
        return true;
    }
    }
    return false;
}

}  // namespace

LeagueConfig ParseLeagueConfig(std::string_view text, const std::string& baseDirectory,
                               std::vector<std::string>& problems) {
    LeagueConfig config;
    config.doorDirectory = AbsoluteAgainst(CurrentDirectory(), baseDirectory);
    int seenOnLine[std::size(kSetupNames)] = {};
    auto reader = LineReader::FromText(std::string(text));
    std::string line;
    for (int number = 1; reader->ReadLine(line); ++number) {
        const std::string content = Trim(WithoutComment(line));
        if (content.empty()) continue;
        const size_t equals = content.find('=');
        const std::string where = "line " + std::to_string(number) + ": ";
        if (equals == std::string::npos) {
            problems.push_back(where + "no \"Name = value\"");
            continue;
        }
        const std::string name = ToLower(Trim(content.substr(0, equals)));
        const std::string value = Trim(content.substr(equals + 1));
        size_t k = 0;
        while (k < std::size(kSetupNames) && ToLower(kSetupNames[k].name) != name) ++k;
        if (k == std::size(kSetupNames)) {
            problems.push_back(where + "unknown name \"" + Trim(content.substr(0, equals)) + "\"");
        } else if (seenOnLine[k] != 0) {
            // Which of the two was meant is not for the door to guess.
            problems.push_back(where + kSetupNames[k].name + " is given a second time (first on line " +
                               std::to_string(seenOnLine[k]) + ")");
        } else if (value.empty()) {
            problems.push_back(where + kSetupNames[k].name + " has no value");
        } else if (!SetValue(config, kSetupNames[k], value, config.doorDirectory)) {
            problems.push_back(where + kSetupNames[k].name + " = \"" + value + "\" is not an address zone:net/node");
        } else {
            seenOnLine[k] = number;
        }
    }
    for (size_t k = 0; k < std::size(kSetupNames); ++k) {
        if (kSetupNames[k].required && seenOnLine[k] == 0)
            problems.push_back(std::string(kSetupNames[k].name) + " is missing");
    }
    return config;
}

FileResult LoadLeagueConfig(const std::string& path, LeagueConfig& config, std::vector<std::string>& problems) {
    std::string text;
    FileResult read;
    if (!ReadWholeFile(path, text, read)) return Worded(read, "cannot be read: " + FailureReason(read.failure));
    const std::string directory = std::filesystem::path(path).parent_path().string();
    config = ParseLeagueConfig(text, directory.empty() ? "." : directory, problems);
    return {};
}

}  // namespace kestrel
