// SPDX-License-Identifier: GPL-2.0-or-later
// The bulletins of the leader board: their texts and their files.
#include "game/records/bulletins.h"

#include <string>
#include <utility>

#include "core/text.h"
#include "game/state/game_state.h"
#include "game/records/board_order.h"
#include "game/records/board_page.h"
#include "game/records/game_files.h"
#include "platform/files/replacements.h"

namespace kestrel {

namespace {

// A bulletin row: the name in a column of 20, 25 blanks, the score. A longer
// name takes from the blanks, never the score's place; one blank stays.
constexpr size_t kBulletinNameWidth = 20;
constexpr size_t kBulletinScoreAt = kBulletinNameWidth + 25;
const std::string kCrLf = "\r\n";

struct BulletinTexts {
    std::string ansi;
    std::string plain;
    std::string page;
};

// The board's rows as all three bulletins show them: the name (made safe to
// show, and never into the score's place) and the score of each of the
// first fifteen entries of the sorted board.
std::vector<std::vector<std::string>> BulletinRows(const std::vector<BoardEntry>& sortedBoard) {
    std::vector<std::vector<std::string>> rows;
    for (const BoardEntry* entry : ShownEntries(sortedBoard)) {
        rows.push_back({VisibleText(entry->BoardName, kBulletinScoreAt - 1), entry->BoardScore});
    }
    return rows;
}

// The page in the ANSI bulletin's colours.
std::string BulletinPage(std::vector<std::vector<std::string>> rows) {
    return BoardPageHtml({.title = "KESTREL GOLF",
                          .heading = "Leader Board",
                          .titleColour = PcColour::LightMagenta,
                          .headingColour = PcColour::LightCyan,
                          .ruleColour = PcColour::LightGrey,
                          .columnHeadingColour = PcColour::LightGrey,
                          .columns = {{"Player", PcColour::LightMagenta}, {"Score", PcColour::LightCyan}},
                          .rows = std::move(rows)});
}

// The three bulletins from the first fifteen entries of the sorted board.
BulletinTexts BulletinContents(const std::vector<BoardEntry>& sortedBoard) {
    std::vector<std::vector<std::string>> rows = BulletinRows(sortedBoard);
    const std::string esc = "\x1b";
    BulletinTexts out;
    const auto both = [&](const std::string& ansi, const std::string& plain) {
        out.ansi += ansi + kCrLf;
        out.plain += plain + kCrLf;
    };
    const std::string rule(50, '_');
    both("", "");
    both(std::string(35, ' ') + esc + "[0;35;1mKESTREL GOLF", std::string(35, ' ') + "KESTREL GOLF");
    both(std::string(33, ' ') + esc + "[50;36mLeader Board", std::string(33, ' ') + "Leader Board");
    both(std::string(15, ' ') + esc + "[0;37m" + rule, std::string(15, ' ') + rule);
    both("", "");
    for (size_t k = 0; k < static_cast<size_t>(kBoardRows); ++k) {
        const bool filled = k < rows.size();
        std::string name = filled ? rows[k][0] : "";
        name.resize(kBulletinScoreAt, ' ');
        const std::string score = filled ? rows[k][1] : "";
        both(std::string(16, ' ') + esc + "[0;35;1m" + name + esc + "[50;36m" + score,
             std::string(16, ' ') + name + score);
    }
    both("", "");
    out.page = BulletinPage(std::move(rows));
    return out;
}

}  // namespace

// The bulletins of the board as the score file holds it; the caller holds
// the file's lock, so that no node's update falls between the reading and
// the writing. They go to the directory part of BulletinPath ("\" or "/"
// separated; none means the current directory). The files are written there
// directly rather than by changing directory, so a failure half-way cannot
// leave the door in the wrong directory.
void WriteBulletinsOf(std::vector<BoardEntry> board) {
    const std::string path = Trim(Game().BulletinPath);
    const size_t cut = path.find_last_of("\\/");
    const std::string directory = cut == std::string::npos ? "" : path.substr(0, cut + 1);
    const std::string fileName = cut == std::string::npos ? path : path.substr(cut + 1);
    if (fileName.empty()) return;  // no bulletin configured
    SortBoard(board);
    const BulletinTexts texts = BulletinContents(board);
    // A bulletin that cannot be written costs the caller nothing: it is
    // noted for the sysop and the session goes on.
    for (const auto& [name, text] :
         {std::pair{directory + fileName + "G", &texts.ansi}, std::pair{directory + fileName, &texts.plain},
          std::pair{BoardPagePath(directory + fileName), &texts.page}}) {
        const FileResult written = WriteFileAtomic(name, *text);
        if (written.Failed()) {
            NoteFileProblem(written.failure, kBulletinNotUpdated);
        }
    }
}

}  // namespace kestrel
