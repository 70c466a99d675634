// SPDX-License-Identifier: GPL-2.0-or-later
#include "league/board.h"

#include <algorithm>

#include "core/text.h"
#include "game/records/board_page.h"
#include "game/records/quoted_items.h"

namespace kestrel {

namespace {

constexpr size_t kNameWidth = 24;
constexpr size_t kBbsWidth = 32;
const std::string kCrLf = "\r\n";

// Keeps the best kLeagueBoardRows rows seen so far: the board costs the
// same memory however many members and rounds there are.
class BestRows {
public:
    void Offer(const LeagueRound& round, const FtnAddress& bbs, const std::string& bbsName) {
        LeagueBoardRow row{round, bbs, bbsName};
        if (rows_.size() == kLeagueBoardRows && !RowRanksBefore(row, rows_.back())) return;
        rows_.insert(std::upper_bound(rows_.begin(), rows_.end(), row, RowRanksBefore), std::move(row));
        if (rows_.size() > kLeagueBoardRows) rows_.pop_back();
    }
    // False when no round of that score can join the board any more.
    bool MayTake(long score) const { return rows_.size() < kLeagueBoardRows || score <= rows_.back().round.score; }
    std::vector<LeagueBoardRow> Take() { return std::move(rows_); }

private:
    std::vector<LeagueBoardRow> rows_;
};

std::string Padded(std::string text, size_t width) {
    if (text.size() > width) text.resize(width);
    text.resize(width, ' ');
    return text;
}

std::string Centre(const std::string& text) {
    const size_t width = 79;
    return std::string(text.size() < width ? (width - text.size()) / 2 : 0, ' ') + text;
}

// The page in the ANSI bulletin's colours.
std::string LeaguePage(const std::string& boardName, std::vector<std::vector<std::string>> rows) {
    return BoardPageHtml(
        {.title = "KESTREL GOLF",
         .heading = boardName,
         .titleColour = PcColour::LightMagenta,
         .headingColour = PcColour::Cyan,
         .ruleColour = PcColour::LightGrey,
         .columnHeadingColour = PcColour::Brown,
         .columns = {{"Player", PcColour::LightMagenta}, {"BBS", PcColour::LightGrey}, {"Score", PcColour::Cyan}},
         .rows = std::move(rows)});
}

}  // namespace

bool RowRanksBefore(const LeagueBoardRow& a, const LeagueBoardRow& b) {
    if (RanksBefore(a.round, b.round)) return true;
    if (RanksBefore(b.round, a.round)) return false;
    return a.bbs < b.bbs;
}

std::vector<LeagueRound> OwnRounds(const std::vector<BoardEntry>& entries) {
    std::vector<LeagueRound> rounds;
    for (const BoardEntry& entry : entries) {
        LeagueRound round;
        if (!WholeNumberValue(Trim(entry.BoardScore), round.score) || !IsPossibleRound(round.score, entry.BoardDate) ||
            entry.BoardName.empty()) {
            continue;
        }
        round.date = entry.BoardDate;
        round.name = entry.BoardName.substr(0, kMaxPlayerNameBytes);
        rounds.push_back(std::move(round));
    }
    return BestRounds(std::move(rounds));
}

std::vector<LeagueBoardRow> LeagueBoard(const LeagueConfig& config, const std::vector<LeagueMember>& members,
                                        const LeagueState& state, const std::vector<LeagueRound>& ownRounds) {
    BestRows best;
    const LeagueMember* self = FindMember(members, config.address);
    const std::string& ownName = self != nullptr ? self->bbsName : config.bbsName;
    for (const LeagueRound& round : ownRounds) best.Offer(round, config.address, ownName);
    for (const auto& [origin, standings] : state.origins) {
        const LeagueMember* member = FindMember(members, origin);
        if (member == nullptr || origin == config.address) continue;
        ForEachRound(
            standings, [&best](long score) { return best.MayTake(score); },
            [&](LeagueRound&& round) { best.Offer(round, origin, member->bbsName); });
    }
    return best.Take();
}

std::string ListedNameOtherThanSetup(const LeagueConfig& config, const std::vector<LeagueMember>& members) {
    const LeagueMember* self = FindMember(members, config.address);
    return self != nullptr && self->bbsName != config.bbsName ? self->bbsName : "";
}

LeagueBulletinTexts LeagueBulletins(const std::string& league, const std::vector<LeagueBoardRow>& board) {
    const std::string esc = "\x1b";
    LeagueBulletinTexts out;
    const auto both = [&](const std::string& ansi, const std::string& plain) {
        out.ansi += ansi + kCrLf;
        out.plain += plain + kCrLf;
    };
    const std::string title = Centre("KESTREL GOLF");
    const std::string boardName = "League Board - " + VisibleText(league);
    const std::string heading = Centre(boardName);
    const std::string rule = std::string(7, ' ') + std::string(66, '_');
    const std::string columns = std::string(8, ' ') + Padded("Player", kNameWidth) + "  " + Padded("BBS", kBbsWidth) +
                                "  Score";
    both("", "");
    both(esc + "[0;35;1m" + title, title);
    both(esc + "[0;36m" + heading, heading);
    both(esc + "[0;37m" + rule, rule);
    both("", "");
    both(esc + "[0;33m" + columns, columns);
    std::vector<std::vector<std::string>> pageRows;
    for (size_t k = 0; k < kLeagueBoardRows; ++k) {
        if (k >= board.size()) {
            both("", "");
            continue;
        }
        const LeagueBoardRow& row = board[k];
        const std::string name = Padded(VisibleText(row.round.name), kNameWidth);
        const std::string bbs = Padded(VisibleText(row.bbsName), kBbsWidth);
        std::string score = std::to_string(row.round.score);
        score = std::string(score.size() < 5 ? 5 - score.size() : 0, ' ') + score;
        both(std::string(8, ' ') + esc + "[0;35;1m" + name + "  " + esc + "[0;37m" + bbs + "  " + esc + "[0;36m" +
                 score,
             std::string(8, ' ') + name + "  " + bbs + "  " + score);
        pageRows.push_back({TrimRight(name), TrimRight(bbs), score});
    }
    both("", "");
    out.page = LeaguePage(boardName, std::move(pageRows));
    return out;
}

}  // namespace kestrel
