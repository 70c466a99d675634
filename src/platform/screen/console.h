// SPDX-License-Identifier: GPL-2.0-or-later
// The sysop's local console ("CONS:"): the screen model, fed through the
// ANSI interpreter, and an optional renderer that mirrors it onto the real
// terminal. With no renderer the console runs headless; cell reads always
// come from the model.
#pragma once

#include <memory>
#include <string_view>

#include "platform/screen/ansi_interpreter.h"
#include "platform/screen/screen_model.h"

namespace kestrel {

class ScreenRenderer {
public:
    virtual ~ScreenRenderer() = default;
    // Brings the real terminal up to date with the model (changed cells only).
    virtual void Render(const ScreenModel& screen) = 0;
    virtual void Bell() {}
    // Draws the whole screen again on the next Render (after a shell).
    virtual void Invalidate() {}
};

class LocalConsole {
public:
    explicit LocalConsole(std::unique_ptr<ScreenRenderer> renderer = nullptr);

    // Writes bytes at the cursor, interpreting the ANSI dialect.
    void Write(std::string_view bytes);
    // Writes bytes that begin with a cursor position sequence for (row,
    // column): the same as Write, without parsing the position again where
    // the cursor can simply be put there.
    void WriteAt(int row, int column, std::string_view positionAndBytes, size_t positionLength);
    void SetCursor(int row, int col) { screen_.MoveTo(row, col); }
    void SetCursorVisible(bool visible) { screen_.SetCursorVisible(visible); }
    // Foreground 0-15 (16 and above: the colour minus 16, blinking),
    // background 0-7.
    void SetColor(int foreground, int background);
    void SetTextArea(int top, int bottom) { screen_.SetTextArea(top, bottom); }
    // Blanks the whole screen in the drawing colour and homes the cursor.
    void Clear() { screen_.Clear(); }
    // Blanks the rows of the text area in the drawing colour.
    void ClearTextArea();
    void Bell();

    Cell ReadCell(int row, int col) const { return screen_.At(row, col); }
    ScreenImage Image() const { return screen_.Image(); }

    ScreenModel& Model() { return screen_; }
    const ScreenModel& Model() const { return screen_; }

    // Pushes pending changes to the real terminal; cheap when nothing changed.
    void Present();
    void Invalidate();
    bool HasTerminal() const { return renderer_ != nullptr; }

private:
    ScreenModel screen_;
    AnsiInterpreter ansi_;
    std::unique_ptr<ScreenRenderer> renderer_;
    uint64_t presentedVersion_ = ~0ull;
};

}  // namespace kestrel
