// A terminal emulator (libvterm) to read back what a program sent: fed as
// the terminal it stands for, read cell by cell.
#pragma once

#include <vterm.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "support/pc_palette.h"

namespace emu {

// UTF-8 of a character of the Basic Multilingual Plane (all a grid shows).
std::string utf8(char32_t c);

// How REP reaches libvterm.
enum class Rep {
    as_is,     // REP to libvterm as it is
    expanded,  // every REP fed as the characters it repeats
    // libvterm's own REP, but where 0.1.4 gets it wrong: a REP ending one
    // cell short of the last column leaves the cursor as if that column had
    // been written, so the next character wraps early (real terminals put it
    // in the last column); such a REP is fed as its characters.
    mended,
};
// How the terminal stands apart from libvterm.
struct Emulation {
    bool cp437 = false;  // the bytes from 0x80 up are code page 437, not UTF-8
    bool bce = true;     // erasing in the pen's background, as libvterm does
    bool xenl = true;    // writing the last column defers the wrap, as libvterm does
    Rep rep = Rep::as_is;
    // Nothing to translate: bytes go to libvterm as they come.
    bool plain() const { return !cp437 && bce && xenl && rep == Rep::as_is; }
};

// Colours as a cell has them: -1 the terminal's default, 0-255 an indexed
// colour, kDirectColour + 0xRRGGBB a 24-bit one.
inline constexpr int kDefaultColour = -1;
inline constexpr int kDirectColour = 1 << 24;

struct Pen {
    int fg = kDefaultColour;
    int bg = kDefaultColour;
    bool bold = false, blink = false, reverse = false;
    bool operator==(const Pen&) const = default;
};

// What a terminal shows in one cell (an empty one shows a blank).
struct Shown {
    char32_t glyph = U' ';
    Pen pen;
};

// A blank without reverse shows only its background and whether it blinks.
bool blank(const Shown& s);
// The same on the screen: the glyph, and for a blank only what it shows.
bool same_view(const Shown& a, const Shown& b);

struct Picture {
    int rows = 0, cols = 0;
    std::vector<Shown> cells;  // row by row
    int cursor_row = 0, cursor_col = 0;
    bool cursor_visible = true;
    bool alt_screen = false;

    Picture() = default;
    Picture(int rows, int cols);  // blanks in the default colours
    const Shown& at(int r, int c) const { return cells[index(r, c)]; }
    Shown& at(int r, int c) { return cells[index(r, c)]; }
    // The row's glyphs, trailing blanks included.
    std::string row_text(int r) const;

  private:
    std::size_t index(int r, int c) const { return static_cast<std::size_t>(r * cols + c); }
};

class Screen {
  public:
    Screen(int rows, int cols, Emulation emulation = {});
    ~Screen();
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    // Bytes as the emulated terminal gets them. Unless plain(), they are fed
    // one character or control function at a time (an unfinished one waits
    // for the bytes after it): code page 437 bytes as their glyphs, REP as
    // the emulation says, without bce the erases in the default background,
    // without xenl the wrap at once after the last column.
    void feed(std::string_view bytes);
    // One whole character or control function, as feed() takes it.
    void feed_token(const std::string& token);
    // Bytes straight to libvterm.
    void inject(std::string_view bytes);

    // The length of the character or control function at bytes[at] (with
    // cp437, every byte from 0x80 up is one); 0 when the bytes end inside it.
    static std::size_t token_length(std::string_view bytes, std::size_t at, bool cp437);
    static bool is_rep(const std::string& token);
    static int rep_count(const std::string& token);

    void resize(int rows, int cols);
    int rows() const { return rows_; }
    int cols() const { return cols_; }

    VTermScreenCell cell(int row, int col) const;
    Shown shown(int row, int col) const;
    Picture picture() const;
    // The row's glyphs, trailing blanks included.
    std::string row_text(int row) const;
    VTermPos cursor() const;
    bool cursor_visible() const { return cursor_visible_; }
    bool alt_screen() const { return alt_screen_; }
    int bells() const { return bells_; }
    // Lines scrolled off the top so far.
    int lines_scrolled() const { return scrolled_; }

    // An indexed colour of the 256-colour set as xterm defines it (libvterm's
    // own cube differs); 0-15 and 24-bit colours as the emulator has them.
    palette::Rgb rgb(VTermColor colour) const;
    palette::Rgb palette_rgb(int index) const;

    // Where the emulator's answers (to a status request, say) go; dropped
    // when none is set.
    void on_output(std::function<void(std::string_view)> answer) { answer_ = std::move(answer); }

  private:
    void feed_glyph(const std::string& glyph);
    void erase_in_default_background(const std::string& token);

    static void on_answer(const char* s, std::size_t len, void* user);
    static int on_prop(VTermProp prop, VTermValue* val, void* user);
    static int on_bell(void* user);
    static int on_scroll(int cols, const VTermScreenCell* cells, void* user);

    int rows_;
    int cols_;
    Emulation emulation_;
    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
    VTermScreenCallbacks callbacks_{};
    std::string carry_;
    std::string last_glyph_ = " ";
    bool cursor_visible_ = true;
    bool alt_screen_ = false;
    int bells_ = 0;
    int scrolled_ = 0;
    std::function<void(std::string_view)> answer_;
};

}  // namespace emu
