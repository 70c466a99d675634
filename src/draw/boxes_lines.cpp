#include "draw/boxes_lines.h"

namespace kestrel {

// Placeholders until box drawing lands.
void DrawBox(int, int, int, int, int, int, int, int, int, int, int, std::string&, int, int) {}
void DrawBox(int Top, int Left, int Bottom, int Right, int Style, int BorderForeground, int BorderBackground,
             int FillForeground, int FillBackground, int FillChar, int Shadow, const char* Title,
             int TitleForeground, int TitleBackground) {
    std::string title = Title ? Title : "";
    DrawBox(Top, Left, Bottom, Right, Style, BorderForeground, BorderBackground, FillForeground, FillBackground,
            FillChar, Shadow, title, TitleForeground, TitleBackground);
}
void DrawLine(int, int, int, std::string, int, int, int, int, int, int) {}

}  // namespace kestrel
