// SPDX-License-Identifier: GPL-2.0-or-later
#include "league/packet.h"

#include <algorithm>
#include <charconv>

#include "core/text.h"
#include "game/records/quoted_items.h"

namespace kestrel {

namespace {

constexpr std::string_view kMagic = "Kestrel-Golf-League-Packet: ";
constexpr std::string_view kSignatureField = "Signature: ";
constexpr size_t kMaxSequenceDigits = 18;

struct FaultText {
    PacketFault fault;
    const char* text;
};

constexpr FaultText kFaultTexts[] = {
    {PacketFault::None, "accepted"},
    {PacketFault::TooLarge, "larger than a league packet can be"},
    {PacketFault::NotAPacket, "damaged: it does not start as a league packet"},
    {PacketFault::UnknownVersion, "a packet version this door does not know"},
    {PacketFault::Truncated, "truncated"},
    {PacketFault::Damaged, "damaged"},
    {PacketFault::Unsigned, "not signed"},
    {PacketFault::WrongLeague, "from another league"},
    {PacketFault::UnknownOrigin, "from an address that is not in the member list"},
    {PacketFault::BadSignature, "signature does not match the origin's key"},
    {PacketFault::ImpossibleRound, "a round with an impossible score or date"},
    {PacketFault::SequenceTooLarge, "a sequence above the highest a member may use"},
    {PacketFault::NotARegularFile, "not a regular file"},
    {PacketFault::NotAPacketName, "named like a league packet, but not kg-<zone>-<net>-<node>-<sequence>.klp"},
    {PacketFault::NotNewer, "not newer than the last packet taken in from its origin"},
    {PacketFault::NameMismatch, "file name does not match the packet's origin and sequence"},
    {PacketFault::OwnOrigin, "made by this BBS itself"},
    {PacketFault::SymbolicLink, "a symbolic link, which is not followed"},
};

bool ParseSequence(std::string_view text, uint64_t& value) {
    if (text.empty() || text.size() > kMaxSequenceDigits || text[0] == '0') return false;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && ptr == text.data() + text.size();
}

// Reads the packet's lines one by one. Every line must end with LF: a
// last line without one means the file was cut.
class LineCursor {
public:
    explicit LineCursor(std::string_view bytes) : rest_(bytes) {}

