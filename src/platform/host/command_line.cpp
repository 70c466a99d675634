// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/host/command_line.h"

#include <algorithm>
#include <string_view>

namespace kestrel {

namespace {

std::string UpperCase(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

bool AllDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The switches of the form NAME=value and where each keeps its value.
struct Setting {
    std::string_view name;
    std::string CommandLine::*value;
};
constexpr Setting kSettings[] = {
    {"DROPFILE=", &CommandLine::dropFile},
    {"NODE=", &CommandLine::node},
    {"SOCKET=", &CommandLine::socket},
    {"CHARSET=", &CommandLine::charset},
};

std::string Quoted(std::string_view word) { return "\"" + std::string(word) + "\""; }

// The first reason found is the one told.
void Refuse(std::string& refusal, const std::string& reason) {
    if (refusal.empty()) refusal = reason;
}

// "/n" and the NAME=value switches.
bool TakeValueSwitch(const std::string& word, const std::string& upper, CommandLine& line, std::string& refusal) {
    if (upper.size() > 1 && upper[0] == '/' && AllDigits(upper.substr(1))) {
        if (line.irqDigits.empty()) line.irqDigits = upper.substr(1, 2);
        return true;
    }
    for (const Setting& setting : kSettings) {
        if (!upper.starts_with(setting.name)) continue;
        line.*setting.value = word.substr(setting.name.size());
        if (word.size() == setting.name.size()) Refuse(refusal, Quoted(word) + " gives no value");
        return true;
    }
    return false;
}

// Takes one argument that is a switch; false when it is none.
bool TakeSwitch(const std::string& word, CommandLine& line, std::string& refusal) {
    const std::string upper = UpperCase(word);
    if (upper == "LOCAL") {
        line.local = true;
    } else if (upper == "FD") {
        line.fossil = true;
    } else if (upper == "%IRQ%" || upper == "/%IRQ%" || upper == "*%IRQ%") {
        line.irqFromEnvironment = true;
    } else {
        return TakeValueSwitch(word, upper, line, refusal);
    }
    return true;
}

constexpr struct {
    std::string_view word;
    InformationOption option;
} kInformationOptions[] = {
    {"--help", InformationOption::Help},
    {"-h", InformationOption::Help},
    {"--version", InformationOption::Version},
    {"-V", InformationOption::Version},
};

}  // namespace

InformationOption InformationOptionOf(std::string_view word) {
    for (const auto& known : kInformationOptions) {
        if (word == known.word) return known.option;
    }
    return InformationOption::None;
}

CommandLineReading ReadCommandLine(const std::vector<std::string>& arguments) {
    CommandLineReading reading;
    std::string& refusal = reading.refusal;
    for (const std::string& word : arguments) {
        if (word.empty()) continue;  // a BBS variable that stood for nothing
        if (TakeSwitch(word, reading.line, refusal)) continue;
        if (InformationOptionOf(word) != InformationOption::None) {
            Refuse(refusal, Quoted(word) + " takes no arguments");
        } else if (word.starts_with("-")) {
            Refuse(refusal, Quoted(word) + " is no option of the door");
        } else if (reading.line.configurationPath.empty()) {
            reading.line.configurationPath = word;
        } else {
            Refuse(refusal, Quoted(word) + " is no switch, and the configuration file is " +
                                Quoted(reading.line.configurationPath));
        }
    }
    return reading;
}

}  // namespace kestrel
