// SPDX-License-Identifier: GPL-2.0-or-later
// The two bulletins of the leader board: their texts and their files.
#include "game/records/bulletins.h"

#include <string>
#include <utility>

#include "door/core/text.h"
#include "game/game_state.h"
#include "game/records/board_order.h"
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
};

// Both bulletins from the first fifteen entries of the sorted board.
BulletinTexts BulletinContents(const std::vector<BoardEntry>& sortedBoard) {
    const std::vector<const BoardEntry*> shown = ShownEntries(sortedBoard);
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
    for (int k = 0; k < kBoardRows; ++k) {
        const bool filled = static_cast<size_t>(k) < shown.size();
        std::string name = filled ? VisibleText(shown[k]->BoardName, kBulletinScoreAt - 1) : "";
        name.resize(kBulletinScoreAt, ' ');
        const std::string score = filled ? shown[k]->BoardScore : "";
        both(std::string(16, ' ') + esc + "[0;35;1m" + name + esc + "[50;36m" + score,
             std::string(16, ' ') + name + score);
    }
    both("", "");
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
         {std::pair{directory + fileName + "G", &texts.ansi}, std::pair{directory + fileName, &texts.plain}}) {
        const FileResult written = WriteFileAtomic(name, *text);
        if (written.Failed()) {
            NoteFileProblem(written.failure, kBulletinNotUpdated);
        }
    }
}

}  // namespace kestrel