    enum class Next { Line, End, Cut };
    Next Take(std::string_view& line) {
        if (rest_.empty()) return Next::End;
        const size_t end = rest_.find('\n');
        if (end == std::string_view::npos) return Next::Cut;
        line = rest_.substr(0, end);
        rest_.remove_prefix(end + 1);
        return Next::Line;
    }
    const char* Position() const { return rest_.data(); }

private:
    std::string_view rest_;
};

// The value of the "Field: value" line that must come next.
PacketFault TakeField(LineCursor& cursor, std::string_view field, std::string_view& value) {
    std::string_view line;
    switch (cursor.Take(line)) {
    case LineCursor::Next::End:
    case LineCursor::Next::Cut: return PacketFault::Truncated;
    case LineCursor::Next::Line: break;
    }
    if (line.size() < field.size() + 2 || line.substr(0, field.size()) != field ||
        line.substr(field.size(), 2) != ": ") {
        return PacketFault::Damaged;
    }
    value = line.substr(field.size() + 2);
    return value.empty() || value.find('\r') != std::string_view::npos ? PacketFault::Damaged : PacketFault::None;
}

PacketFault ParseRound(std::string_view text, LeagueRound& round) {
    std::vector<std::string> items;
    if (!ReadDelimitedItems(text, items) || items.size() != 3) return PacketFault::Damaged;
    round.date = items[1];
    round.name = items[2];
    if (!WholeNumberValue(items[0], round.score) || !IsDateText(round.date) || round.name.empty() ||
        round.name.size() > kMaxPlayerNameBytes) {
        return PacketFault::Damaged;
    }
    return IsPossibleRound(round.score, round.date) ? PacketFault::None : PacketFault::ImpossibleRound;
}

PacketFault ReadHeader(LineCursor& cursor, LeaguePacket& packet, size_t& rounds) {
    std::string_view value;
    PacketFault fault = PacketFault::None;
    const auto field = [&](std::string_view name) {
        if (fault == PacketFault::None) fault = TakeField(cursor, name, value);
        return fault == PacketFault::None;
    };
    if (field("League")) packet.league = value;
    if (field("Origin")) {
        const auto origin = ParseFtnAddress(value);
        if (origin) packet.origin = *origin;
        else fault = PacketFault::Damaged;
    }
    if (field("Sequence") && !ParseSequence(value, packet.sequence)) fault = PacketFault::Damaged;
    if (field("Created")) packet.created = value;
    long count = 0;
    if (field("Rounds") && (!WholeNumberValue(value, count) || static_cast<size_t>(count) > kMaxPacketRounds)) {
        fault = PacketFault::Damaged;
    }
    rounds = static_cast<size_t>(count);
    return fault;
}

// "<zone:net/node> <sequence>" of a Held line.
bool ParseHeld(std::string_view text, HeldSequence& held) {
    const size_t blank = text.find(' ');
    if (blank == std::string_view::npos) return false;
    const auto origin = ParseFtnAddress(text.substr(0, blank));
    if (!origin) return false;
    held.origin = *origin;
    return ParseSequence(text.substr(blank + 1), held.sequence);
}

// The Holds count and its Held lines, each address after the one before.
PacketFault ReadHeld(LineCursor& cursor, LeaguePacket& packet) {
    std::string_view value;
    long count = 0;
    PacketFault fault = TakeField(cursor, "Holds", value);
    if (fault != PacketFault::None) return fault;
    if (!WholeNumberValue(value, count) || count < 0 || static_cast<size_t>(count) > kMaxPacketHeld) {
        return PacketFault::Damaged;
    }
    packet.held.reserve(static_cast<size_t>(count));
    for (long k = 0; k < count; ++k) {
        HeldSequence held;
        fault = TakeField(cursor, "Held", value);
        if (fault != PacketFault::None) return fault;
        if (!ParseHeld(value, held) || (!packet.held.empty() && !(packet.held.back().origin < held.origin))) {
            return PacketFault::Damaged;
        }
        packet.held.push_back(held);
    }
    return PacketFault::None;
}

int VersionOf(std::string_view text) {
    for (int version = kFirstPacketVersion; version <= kPacketVersion; ++version) {
        if (text == std::to_string(version)) return version;
    }
    return 0;
}

}  // namespace

bool IsPossibleRound(long score, std::string_view date) {
    long month = 0, day = 0, year = 0;
    if (score < kFewestRoundStrokes || !IsDateText(date) || !WholeNumberValue(date.substr(0, 2), month) ||
        !WholeNumberValue(date.substr(3, 2), day) || !WholeNumberValue(date.substr(6, 4), year)) {
        return false;
    }
    constexpr int kDaysInMonth[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > kDaysInMonth[month - 1]) return false;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month != 2 || day < 29 || leap;
}

const char* PacketFaultText(PacketFault fault) {
    for (const FaultText& entry : kFaultTexts) {
        if (entry.fault == fault) return entry.text;
    }
    return "refused";
}

std::string EncodePacket(const LeaguePacket& packet, const SigningKey& key) {
    std::string text = std::string(kMagic) + std::to_string(packet.version) + "\n";
    text += "League: " + packet.league + "\n";
    text += "Origin: " + AddressText(packet.origin) + "\n";
    text += "Sequence: " + std::to_string(packet.sequence) + "\n";
    text += "Created: " + packet.created + "\n";
    text += "Rounds: " + std::to_string(packet.rounds.size()) + "\n";
    for (const LeagueRound& round : packet.rounds) {
        text += "Round: " + std::to_string(round.score) + "," + round.date + "," + QuotedItem(round.name) + "\n";
    }
    if (packet.version >= 2) {
        text += "Holds: " + std::to_string(packet.held.size()) + "\n";
        for (const HeldSequence& held : packet.held) {
            text += "Held: " + AddressText(held.origin) + " " + std::to_string(held.sequence) + "\n";
        }
    }
    text += std::string(kSignatureField) + SignatureText(key.Sign(text)) + "\n";
    return text;
}

ReadPacketResult ReadPacket(std::string_view bytes) {
    ReadPacketResult result;
    if (bytes.size() > kMaxPacketBytes) {
        result.fault = PacketFault::TooLarge;
        return result;
    }
    LineCursor cursor(bytes);
    std::string_view line;
    const LineCursor::Next first = cursor.Take(line);
    if (first != LineCursor::Next::Line || line.substr(0, kMagic.size()) != kMagic) {
        // A cut first line that still starts like a packet was cut.
        const bool cutPacket = first == LineCursor::Next::Cut &&
                               bytes.substr(0, std::min(bytes.size(), kMagic.size())) ==
                                   kMagic.substr(0, std::min(bytes.size(), kMagic.size()));
        result.fault = cutPacket ? PacketFault::Truncated : PacketFault::NotAPacket;
        return result;
    }
    result.packet.version = VersionOf(line.substr(kMagic.size()));
    if (result.packet.version == 0) {
        result.fault = PacketFault::UnknownVersion;
        return result;
    }
    size_t rounds = 0;
    result.fault = ReadHeader(cursor, result.packet, rounds);
    for (size_t k = 0; k < rounds && result.fault == PacketFault::None; ++k) {
        std::string_view value;
        LeagueRound round;
        result.fault = TakeField(cursor, "Round", value);
        if (result.fault == PacketFault::None) result.fault = ParseRound(value, round);
        result.packet.rounds.push_back(std::move(round));
    }
    if (result.fault == PacketFault::None && result.packet.version >= 2) result.fault = ReadHeld(cursor, result.packet);
    if (result.fault != PacketFault::None) return result;

    result.signedPart = bytes.substr(0, static_cast<size_t>(cursor.Position() - bytes.data()));
    switch (cursor.Take(line)) {
    case LineCursor::Next::End: result.fault = PacketFault::Unsigned; return result;
    case LineCursor::Next::Cut: result.fault = PacketFault::Truncated; return result;
    case LineCursor::Next::Line: break;
    }
    if (line.substr(0, kSignatureField.size()) != kSignatureField) {
        result.fault = PacketFault::Damaged;
        return result;
    }
    if (!ParseSignature(line.substr(kSignatureField.size()), result.signature) ||
        cursor.Take(line) != LineCursor::Next::End) {
        result.fault = PacketFault::Damaged;
    }
    return result;
}

uint64_t HeldOf(const std::vector<HeldSequence>& held, const FtnAddress& member) {
    const auto it = std::lower_bound(held.begin(), held.end(), member,
                                     [](const HeldSequence& entry, const FtnAddress& a) { return entry.origin < a; });
    return it != held.end() && it->origin == member ? it->sequence : 0;
}

std::string PacketFileName(const FtnAddress& origin, uint64_t sequence) {
    return "kg-" + std::to_string(origin.zone) + "-" + std::to_string(origin.net) + "-" + std::to_string(origin.node) +
           "-" + std::to_string(sequence) + ".klp";
}

bool ParsePacketFileName(std::string_view name, FtnAddress& origin, uint64_t& sequence) {
    constexpr std::string_view kPrefix = "kg-";
    constexpr std::string_view kSuffix = ".klp";
    if (name.size() <= kPrefix.size() + kSuffix.size() || ToLower(name.substr(0, kPrefix.size())) != kPrefix ||
        ToLower(name.substr(name.size() - kSuffix.size())) != kSuffix) {
        return false;
    }
    std::string middle(name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size()));
    const size_t last = middle.rfind('-');
    if (last == std::string::npos || !ParseSequence(std::string_view(middle).substr(last + 1), sequence)) return false;
    middle.resize(last);
    const size_t first = middle.find('-');
    const size_t second = middle.find('-', first == std::string::npos ? first : first + 1);
    if (first == std::string::npos || second == std::string::npos) return false;
    middle[first] = ':';
    middle[second] = '/';
    const auto address = ParseFtnAddress(middle);
    if (!address || PacketFileName(*address, sequence) != ToLower(name)) return false;
    origin = *address;
    return true;
}

}  // namespace kestrel
