// SPDX-License-Identifier: GPL-2.0-or-later
#include "game/league/standings_store.h"

#include <algorithm>
#include <charconv>
#include <iterator>

#include "door/core/text.h"
#include "game/records/quoted_items.h"
#include "platform/files/line_readers.h"
#include "platform/files/replacements.h"

namespace kestrel {

namespace {

constexpr std::string_view kStateMagic = "Kestrel-Golf-League-State: 1";

std::string RoundItems(const LeagueRound& round) {
    return std::to_string(round.score) + "," + round.date + "," + QuotedItem(round.name);
}

bool ParseRoundItems(std::string_view text, LeagueRound& round) {
    std::vector<std::string> items;
    if (!ReadDelimitedItems(text, items) || items.size() != 3) return false;
    round.date = items[1];
    round.name = items[2];
    return WholeNumberValue(items[0], round.score) && IsPossibleRound(round.score, round.date);
}

bool ParseNumber(std::string_view text, uint64_t& value) {
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && ec == std::errc() && ptr == text.data() + text.size();
}

// "<heard at> <held of ours, or -> <refused since>" of a Link line.
bool ParseLink(std::string_view text, MemberLink& link) {
    const size_t first = text.find(' ');
    const size_t second = first == std::string_view::npos ? first : text.find(' ', first + 1);
    if (second == std::string_view::npos) return false;
    uint64_t heard = 0;
    const std::string_view held = text.substr(first + 1, second - first - 1);
    link.toldHeld = held != "-";
    if (!ParseNumber(text.substr(0, first), heard) || !ParseNumber(text.substr(second + 1), link.refusedSince) ||
        (link.toldHeld && !ParseNumber(held, link.heldOfOurs))) {
        return false;
    }
    link.heardAt = static_cast<int64_t>(heard);
    return true;
}

// "<address> <word>" split in two.
bool AddressAndWord(std::string_view text, FtnAddress& address, std::string_view& word) {
    const size_t blank = text.find(' ');
    if (blank == std::string_view::npos) return false;
    const auto parsed = ParseFtnAddress(text.substr(0, blank));
    if (!parsed) return false;
    address = *parsed;
    word = text.substr(blank + 1);
    return !word.empty();
}

// The year, month and day of a mm-dd-yyyy date as one number that orders.
long DateKey(const std::string& date) {
    long month = 0, day = 0, year = 0;
    WholeNumberValue(date.substr(0, 2), month);
    WholeNumberValue(date.substr(3, 2), day);
    WholeNumberValue(date.substr(6, 4), year);
    return year * 10000 + month * 100 + day;
}

}  // namespace

bool RanksBefore(const LeagueRound& a, const LeagueRound& b) {
    if (a.score != b.score) return a.score < b.score;
    const long dateA = DateKey(a.date);
    const long dateB = DateKey(b.date);
    if (dateA != dateB) return dateA < dateB;
    return a.name < b.name;
}

std::vector<LeagueRound> BestRounds(std::vector<LeagueRound> rounds) {
    const size_t kept = std::min(rounds.size(), kKeptRoundsPerOrigin);
    std::partial_sort(rounds.begin(), rounds.begin() + static_cast<std::ptrdiff_t>(kept), rounds.end(), RanksBefore);
    // A new vector of just the kept rounds: a thousand origins that each
    // sent a hundred rounds would otherwise keep room for all of them.
    return std::vector<LeagueRound>(std::make_move_iterator(rounds.begin()),
                                    std::make_move_iterator(rounds.begin() + static_cast<std::ptrdiff_t>(kept)));
}

std::string LeagueStateText(const LeagueState& state) {
    std::string text = std::string(kStateMagic) + "\n";
    text += "Sequence: " + std::to_string(state.lastSequence) + "\n";
    if (state.standingsSequence != 0) {
        text += "Standings: " + std::to_string(state.standingsSequence) + " " + state.standingsDigest + "\n";
    }
    for (const auto& [destination, digest] : state.sentDigests) {
        text += "Sent: " + AddressText(destination) + " " + digest + "\n";
    }
    for (const auto& [member, link] : state.links) {
        text += "Link: " + AddressText(member) + " " + std::to_string(link.heardAt) + " " +
                (link.toldHeld ? std::to_string(link.heldOfOurs) : std::string("-")) + " " +
                std::to_string(link.refusedSince) + "\n";
    }
    for (const auto& [origin, standings] : state.origins) {
        text += "Origin: " + AddressText(origin) + " " + std::to_string(standings.sequence) + "\n";
        for (const LeagueRound& round : standings.rounds) text += "Round: " + RoundItems(round) + "\n";
    }
    return text;
}

LeagueState ParseLeagueState(const std::string& text, std::vector<std::string>& problems) {
    LeagueState state;
    OriginStandings* current = nullptr;
    auto reader = LineReader::FromText(text);
    std::string line;
    for (int number = 1; reader->ReadLine(line); ++number) {
        if (number == 1 && line == kStateMagic) continue;
        const size_t colon = line.find(": ");
        const std::string_view field = std::string_view(line).substr(0, colon);
        const std::string_view value = colon == std::string::npos ? "" : std::string_view(line).substr(colon + 2);
        FtnAddress address;
        std::string_view word;
        LeagueRound round;
        bool used = true;
        if (field == "Origin") current = nullptr;  // rounds of a damaged origin line go nowhere
        if (field == "Sequence") {
            used = ParseNumber(value, state.lastSequence);
        } else if (field == "Standings") {
            const size_t blank = value.find(' ');
            used = blank != std::string_view::npos && ParseNumber(value.substr(0, blank), state.standingsSequence);
            if (used) state.standingsDigest = std::string(value.substr(blank + 1));
        } else if (field == "Link" && AddressAndWord(value, address, word)) {
            used = ParseLink(word, state.links[address]);
        } else if (field == "Sent" && AddressAndWord(value, address, word)) {
            state.sentDigests[address] = std::string(word);
        } else if (field == "Origin" && AddressAndWord(value, address, word)) {
            current = &state.origins[address];
            used = ParseNumber(word, current->sequence);
        } else if (field == "Round" && current != nullptr && ParseRoundItems(value, round)) {
            current->rounds.push_back(std::move(round));
        } else {
            used = line.empty();
        }
        if (!used)
            problems.push_back("line " + std::to_string(number) + " skipped: \"" + EscapedExcerpt(line, 60) + "\"");
    }
    for (auto& [origin, standings] : state.origins) standings.rounds = BestRounds(std::move(standings.rounds));
    return state;
}

FileResult ReadLeagueState(const std::string& path, LeagueState& state, std::vector<std::string>& problems) {
    std::string text;
    FileResult error;
    if (!ReadWholeFile(path, text, error, Links::Refuse)) {
        if (error.code == ErrorCode::FileNotFound) {
            state = LeagueState{};
            return {};
        }
        return error;
    }
    state = ParseLeagueState(text, problems);
    return {};
}

FileResult WriteLeagueState(const std::string& path, const LeagueState& state) {
    return WriteFileAtomic(path, LeagueStateText(state), Links::Refuse);
}

}  // namespace kestrel
