// SPDX-License-Identifier: GPL-2.0-or-later
#include "league/standings_store.h"

#include <algorithm>
#include <charconv>
#include <iterator>

#include "core/text.h"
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
    size_t size = 0;
    for (const auto& [origin, standings] : state.origins) size += standings.storedRounds.size() + 64;
    std::string text;
    text.reserve(size + 64 * (state.links.size() + state.sentDigests.size()) + 256);
    text += std::string(kStateMagic) + "\n";
    text += "Sequence: " + std::to_string(state.lastSequence) + "\n";
    if (state.standingsSequence != 0) {
        text += "Standings: " + std::to_string(state.standingsSequence) + " " + state.standingsDigest + "\n";
    }
    if (state.queuesTracked) text += "Queues: tracked\n";
    for (const FtnAddress& destination : state.unlisted) text += "Unlisted: " + AddressText(destination) + "\n";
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
        text += standings.storedRounds;
        if (!standings.storedRounds.empty() && standings.storedRounds.back() != '\n') text += '\n';
        for (const LeagueRound& round : standings.rounds) text += "Round: " + RoundItems(round) + "\n";
    }
    return text;
}

LeagueState ParseLeagueState(std::string text, std::vector<std::string>& problems) {
    LeagueState state;
    state.readText = std::make_shared<const std::string>(std::move(text));
    OriginStandings* current = nullptr;
    std::string_view rest = *state.readText;
    for (int number = 1; !rest.empty(); ++number) {
        const size_t end = rest.find('\n');
        const std::string_view whole = rest.substr(0, end == std::string_view::npos ? rest.size() : end + 1);
        rest.remove_prefix(whole.size());
        std::string_view line = whole;
        if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (number == 1 && line == kStateMagic) continue;
        constexpr std::string_view kRound = "Round: ";
        if (current != nullptr && line.substr(0, kRound.size()) == kRound) {
            // An origin's rounds follow its line: they are read when a
            // board needs them (see ForEachRound).
            std::string_view& stored = current->storedRounds;
            if (stored.data() + stored.size() == whole.data()) {
                stored = std::string_view(stored.data(), stored.size() + whole.size());
            } else {
                problems.push_back("line " + std::to_string(number) + " skipped: a round apart from its origin: \"" +
                                   EscapedExcerpt(line, 60) + "\"");
            }
            continue;
        }
        const size_t colon = line.find(": ");
        const std::string_view field = line.substr(0, colon);
        const std::string_view value = colon == std::string_view::npos ? "" : line.substr(colon + 2);
        FtnAddress address;
        std::string_view word;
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
        } else if (field == "Queues") {
            state.queuesTracked = used = value == "tracked";
        } else if (field == "Unlisted" && ParseFtnAddress(value)) {
            state.unlisted.insert(*ParseFtnAddress(value));
        } else if (field == "Sent" && AddressAndWord(value, address, word)) {
            state.sentDigests[address] = std::string(word);
        } else if (field == "Origin" && AddressAndWord(value, address, word)) {
            current = &state.origins[address];
            current->storedRounds = std::string_view(whole.data() + whole.size(), 0);
            used = ParseNumber(word, current->sequence);
        } else {
            used = line.empty();
        }
        if (!used)
            problems.push_back("line " + std::to_string(number) + " skipped: \"" + EscapedExcerpt(line, 60) + "\"");
    }
    return state;
}

void ForEachRound(const OriginStandings& standings, const std::function<bool(long score)>& worth,
                  const std::function<void(LeagueRound&& round)>& take) {
    for (const LeagueRound& round : standings.rounds) take(LeagueRound(round));
    std::string_view rest = standings.storedRounds;
    constexpr size_t kPrefix = 7;  // "Round: "
    while (!rest.empty()) {
        const size_t end = std::min(rest.find('\n'), rest.size());
        std::string_view items = rest.substr(std::min(kPrefix, end), end - std::min(kPrefix, end));
        if (!items.empty() && items.back() == '\r') items.remove_suffix(1);
        rest.remove_prefix(std::min(end + 1, rest.size()));
        long score = 0;
        const auto [ptr, ec] = std::from_chars(items.data(), items.data() + items.size(), score);
        LeagueRound round;
        if (ec != std::errc() || ptr == items.data() + items.size() || *ptr != ',' || !worth(score) ||
            !ParseRoundItems(items, round)) {
            continue;
        }
        take(std::move(round));
    }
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
    state = ParseLeagueState(std::move(text), problems);
    return {};
}

FileResult WriteLeagueState(const std::string& path, const LeagueState& state) {
    return WriteFileAtomic(path, LeagueStateText(state), Links::Refuse);
}

}  // namespace kestrel
