// The screen writer against real terminal descriptions: its bytes are replayed
// through libvterm and every cell, the cursor and its visibility are compared
// with the frame; the wrap and scroll rules are checked on the byte stream
// itself, since libvterm defers every wrap as xenl terminals do.
#include "video/screen_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "support/libc_decode.h"
#include "video/cp437.h"
#include "video/terminal_caps.h"

#if VORTELIX_HAVE_VTERM
#include "support/vterm_screen.h"
#endif

namespace {

using video::Cell;
using video::Charset;
using video::ColourMode;
using video::Pen;
using video::ScreenWriter;
using video::TerminalCaps;

// The drawing code and cases below also spell the last row and column as 24 and 79, so they hold
// only while the screen is 25 rows by 80 columns.
constexpr int kRows = video::kScreenRows;
constexpr int kCols = video::kScreenCols;
constexpr int kLastCol = kCols - 1;

// Control bytes spelled out, for failure messages.
std::string visible(const std::string& bytes) {
    std::string out;
    // Reading each byte as unsigned keeps UTF-8 and code page 437 bytes from 0x80 up out of the c
    // < 0x20 test, which a signed char would pass as a negative number. Such bytes are copied
    // through unchanged.
    for (unsigned char c : bytes) {
        // ESC is itself below 0x20, so it has to be tested before the general control range or it
        // would come out as \x1B.
        if (c == 0x1B) {
            out += "\\e";
        } else if (c < 0x20 || c == 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// --- frames -------------------------------------------------------------------------

struct Frame {
    // Row by row, kCols cells to a row, which is the layout the tests hand to ScreenWriter::update
    // together with kRows.
    std::vector<Cell> cells = std::vector<Cell>(kRows * kCols);
    int cursor_row = 0;
    int cursor_col = 0;
    bool cursor_visible = false;

    // No bounds are checked. Row 24, column 79 gives 24 * 80 + 79 = 1999, the last of the 2000
    // cells; a column of 80 would silently land on the next row.
    Cell& at(int r, int c) { return cells[static_cast<std::size_t>(r * kCols + c)]; }
    const Cell& at(int r, int c) const { return cells[static_cast<std::size_t>(r * kCols + c)]; }
    // A run is cut at the right edge and does not go on in the next row, while the row and a
    // negative column are the caller's responsibility. A count of zero or less draws nothing.
    void put(int r, int c, std::uint8_t ch, std::uint8_t attr, int count = 1) {
        for (int i = 0; i < count && c + i < kCols; ++i)
            at(r, c + i) = Cell{ch, attr};
    }
    // Each character goes through put() on its own, so a string too long for its row is clipped
    // there. The bytes are code page 437 values and not UTF-8, one to a cell.
    void text(int r, int c, const char* s, std::uint8_t attr) {
        for (int i = 0; s[i] != '\0'; ++i)
            put(r, c + i, static_cast<std::uint8_t>(s[i]), attr);
    }
    void fill(std::uint8_t ch, std::uint8_t attr) {
        for (Cell& cell : cells)
            cell = Cell{ch, attr};
    }
    // All four edges are inclusive, hence the + 1: left 22 to right 55 is 34 cells in each row.
    void shade(int top, int bottom, int left, int right, std::uint8_t ch, std::uint8_t attr) {
        for (int r = top; r <= bottom; ++r)
            put(r, left, ch, attr, right - left + 1);
    }
    // The edges are inclusive, and the inside is overwritten with blanks in the frame's attribute.
    // Whatever belongs inside must therefore be drawn after the box, and whatever it should cover,
    // such as its shadow, before it.
    void box(int top, int bottom, int left, int right, bool double_line, std::uint8_t attr) {
        // Both sets are indexed in the same order: top left, horizontal, top right, vertical,
        // bottom left, bottom right. The horizontal and vertical pieces each serve two sides.
        static constexpr std::uint8_t kDouble[6] = {0xC9, 0xCD, 0xBB, 0xBA, 0xC8, 0xBC};
        static constexpr std::uint8_t kSingle[6] = {0xDA, 0xC4, 0xBF, 0xB3, 0xC0, 0xD9};
        const std::uint8_t* set = double_line ? kDouble : kSingle;
        put(top, left, set[0], attr);
        put(top, left + 1, set[1], attr, right - left - 1);
        put(top, right, set[2], attr);
        for (int r = top + 1; r < bottom; ++r) {
            put(r, left, set[3], attr);
            put(r, left + 1, ' ', attr, right - left - 1);
            put(r, right, set[3], attr);
        }
        put(bottom, left, set[4], attr);
        put(bottom, left + 1, set[1], attr, right - left - 1);
        put(bottom, right, set[5], attr);
    }
};

// The tool's screens as its toolkit draws them.
constexpr int kMenuTop = 7;
constexpr int kMenuLeft = 25;
constexpr std::uint8_t kItemAttr = 0x1B;
constexpr std::uint8_t kSelectedAttr = 0x7B;
// Each label is padded to kLabelWidth, so the highlight colours the full width of the item and
// moving it changes every cell of two rows.
const char* const kMenuLabels[] = {
    "  1. Email                    ", "  2. Ssm                      ",
    "  3. Post                     ", "  4. Mail all users           ",
    "  5. Run network files        ", "  6. Choose network           ",
    "  7. Exit system              "};
// This has to match the number of labels, since main_screen() indexes kMenuLabels with it and also
// takes the height of the box and shadow from it.
constexpr int kMenuItems = 7;
constexpr int kLabelWidth = 30;

// The bar covers the whole bottom row, so frames built on the main screen have a coloured blank in
// the bottom-right cell. That is the cell a terminal without xenl cannot simply be sent.
void draw_status_line(Frame& f) {
    f.put(24, 0, ' ', 0x1F, kCols);
    f.text(24, 18, "Current Network Status Is @1 on WWIVnet", 0x1E);
}

// Drawn back to front, each call painting over the ones before. `selected` is an index from 0; one
// outside the menu leaves no item highlighted.
Frame main_screen(int selected) {
    Frame f;
    f.fill(' ', 0x0E);
    f.put(0, 0, ' ', 0x1F, kCols);
    // The literal is split after \xE1 because a hex escape takes in every hex digit that follows:
    // joined up, \xE13 would be a single value too large for a char.
    f.text(0, 19,
           " Vortelix  v0.92\xE1"
           "3       May 26 1994 ",
           0x1E);
    draw_status_line(f);
    f.shade(1, 23, 0, kLastCol, 0xB2, 0x03);
    f.put(1, 0, ' ', 0x70, kCols);
    f.text(1, 3, "Help", 0x70);
    // The shadow lies one row down and one column left of the box. It fills rows 7 to 15 and
    // columns 22 to 55, then the box covers rows 6 to 14 and columns 23 to 56, which leaves column
    // 22 and row 15 in view. Drawn the other way round, the shadow would wipe out most of the box.
    f.shade(kMenuTop, kMenuTop + kMenuItems + 1, kMenuLeft - 3, kMenuLeft + kLabelWidth, 0xB1,
            0x00);
    f.box(kMenuTop - 1, kMenuTop + kMenuItems, kMenuLeft - 2, kMenuLeft + kLabelWidth + 1, true,
          0x1F);
    for (int i = 0; i < kMenuItems; ++i)
        f.text(kMenuTop + i, kMenuLeft, kMenuLabels[i], i == selected ? kSelectedAttr : kItemAttr);
    return f;
}

// The network picker over the main screen: a single-line box with a shadow
// reaching the status line, 18 of 25 names shown from `first`.
constexpr int kPickerRows = 18;
constexpr int kNetworks = 25;

// The frame is taken by value, so the caller's screen stays as it was and can serve for the step
// where the picker closes. `highlighted` counts in the whole list and not in the window: with
// first 1 and highlighted 18 the bar is on row 5 + 18 - 1 = 22, the last one shown.
Frame picker(Frame f, int first, int highlighted) {
    f.shade(5, kPickerRows + 5, 35, 53, 0xB2, 0x00);
    // The bottom edge of the shadow falls on row 24, so opening and closing the picker also
    // changes and restores 19 cells of the status line.
    f.put(kPickerRows + 6, 35, 0xE3, 0x00, 19);
    f.box(4, kPickerRows + 5, 36, 54, false, 0x1E);
    for (int i = first; i < first + kPickerRows; ++i) {
        char name[32];
        // The names run net1, net8, net15 and so on, differing from one row to the next both in
        // digits and in length. Scrolling therefore changes some cells of each row and leaves
        // others alone. The padding to 16 wipes the tail of a longer name.
        std::snprintf(name, sizeof name, "%-16s", ("net" + std::to_string(i * 7 + 1)).c_str());
        f.text(5 + i - first, 37, name, i == highlighted ? kSelectedAttr : kItemAttr);
    }
    return f;
}

// --- terminal descriptions ----------------------------------------------------------

// The caps the program makes of a description (the charset forced as the
// case says).
std::optional<TerminalCaps> caps_for(const char* name, Charset charset) {
    std::optional<video::TerminfoEntry> entry = video::load_terminfo(name);
    // An entry that is not installed is no error here. The session test skips on it and the loops
    // over several terminals pass it over, while the capability test insists on having it.
    if (!entry)
        return std::nullopt;
    video::OutputChoice choice =
        video::choose_output(name, *entry, "", charset == Charset::cp437 ? "cp437" : "utf8", true);
    return video::writer_caps(name, *entry, choice);
}

#if VORTELIX_HAVE_VTERM

using emu::utf8;

// What the terminal shows for a grid byte: its glyph, or on a code page 437
// terminal the glyph of the byte that goes out for it.
char32_t shown_glyph(std::uint8_t ch, Charset charset) {
    // Control codes cannot be sent as they are to such a terminal, so another byte goes out for
    // them. For 0x18 that is '^', and '^' is then what the screen has to show, not the arrow of
    // the table.
    if (charset == Charset::cp437)
        return video::cp437_to_unicode(
            static_cast<std::uint8_t>(video::glyph_bytes(ch, charset)[0]));
    return video::cp437_to_unicode(ch);
}

// Where the writer cannot draw the bottom-right cell at all (auto margins
// without xenl, no ICH): a blank is erased in the default colours and
// anything else is left alone.
bool corner_undrawable(const TerminalCaps& caps) {
    // With ICH there is a way round: the glyph is written in column 78, one cell is inserted in
    // front of it, which pushes it into column 79, and column 78 is then written again. Without
    // auto margins, or with xenl, writing the cell does not scroll.
    return caps.auto_margins && !caps.newline_glitch && !caps.has_ich;
}

// Every attribute on a letter and a blank, and every glyph.
Frame sampler(Frame f) {
    // Forty attributes go on a row, two columns each, in rows 2 to 8. Attribute 255 lands on row 2
    // + 255 / 40 = 8 at column (255 % 40) * 2 = 30. The blank beside each letter shows the
    // background and blink where no glyph does.
    for (int a = 0; a < 256; ++a) {
        int r = 2 + a / 40;
        int c = (a % 40) * 2;
        f.put(r, c, static_cast<std::uint8_t>('A' + a % 26), static_cast<std::uint8_t>(a));
        f.put(r, c + 1, ' ', static_cast<std::uint8_t>(a));
    }
    // All 256 byte values in four rows of 64, rows 12 to 15, columns 8 to 71. The control range is
    // included, so a byte sent raw by mistake would be caught by the replay's check for control
    // characters.
    for (int b = 0; b < 256; ++b)
        f.put(12 + b / 64, 8 + b % 64, static_cast<std::uint8_t>(b), 0x07);
    return f;
}

// Text into the last column of the two bottom rows.
Frame corner_text(Frame f) {
    // Twenty characters from column 60 end exactly in column 79, so the arrow's tip leaves a wrap
    // pending on a row that has another one below it.
    f.text(23, 60, "last but one row  ->", 0x4F);
    f.text(24, 58, "the bottom-right cell Z", 0x1E);
    return f;
}

struct Step {
    const char* what;
    Frame frame;
    bool forget_first = false;  // a child program ran and left its own mess
};

// Each frame is drawn as a change from the one before, so the order is part of the test. Moving or
// removing a step changes which updates are tried, not just how many.
std::vector<Step> session() {
    std::vector<Step> steps;
    Frame main = main_screen(0);
    steps.push_back({"first frame: main menu", main});
    Frame moved = main_screen(1);
    steps.push_back({"highlight move", moved});
    steps.push_back({"picker pops up", picker(moved, 0, 0)});
    steps.push_back({"picker highlight to its last row", picker(moved, 0, kPickerRows - 1)});
    // The window and the highlight move on together: the names change in all 18 rows while the bar
    // stays on the bottom row of the list.
    steps.push_back({"picker list scrolls by one", picker(moved, 1, kPickerRows)});
    steps.push_back(
        {"picker list scrolls to its end", picker(moved, kNetworks - kPickerRows, kNetworks - 1)});
    steps.push_back({"picker closes", moved});
    Frame shown = moved;
    shown.cursor_visible = true;
    shown.cursor_row = 10;
    shown.cursor_col = 20;
    steps.push_back({"cursor shown", shown});
    shown.cursor_row = 12;
    shown.cursor_col = 41;
    steps.push_back({"cursor moves only", shown});
    // Only the cursor goes to the bottom-right cell, nothing is written there. A wrap must not be
    // taken as pending merely because the cursor stands in the last column.
    shown.cursor_row = 24;
    shown.cursor_col = 79;
    steps.push_back({"cursor to the bottom-right cell", shown});
    // This frame comes from `moved`, whose cursor is hidden, so the step also covers hiding a
    // cursor that the step before had shown.
    steps.push_back({"every attribute and glyph", sampler(moved)});
    // Blink can show as a bright background, so a blank that starts or stops
    // blinking is drawn again.
    Frame blanks = moved;
    blanks.put(20, 10, ' ', 0x1F, 20);
    steps.push_back({"blanks in the bar colours", blanks});
    blanks.put(20, 10, ' ', 0x9F, 20);
    steps.push_back({"the blanks blink", blanks});
    blanks.put(20, 10, ' ', 0x1E, 20);
    steps.push_back({"and stop, in another foreground", blanks});
    steps.push_back({"text in the last column", corner_text(moved)});
    steps.push_back({"last column blank again", moved});
    steps.push_back({"after a child program", main, true});
    return steps;
}

// --- the replaying terminal -----------------------------------------------------------

// libvterm fed the writer's bytes one control function or character at a
// time, checking on the way what libvterm cannot show: a character or REP
// that would scroll, any other move while a wrap is pending than the safe
// ones, LF on the bottom row, and (without xenl) the bottom-right cell ever
// being written.
class Replay {
  public:
    // A terminal of the frame's size, or a larger one. libvterm does REP
    // itself but where it errs (see Libvterm.RepEndingBeforeTheLastColumnWrapsEarly),
    // and defers every wrap: the checks below stand in for xenl.
    explicit Replay(const TerminalCaps& caps, int rows = kRows, int cols = kCols)
        : caps_(caps),
          rows_(rows),
          cols_(cols),
          screen_(rows, cols,
                  emu::Emulation{caps.charset == Charset::cp437, caps.back_colour_erase, true,
                                 emu::Rep::mended}) {}

    // Bytes another program wrote: not checked.
    void inject(const std::string& bytes) {
        // The pending wrap and the glyph before a REP are tracked for the writer's own output.
        // Foreign bytes end both, since the checks did not see what these bytes did.
        screen_.inject(bytes);
        pending_ = false;
        after_glyph_ = false;
    }

    // The stream is cut into tokens so that each can be judged against the cursor position it will
    // act on. The caller may pass the bytes of one update at a time, as the pending state lives on
    // between calls.
    void feed(const std::string& bytes) {
        std::size_t i = 0;
        while (i < bytes.size()) {
            std::size_t n = emu::Screen::token_length(bytes, i, caps_.charset == Charset::cp437);
            // A length of zero would leave i where it is and the loop would never end. Taking the
            // rest of the bytes finishes the stream and still puts the fragment through the
            // checks.
            if (n == 0)
                n = bytes.size() - i;  // cut short: checked as it is
            std::string token = bytes.substr(i, n);
            // The check has to come before the token is fed, because it reads the emulator's
            // cursor as the place where the token takes effect.
            check(token);
            screen_.feed_token(token);
            i += n;
        }
        // scrolls_seen_ holds the count from the end of the last feed, so a scroll is reported by
        // the feed that finds it and not again by each later one.
        EXPECT_EQ(screen_.lines_scrolled() - scrolls_seen_, 0) << "the screen scrolled";
        scrolls_seen_ = screen_.lines_scrolled();
    }

    VTermScreenCell cell(int row, int col) const { return screen_.cell(row, col); }
    emu::Shown shown(int row, int col) const { return screen_.shown(row, col); }
    VTermPos cursor() const { return screen_.cursor(); }
    bool cursor_visible() const { return screen_.cursor_visible(); }

  private:
    // A control function the description does not have.
    void check_capability(const std::string& token) {
        // Pairs the final byte of a control sequence with the flag that permits it. The member
        // pointer lets one loop look up any of the flags in caps_.
        struct Needs {
            char final;
            bool TerminalCaps::*cap;
        };
        static constexpr Needs kNeeds[] = {{'b', &TerminalCaps::has_rep},
                                           {'X', &TerminalCaps::has_ech},
                                           {'@', &TerminalCaps::has_ich},
                                           {'G', &TerminalCaps::has_hpa},
                                           {'d', &TerminalCaps::has_vpa}};
        if (token == "\b" && !caps_.bs_moves_left)
            fault("BS where cub1 is not BS", token);
        if (token == "\n" && !caps_.lf_moves_down)
            fault("LF where cud1 is not LF", token);
        // Glyphs, single control characters and other escapes have no CSI final byte to look up.
        // An escape that is not CSI is reported by check() itself.
        if (token.size() < 3 || token[1] != '[')
            return;
        char final = token.back();
        for (const Needs& n : kNeeds) {
            if (final == n.final && !(caps_.*n.cap))
                fault("a control function the terminal lacks", token);
        }
        // A plain move such as \e[C is three bytes long and carries no count, so it passes. \e[5D
        // has four and needs the counted form of the capability.
        bool counted = token.size() > 3 && std::strchr("ABCD", final) != nullptr;
        if (counted && !caps_.has_counted_moves)
            fault("a counted cursor move the terminal lacks", token);
        if (caps_.pc_ansi)
            check_pc_ansi(token);
    }

    // ANSI.SYS's dialect has no SGR 22, 25 or 27 and takes no empty parameter.
    void check_pc_ansi(const std::string& token) {
        // The parameters are what is left without the two bytes of the introducer and the final
        // byte: \e[0;37;40m is ten bytes long and gives the seven of 0;37;40.
        std::string params = token.substr(2, token.size() - 3);
        // Leaving out all parameters is accepted for a control such as \e[H or \e[K and is a fault
        // only for SGR. Leaving out one of several is caught below whatever the final byte is.
        if (params.empty()) {
            if (token.back() == 'm')
                fault("an SGR without its parameter", token);
            return;
        }
        if (params.front() == ';' || params.back() == ';' || params.find(";;") != std::string::npos)
            fault("an empty parameter", token);
        if (token.back() != 'm')
            return;
        // Walks the parameters between semicolons. For 0;37;40 it starts at 0, 2 and 5; the last
        // search finds no semicolon, end becomes the length 7, and at = 8 stops the loop. Whole
        // parameters are compared, so a longer number containing 22 is no match.
        for (std::size_t at = 0; at <= params.size();) {
            std::size_t end = std::min(params.find(';', at), params.size());
            std::string p = params.substr(at, end - at);
            if (p == "22" || p == "25" || p == "27")
                fault("an SGR code PC ANSI lacks", token);
            at = end + 1;
        }
    }

    void fault(const std::string& what, const std::string& token) {
        // The token has not been fed yet, so this is the position it was sent from. The failure
        // does not end the test, and one update can report several faults.
        VTermPos p = cursor();
        ADD_FAILURE() << what << ": \"" << visible(token) << "\" at row " << p.row << " column "
                      << p.col;
    }

    // Applies the rules for one token and brings the wrap state up to date. There are three kinds:
    // glyphs, single control characters and CSI sequences. Each branch reads pending_ as the token
    // before left it and only then sets the new value.
    void check(const std::string& token) {
        check_capability(token);
        VTermPos at = cursor();
        const bool bottom = at.row == rows_ - 1;
        const bool last = at.col == cols_ - 1;
        // Such a terminal wraps as soon as the last column is written, so its cursor is on the
        // next row already while the emulator's still stands in column 79. Anything whose effect
        // depends on where the cursor is then differs between the two.
        const bool no_xenl = caps_.auto_margins && !caps_.newline_glitch;
        unsigned char first = static_cast<unsigned char>(token[0]);
        if (first >= 0x20 && first != 0x7F) {
            // With a wrap pending the next glyph goes to the following row. On the bottom row that
            // scrolls the screen, and without auto margins the glyph stays in the last column and
            // replaces the one just written.
            if (pending_ && (bottom || !caps_.auto_margins))
                fault("a character after the last column would scroll or overwrite", token);
            if (!pending_ && no_xenl && bottom && last)
                fault("the bottom-right cell written without xenl", token);
            // The emulator's column is still the last one while a wrap is pending, so `last` alone
            // would mislead. After a glyph in (5,79) the next one lands in (6,0), which leaves
            // nothing pending.
            pending_ = !pending_ && last;
            after_glyph_ = true;
            last_glyph_bytes_ = token.size();
            return;
        }
        // The flag is saved and then cleared, so any control, even a change of pen, between a
        // glyph and REP makes the REP a fault.
        bool was_glyph = after_glyph_;
        after_glyph_ = false;
        if (first != 0x1B) {
            if (token == "\n" && bottom)
                fault("LF on the bottom row scrolls", token);
            // Where the terminal has wrapped at once, CR goes to the start of the next row. Where
            // the wrap is deferred, it goes to the start of the same row.
            if (token == "\r" && pending_ && no_xenl)
                fault("CR while the cursor may have wrapped already", token);
            if (token != "\r" && token != "\n" && token != "\b")
                fault("a control character", token);
            // LF and BS count from the cursor's position, which is just what is uncertain while a
            // wrap is pending. CR is left out because it was dealt with above.
            if (token != "\r" && pending_)
                fault("a relative move while a wrap is pending", token);
            pending_ = false;
            return;
        }
        if (token.size() < 3 || token[1] != '[') {
            fault("an escape sequence other than CSI", token);
            return;
        }
        char final = token.back();
        bool private_mode = token[2] == '?' || token[2] == '>';
        // atoi stops at the first byte that is no digit, so \e[19b gives 19. A missing count gives
        // 0 and is raised to 1, its default. Only the REP rules use the result.
        int count = std::atoi(token.c_str() + 2);
        if (count == 0)
            count = 1;
        // REP fills the cells from the cursor on: after a '-' in column 10 the cursor is in column
        // 11, and a count of 19 reaches column 11 + 19 - 1 = 29. Together with the first glyph
        // that makes 20 cells.
        if (final == 'b' && !private_mode) {
            if (!was_glyph)
                fault("REP not right after its character", token);
            else if (last_glyph_bytes_ != 1)
                fault("REP after a glyph of more than one byte", token);
            // The pending test is needed besides the arithmetic: with the cursor held in column 79
            // a count of 1 seems to fit, yet the repeated glyph would wrap.
            if (pending_ || at.col + count - 1 > cols_ - 1)
                fault("REP past the last column", token);
            else if (no_xenl && bottom && at.col + count - 1 == cols_ - 1)
                fault("REP onto the bottom-right cell without xenl", token);
            // A REP ending in the last column leaves a wrap pending just as a glyph written there
            // does, and the same limits then hold for the token after it.
            pending_ = !pending_ && at.col + count - 1 == cols_ - 1;
            after_glyph_ = true;
            return;
        }
        // Pen and mode changes leave a pending wrap as it is.
        bool neutral = final == 'm' || final == 'h' || final == 'l' || final == 'c';
        if (pending_ && !neutral) {
            // CUP names both row and column, so it works wherever the cursor is. CHA names only
            // the column and would act on the wrong row of a terminal that has wrapped already, so
            // it is accepted only where the wrap is deferred or absent.
            bool safe = final == 'H' || (final == 'G' && !no_xenl);
            if (!safe)
                fault("a control function other than CUP, CHA or CR while a wrap is pending",
                      token);
        }
        if (!neutral)
            pending_ = false;
    }

    TerminalCaps caps_;
    int rows_;
    int cols_;
    emu::Screen screen_;
    // Set when the last column has just been written and the wrap is still to come. The emulator's
    // cursor cannot tell this from a plain move to the last column.
    bool pending_ = false;
    bool after_glyph_ = false;
    // Meaningful only while after_glyph_ is set: a REP may follow only a glyph that took a single
    // byte, so a line glyph in UTF-8 has to be sent again each time.
    std::size_t last_glyph_bytes_ = 0;
    int scrolls_seen_ = 0;
};

std::string colour_name(int colour) {
    return colour < 0 ? "default" : std::to_string(colour);
}

// Every cell as the frame wants it under pen_for: the glyph; for a blank
// without reverse its background and blink; for anything else the whole pen.
testing::AssertionResult same_picture(const Replay& vt, const Frame& f, const TerminalCaps& caps) {
    // The differences are collected and not returned at the first, so that a failure shows its
    // pattern. The message gives the full count and the first twelve.
    std::vector<std::string> wrong;
    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < kCols; ++c) {
            const Cell& cell = f.at(r, c);
            // Without colours a cell in one colour on itself (a shadow's black
            // on black) shows blank, as it reads on a colour terminal.
            const bool one_colour = caps.colours == video::ColourMode::mono &&
                                    (cell.attr & 0x0F) == ((cell.attr >> 4) & 0x07);
            char32_t glyph = one_colour ? U' ' : shown_glyph(cell.ch, caps.charset);
            Pen pen = video::pen_for(cell.attr, caps.colours, false);
            bool corner = r == kRows - 1 && c == kLastCol && corner_undrawable(caps);
            const emu::Shown got = vt.shown(r, c);
            const char32_t got_glyph = got.glyph;
            std::string where = "(" + std::to_string(r) + "," + std::to_string(c) + ") ";
            bool plain_blank = glyph == U' ' && !pen.reverse && !pen.blink;
            // In that corner a plain blank on a terminal with bce still gets the full comparison
            // below, background included. Without bce only its being blank is asked for, and for
            // any other wanted content the cell is not judged at all.
            if (corner && !(plain_blank && caps.back_colour_erase)) {
                if (plain_blank && got_glyph != U' ')
                    wrong.push_back(where + "the undrawable corner is not blank");
                continue;
            }
            // A wrong glyph is reported on its own and its pen is not compared, so a misplaced
            // cell does not fill the list with several entries.
            if (got_glyph != glyph) {
                wrong.push_back(where + "glyph U+" + std::to_string(got_glyph) + " for U+" +
                                std::to_string(glyph));
                continue;
            }
            // The foreground and boldness of a blank cannot be seen, and the writer may print it
            // in the pen it has in use. Reverse turns the foreground into the visible background,
            // so then they count again.
            bool whole_pen = glyph != U' ' || pen.reverse;
            if (got.pen.bg != pen.bg)
                wrong.push_back(where + "background, wanted " + colour_name(pen.bg));
            if (got.pen.blink != pen.blink)
                wrong.push_back(where + "blink");
            if (got.pen.reverse != pen.reverse)
                wrong.push_back(where + "reverse");
            if (whole_pen && got.pen.fg != pen.fg)
                wrong.push_back(where + "foreground, wanted " + colour_name(pen.fg));
            if (whole_pen && got.pen.bold != pen.bold)
                wrong.push_back(where + "bold");
        }
    }
    // The writer need not move a hidden cursor to the frame's position, so the place is compared
    // only while the cursor shows.
    if (f.cursor_visible) {
        VTermPos p = vt.cursor();
        if (p.row != f.cursor_row || p.col != f.cursor_col)
            wrong.push_back("cursor at (" + std::to_string(p.row) + "," + std::to_string(p.col) +
                            ")");
    }
    if (!caps.cursor_hide.empty() && !caps.cursor_show.empty() &&
        vt.cursor_visible() != f.cursor_visible)
        wrong.push_back(std::string("cursor ") + (vt.cursor_visible() ? "shown" : "hidden"));
    if (wrong.empty())
        return testing::AssertionSuccess();
    auto failure = testing::AssertionFailure();
    failure << wrong.size() << " differences:";
    for (std::size_t i = 0; i < wrong.size() && i < 12; ++i)
        failure << "\n  " << wrong[i];
    return failure;
}

struct Description {
    const char* term;
    Charset charset;
};

// googletest finds this overload through the argument's type and prints the terminal's name as the
// test parameter in place of the raw bytes of the struct.
void PrintTo(const Description& d, std::ostream* os) {
    *os << d.term;
}

class Terminals : public testing::TestWithParam<Description> {};

// Counts matches that overlap as well, since the search goes on one byte after each hit. An empty
// needle would match everywhere and is counted as zero.
std::size_t occurrences(const std::string& haystack, const std::string& needle) {
    std::size_t n = 0;
    for (std::size_t at = haystack.find(needle); !needle.empty() && at != std::string::npos;
         at = haystack.find(needle, at + 1))
        ++n;
    return n;
}

// The tool's session, step by step: after every update the emulator shows
// the frame, and the same update again sends nothing.
TEST_P(Terminals, SessionShowsEveryFrame) {
    std::optional<TerminalCaps> caps = caps_for(GetParam().term, GetParam().charset);
    if (!caps)
        GTEST_SKIP() << "no terminfo entry " << GetParam().term;
    ScreenWriter writer(*caps);
    Replay vt(*caps);
    bool was_visible = true;  // libvterm starts with a visible cursor
    // At the start and after forget() the writer cannot know whether the cursor shows, so the
    // visibility string is expected even if the state happens to be right already.
    bool first = true;
    for (const Step& step : session()) {
        SCOPED_TRACE(step.what);
        if (step.forget_first) {
            // The child leaves a red, bold, reversed pen, a visible cursor and text on the screen.
            // forget() has to come before the next update, which would otherwise be worked out
            // against a picture that is gone.
            vt.inject("\033[0m\033[2J\033[H$ ls\r\nchild output\r\n\033[31;1;7m$ \033[?25h");
            writer.forget();
            was_visible = true;
            first = true;
        }
        const Frame& f = step.frame;
        std::string out;
        writer.update(f.cells, kRows, f.cursor_row, f.cursor_col, f.cursor_visible, out);
        vt.feed(out);
        EXPECT_TRUE(same_picture(vt, f, *caps)) << visible(out);
        if (!caps->cursor_hide.empty()) {
            // Exactly one hide when the cursor goes from shown or unknown to hidden, otherwise
            // none. This also means that the writer may not hide the cursor around the drawing of
            // a frame that shows it.
            bool hides = (first || was_visible) && !f.cursor_visible;
            EXPECT_EQ(occurrences(out, caps->cursor_hide), hides ? 1u : 0u);
        }
        if (!caps->cursor_show.empty()) {
            bool shows = (first || !was_visible) && f.cursor_visible;
            EXPECT_EQ(occurrences(out, caps->cursor_show), shows ? 1u : 0u);
        }
        was_visible = f.cursor_visible;
        first = false;

        // The second update goes to a separate string that must stay empty. It shows that the
        // writer's record of the screen, pen and cursor settled on the frame just drawn.
        std::string again;
        writer.update(f.cells, kRows, f.cursor_row, f.cursor_col, f.cursor_visible, again);
        EXPECT_EQ(again, "") << "an unchanged frame sent bytes";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Descriptions, Terminals,
    testing::Values(Description{"xterm-256color", Charset::utf8},
                    Description{"xterm", Charset::utf8},
                    Description{"xterm-16color", Charset::utf8},
                    Description{"linux", Charset::utf8}, Description{"screen", Charset::utf8},
                    Description{"tmux-256color", Charset::utf8},
                    Description{"ansi", Charset::cp437}, Description{"pcansi", Charset::cp437},
                    Description{"vt220", Charset::utf8}, Description{"vt100", Charset::utf8}),
    [](const testing::TestParamInfo<Description>& info) {
        std::string name = info.param.term;
        // Test names in googletest may hold only letters, digits and underscores, so the hyphen of
        // a name like xterm-256color has to go.
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

// On a terminal larger than the frame (a maximised window) the frame fills
// its top left and every cell around it is a plain blank, whatever was there:
// nothing wraps past column 79 and nothing erases into the margin in colour.
TEST(LargerTerminal, FrameAtTheTopLeftAndPlainBlanksAround) {
    struct Case {
        const char* term;
        Charset charset;
        int rows, cols;
    };
    const Case kCases[] = {{"xterm-256color", Charset::utf8, 30, 100},
                           {"linux", Charset::utf8, 25, 90},
                           {"screen", Charset::utf8, 40, 80},
                           {"ansi", Charset::cp437, 30, 100}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.term) + " " + std::to_string(c.cols) + "x" +
                     std::to_string(c.rows));
        std::optional<TerminalCaps> caps = caps_for(c.term, c.charset);
        if (!caps)
            continue;
        ScreenWriter writer(*caps);
        // The size has to be known before the first update, because there the end of a row of the
        // frame is not the edge of the terminal: an erase to the end of the line would reach on
        // into the margin.
        writer.set_terminal_size(c.rows, c.cols);
        Replay vt(*caps, c.rows, c.cols);
        // Fills the terminal with letters on red, exactly as many as it has cells (30 * 100 =
        // 3000). The last one only leaves a wrap pending, so nothing scrolls, and each cell of the
        // margin starts out wrong.
        vt.inject("\033[41;33m" + std::string(static_cast<std::size_t>(c.rows * c.cols), 'J'));
        for (const Step& step : session()) {
            SCOPED_TRACE(step.what);
            if (step.forget_first) {
                // Here the child also erases to the end of a line with a blue pen, which on a
                // terminal with bce colours the margin again. The redraw after forget() has to
                // clean that up too.
                vt.inject("\033[0m\033[2J\033[H$ ls\r\nchild output\r\n\033[44m\033[K$ ");
                writer.forget();
            }
            const Frame& f = step.frame;
            std::string out;
            writer.update(f.cells, kRows, f.cursor_row, f.cursor_col, f.cursor_visible, out);
            vt.feed(out);
            EXPECT_TRUE(same_picture(vt, f, *caps)) << visible(out);
            std::string around;
            for (int r = 0; r < c.rows; ++r) {
                // Rows that the frame covers are checked from column 80 on, rows below it from
                // column 0. A 25 by 90 terminal thus has only a right margin and a 40 by 80 one
                // only rows underneath.
                for (int col = (r < kRows ? kCols : 0); col < c.cols; ++col) {
                    const emu::Shown cell = vt.shown(r, col);
                    if (cell.glyph != U' ' || cell.pen.bg != emu::kDefaultColour)
                        around += " (" + std::to_string(r) + "," + std::to_string(col) + ")";
                }
            }
            EXPECT_EQ(around, "") << "cells around the frame not plain blanks";
        }
    }
}

// The terminal descriptions say what the tests above rely on.
TEST(TerminalDescriptions, HaveTheCapabilitiesTheCasesNeed) {
    struct Case {
        const char* term;
        bool bce, rep, ech, xenl;
        ColourMode colours;
    };
    const Case kCases[] = {
        {"xterm-256color", true, true, true, true, ColourMode::exact256},
        {"xterm", true, true, true, true, ColourMode::bold8},
        {"linux", true, false, true, true, ColourMode::bold8},
        {"screen", false, false, false, true, ColourMode::bold8},
        {"ansi", false, true, true, false, ColourMode::bold8},
    };
    for (const Case& c : kCases) {
        std::optional<TerminalCaps> caps = caps_for(c.term, Charset::utf8);
        // A missing entry is a failure here, and the ASSERT ends the whole test, so the
        // descriptions after it in the table are not looked at.
        ASSERT_TRUE(caps) << c.term;
        EXPECT_EQ(caps->back_colour_erase, c.bce) << c.term;
        EXPECT_EQ(caps->has_rep, c.rep) << c.term;
        EXPECT_EQ(caps->has_ech, c.ech) << c.term;
        EXPECT_EQ(caps->newline_glitch, c.xenl) << c.term;
        EXPECT_TRUE(caps->auto_margins) << c.term;
        EXPECT_EQ(caps->colours, c.colours) << c.term;
    }
}

// libvterm 0.1.4 does implement REP, so REP streams are replayed as they are.
TEST(Libvterm, RepeatsThePrecedingCharacter) {
    TerminalCaps caps;
    caps.has_rep = true;
    Replay vt(caps);
    // CUP counts from 1, so 3;5 is row 2, column 4. The 'a' goes there, the 'b' to column 5, and
    // REP 3 fills columns 6 to 8, which leaves the cursor in column 9.
    vt.feed("\033[3;5Hab\033[3b");
    for (int c = 4; c < 9; ++c)
        EXPECT_EQ(vt.cell(2, c).chars[0], c == 4 ? U'a' : U'b') << c;
    EXPECT_EQ(vt.cursor().col, 9);
}

// Its REP is wrong in one place: ending one cell short of the last column it
// leaves the cursor as if that column had been written, so the next
// character lands on the next row. Real terminals (xterm, tmux) put it in the
// last column; the replay above works around it.
TEST(Libvterm, RepEndingBeforeTheLastColumnWrapsEarly) {
    TerminalCaps caps;
    caps.has_rep = true;
    Replay vt(caps);
    // The blank goes to column 13 and REP 65 fills columns 14 to 78, so the bar belongs in column
    // 79. The bytes go in through inject() because feed() would put them through the checks.
    vt.inject("\033[1;14H \033[65b|");
    EXPECT_EQ(vt.cell(0, kLastCol).chars[0], 0u) << "libvterm has been mended";
    EXPECT_EQ(vt.cell(1, 0).chars[0], U'|');
}

#else

// Without the library the replay tests are not compiled at all. This skipped test keeps that
// visible in the results, while the byte tests below still run.
TEST(ScreenWriterReplay, NeedsLibvterm) {
    GTEST_SKIP() << "libvterm-dev was not found at build time";
}

#endif  // VORTELIX_HAVE_VTERM

// --- the mapping and the glyphs ------------------------------------------------------

// Today's colour decisions of the ncurses path, worked out by hand from its
// rules: cube entries, ANSI order plus 8, bold for the bright half, reverse
// and bold in mono, bit 7 blinks and never brightens the background.
TEST(PenFor, ReproducesTheTerminalPathsColours) {
    // The pen's values stand in the order foreground, background, bold, blink, reverse. For 0x3C
    // the foreground is 8 + 4; PC colours swap the red and blue bits against ANSI, so 4 becomes 1.
    // bright16 then gives 1 + 8 = 9, and bold8 gives 1 with bold. Background 3 becomes 6 in both.
    struct Case {
        std::uint8_t attr;
        ColourMode mode;
        Pen pen;
    };
    const Case kCases[] = {
        {0x07, ColourMode::exact256, {248, 16, false, false, false}},
        {0x1F, ColourMode::exact256, {231, 19, false, false, false}},
        {0x4E, ColourMode::exact256, {227, 124, false, false, false}},
        {0x8C, ColourMode::exact256, {203, 16, false, true, false}},
        {0xF0, ColourMode::exact256, {16, 248, false, true, false}},
        {0x07, ColourMode::bright16, {7, 0, false, false, false}},
        {0x1F, ColourMode::bright16, {15, 4, false, false, false}},
        {0x3C, ColourMode::bright16, {9, 6, false, false, false}},
        {0x61, ColourMode::bright16, {4, 3, false, false, false}},
        {0x9A, ColourMode::bright16, {10, 4, false, true, false}},
        {0x07, ColourMode::bold8, {7, 0, false, false, false}},
        {0x1F, ColourMode::bold8, {7, 4, true, false, false}},
        {0x3C, ColourMode::bold8, {1, 6, true, false, false}},
        {0x25, ColourMode::bold8, {5, 2, false, false, false}},
        {0xCE, ColourMode::bold8, {3, 1, true, true, false}},
        {0x07, ColourMode::mono, {-1, -1, false, false, false}},
        {0x0F, ColourMode::mono, {-1, -1, true, false, false}},
        {0x70, ColourMode::mono, {-1, -1, false, false, true}},
        {0x1E, ColourMode::mono, {-1, -1, true, false, false}},
        {0x87, ColourMode::mono, {-1, -1, false, true, false}},
    };
    for (const Case& c : kCases) {
        Pen got = video::pen_for(c.attr, c.mode, false);
        EXPECT_EQ(got, c.pen) << "attr " << static_cast<int>(c.attr) << " mode "
                              << static_cast<int>(c.mode) << ": fg " << got.fg << " bg " << got.bg
                              << " bold " << got.bold << " blink " << got.blink << " reverse "
                              << got.reverse;
    }
    // Bit 7 only blinks: the background is that of the attribute without it.
    for (int a = 0; a < 128; ++a) {
        for (ColourMode mode :
             {ColourMode::mono, ColourMode::bold8, ColourMode::bright16, ColourMode::exact256}) {
            Pen plain = video::pen_for(static_cast<std::uint8_t>(a), mode, false);
            Pen blinking = video::pen_for(static_cast<std::uint8_t>(a | 0x80), mode, false);
            EXPECT_FALSE(plain.blink);
            // With blink set by hand the two pens must be equal as a whole, which shows that bit 7
            // changed neither a colour nor boldness nor reverse.
            plain.blink = true;
            EXPECT_EQ(plain, blinking) << a;
        }
    }
}

TEST(Glyphs, BytesOfBoxShadeAndLetterGlyphs) {
    struct Case {
        std::uint8_t ch;
        const char* utf8;
    };
    const Case kCases[] = {
        {0xC9, "\xE2\x95\x94"},
        {0xBB, "\xE2\x95\x97"},
        {0xB0, "\xE2\x96\x91"},
        {0xB1, "\xE2\x96\x92"},
        {0xB2, "\xE2\x96\x93"},
        {0xE1, "\xC3\x9F"},
        {0x41, "A"},
        {0x00, " "},
        {0x18, "\xE2\x86\x91"},
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(video::glyph_bytes(c.ch, Charset::utf8), c.utf8) << static_cast<int>(c.ch);
        // Below 0x20 a code page 437 terminal could obey the byte instead of showing it, so a
        // different byte goes out and the comparison with the byte itself does not apply.
        if (c.ch >= 0x20) {
            EXPECT_EQ(video::glyph_bytes(c.ch, Charset::cp437),
                      std::string(1, static_cast<char>(c.ch)))
                << static_cast<int>(c.ch);
        }
    }
}

// A code page 437 terminal gets the upper half as it is, and for the control
// range a printable byte; the UTF-8 of every byte is its table glyph.
TEST(Glyphs, EveryByteGoesOutAsSomethingPrintable) {
    const libc::Decoder from_utf8("UTF-8");
    ASSERT_TRUE(from_utf8.available());
    for (int b = 0; b < 256; ++b) {
        auto ch = static_cast<std::uint8_t>(b);
        std::string_view cp = video::glyph_bytes(ch, Charset::cp437);
        ASSERT_EQ(cp.size(), 1u) << b;
        auto wire = static_cast<unsigned char>(cp[0]);
        EXPECT_TRUE(wire >= 0x20 && wire != 0x7F) << b << " goes out as control " << int(wire);
        bool control = b < 0x20 || b == 0x7F;
        if (!control) {
            EXPECT_EQ(wire, b);
        }
        if (b == 0) {
            EXPECT_EQ(wire, ' ');
        }

        const std::optional<std::u32string> decoded =
            from_utf8(video::glyph_bytes(ch, Charset::utf8));
        ASSERT_TRUE(decoded) << b;
        EXPECT_EQ(decoded->size(), 1u) << b << " is not one character";
        // Comparing the first character only keeps a result of the wrong length, already reported
        // above, from failing a second time when its glyph is right.
        EXPECT_EQ(decoded->substr(0, 1), std::u32string(1, video::cp437_to_unicode(ch))) << b;
    }
}

// The table against the C library's code page 437 (upper half) and the PC
// glyphs of the control range.
TEST(Glyphs, TableIsCodePage437) {
    const libc::Decoder cp437("CP437");
    ASSERT_TRUE(cp437.available());
    for (int b = 0x80; b < 0x100; ++b) {
        const std::optional<std::u32string> want = cp437(std::string(1, static_cast<char>(b)));
        ASSERT_TRUE(want && want->size() == 1) << b;
        EXPECT_EQ(video::cp437_to_unicode(static_cast<std::uint8_t>(b)), (*want)[0]) << b;
    }
    // The control range is spelled out by hand because a character set conversion yields control
    // characters there and not the pictures a PC shows for them.
    const std::pair<int, char32_t> kLow[] = {
        {0x00, U' '},      {0x01, U'\u263A'}, {0x07, U'\u2022'},
        {0x0F, U'\u263C'}, {0x18, U'\u2191'}, {0x1B, U'\u2190'},
        {0x1F, U'\u25BC'}, {0x41, U'A'},      {0x7F, U'\u2302'}};
    for (auto [b, glyph] : kLow)
        EXPECT_EQ(video::cp437_to_unicode(static_cast<std::uint8_t>(b)), glyph) << b;
}

// --- exact bytes of small updates -----------------------------------------------------

TerminalCaps xterm_like() {
    // Whatever is not set here keeps the default of TerminalCaps, and the expected bytes rely on
    // that: colours come out as 38;5 and 48;5 although no colour mode is chosen here.
    TerminalCaps caps;
    caps.back_colour_erase = true;
    caps.has_ech = true;
    caps.has_rep = true;
    caps.has_ich = true;
    return caps;
}
// Like the helpers after it, this changes one aspect of a copy and returns it, so they can be
// nested in a case, as in with(pc_ansi(xterm_like()), ColourMode::bold8).
TerminalCaps with(TerminalCaps caps, ColourMode colours) {
    caps.colours = colours;
    return caps;
}
TerminalCaps without_xenl(TerminalCaps caps) {
    caps.newline_glitch = false;
    return caps;
}
TerminalCaps without_bce_and_rep(TerminalCaps caps) {
    caps.back_colour_erase = false;
    caps.has_rep = false;
    return caps;
}
TerminalCaps code_page_437(TerminalCaps caps) {
    caps.charset = Charset::cp437;
    return caps;
}
TerminalCaps pc_ansi(TerminalCaps caps) {
    caps.pc_ansi = true;
    return caps;
}

struct Edit {
    int row, col;
    std::uint8_t ch, attr;
    int count = 1;
};

// From a screen of one cell repeated, drawn with the cursor shown at `from`,
// an update with the edits and the cursor hidden (no visibility strings in
// these caps, so only the drawing shows).
std::string bytes_for(const TerminalCaps& caps, Cell base, int row, int col,
                      const std::vector<Edit>& edits) {
    ScreenWriter writer(caps);
    Frame f;
    f.fill(base.ch, base.attr);
    std::string out;
    // The bytes of this first update are thrown away. Its purpose is to leave the writer with a
    // known picture, the pen of the base cell and the cursor at (row, col), from which the cases
    // reckon their moves.
    writer.update(f.cells, kRows, row, col, true, out);
    for (const Edit& e : edits)
        f.put(e.row, e.col, e.ch, e.attr, e.count);
    out.clear();
    // The cursor is hidden, so the (0, 0) given here asks for no move, and the result ends with
    // the last thing drawn.
    writer.update(f.cells, kRows, 0, 0, false, out);
    return out;
}

TEST(ScreenWriterBytes, CheapestMovesSgrAndRuns) {
    // Most edits use the same 0x07 as the base, so no SGR is needed and the expected bytes show
    // the choice of move alone.
    const Cell kBlanks{' ', 0x07};
    // The erase cases need something to erase: a blank written over blanks of the same attribute
    // is no change and would send nothing.
    const Cell kLetters{'x', 0x07};
    struct Case {
        const char* what;
        TerminalCaps caps;
        Cell base;
        int row, col;
        std::vector<Edit> edits;
        std::string want;
    };
    // The shortest form wins. From column 75 to column 2, CR and two blanks take 3 bytes and \e[3G
    // takes 4; to column 5, CR and five blanks take 6 and \e[6G takes 4. One column to the right,
    // a blank costs 1 byte against 3 for \e[C. An empty CUP parameter means 1, so \e[;61H saves a
    // digit. Likewise \e[m is shorter than turning off bold, blink and reverse one by one.
    const Case kCases[] = {
        {"on the cell", xterm_like(), kBlanks, 5, 10, {{5, 10, 'A', 0x07}}, "A"},
        {"CR", xterm_like(), kBlanks, 5, 10, {{5, 0, 'A', 0x07}}, "\rA"},
        {"LF keeps the column", xterm_like(), kBlanks, 5, 10, {{6, 10, 'A', 0x07}}, "\nA"},
        {"LF CR", xterm_like(), kBlanks, 5, 10, {{6, 0, 'A', 0x07}}, "\n\rA"},
        {"BS", xterm_like(), kBlanks, 5, 10, {{5, 8, 'A', 0x07}}, "\b\bA"},
        {"CUB", xterm_like(), kBlanks, 5, 40, {{5, 35, 'A', 0x07}}, "\033[5DA"},
        {"re-sent blank beats CUF 1", xterm_like(), kBlanks, 5, 10, {{5, 11, 'A', 0x07}}, " A"},
        {"CUF", xterm_like(), kBlanks, 5, 10, {{5, 15, 'A', 0x07}}, "\033[5CA"},
        {"CR and re-sent blanks", xterm_like(), kBlanks, 5, 75, {{5, 2, 'A', 0x07}}, "\r  A"},
        {"CHA", xterm_like(), kBlanks, 5, 75, {{5, 5, 'A', 0x07}}, "\033[6GA"},
        {"VPA", xterm_like(), kBlanks, 20, 10, {{2, 10, 'A', 0x07}}, "\033[3dA"},
        {"CUP home", xterm_like(), kBlanks, 20, 40, {{0, 0, 'A', 0x07}}, "\033[HA"},
        {"CUP row only", xterm_like(), kBlanks, 20, 40, {{9, 0, 'A', 0x07}}, "\033[10HA"},
        {"CUP column only", xterm_like(), kBlanks, 20, 40, {{0, 60, 'A', 0x07}}, "\033[;61HA"},
        {"both colours, one SGR",
         xterm_like(),
         kBlanks,
         5,
         10,
         {{5, 10, 'A', 0x1F}},
         "\033[38;5;231;48;5;19mA"},
        {"only the colour that changes",
         xterm_like(),
         kBlanks,
         5,
         10,
         {{5, 10, 'A', 0x0F}},
         "\033[38;5;231mA"},
        {"bold off without a reset",
         with(xterm_like(), ColourMode::bold8),
         Cell{'x', 0x0F},
         5,
         10,
         {{5, 10, 'A', 0x07}},
         "\033[22mA"},
        {"a reset where shorter",
         with(xterm_like(), ColourMode::mono),
         Cell{'x', 0xF8},
         5,
         10,
         {{5, 10, 'A', 0x07}},
         "\033[mA"},
        {"a blank in the pen in use",
         xterm_like(),
         kBlanks,
         5,
         10,
         {{5, 10, 'A', 0x1F}, {5, 11, ' ', 0x1E}, {5, 12, 'B', 0x1F}},
         "\033[38;5;231;48;5;19mA B"},
        {"REP", xterm_like(), kBlanks, 5, 10, {{5, 10, '-', 0x07, 20}}, "-\033[19b"},
        {"no REP after a glyph of more bytes than one",
         xterm_like(),
         kBlanks,
         5,
         10,
         {{5, 10, 0xC4, 0x07, 3}},
         "\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80"},
        {"REP after a code page 437 byte",
         code_page_437(xterm_like()),
         kBlanks,
         5,
         10,
         {{5, 10, 0xB2, 0x07, 20}},
         "\xB2\033[19b"},
        {"ECH", xterm_like(), kLetters, 5, 10, {{5, 10, ' ', 0x07, 20}}, "\033[20X"},
        {"EL", xterm_like(), kLetters, 5, 10, {{5, 10, ' ', 0x07, 70}}, "\033[K"},
        {"no erase in colour without bce",
         without_bce_and_rep(xterm_like()),
         kLetters,
         5,
         10,
         {{5, 10, ' ', 0x07, 20}},
         std::string(20, ' ')},
        {"the next row continues after the last column",
         xterm_like(),
         kBlanks,
         5,
         79,
         {{5, 79, 'A', 0x07}, {6, 0, 'B', 0x07}},
         "AB"},
        {"CHA after the last column, not LF BS",
         without_bce_and_rep(xterm_like()),
         kBlanks,
         5,
         79,
         {{5, 79, 'A', 0x07}, {6, 77, 'B', 0x07}},
         "A\033[78G\nB"},
        {"only CUP after the last column without xenl",
         without_xenl(without_bce_and_rep(xterm_like())),
         kBlanks,
         5,
         79,
         {{5, 79, 'A', 0x07}, {9, 40, 'B', 0x07}},
         "A\033[10;41HB"},
        {"or a blank printed on, then CHA",
         without_xenl(without_bce_and_rep(xterm_like())),
         kBlanks,
         5,
         79,
         {{5, 79, 'A', 0x07}, {6, 77, 'B', 0x07}},
         "A \033[78GB"},
        {"or REP on from the next row",
         xterm_like(),
         kBlanks,
         5,
         79,
         {{5, 79, 'A', 0x07}, {6, 78, 'B', 0x07}, {6, 0, '-', 0x07, 78}},
         "A-\033[77bB"},
        {"bottom-right without xenl: pushed over by ICH",
         without_xenl(xterm_like()),
         kBlanks,
         24,
         70,
         {{24, 79, 'Z', 0x07}},
         "\033[8CZ\b\033[@ "},
        {"PC ANSI: bold goes off by a reset",
         with(pc_ansi(xterm_like()), ColourMode::bold8),
         Cell{'x', 0x0F},
         5,
         10,
         {{5, 10, 'A', 0x07}},
         "\033[0;37;40mA"},
        {"PC ANSI: bold on without a reset",
         with(pc_ansi(xterm_like()), ColourMode::bold8),
         kBlanks,
         5,
         10,
         {{5, 10, 'A', 0x0F}},
         "\033[1mA"},
        {"PC ANSI: CUP spells the row out",
         pc_ansi(xterm_like()),
         kBlanks,
         20,
         40,
         {{0, 60, 'A', 0x07}},
         "\033[1;61HA"},
        {"code page 437 bytes as they are",
         code_page_437(xterm_like()),
         kBlanks,
         5,
         10,
         {{5, 10, 0xC9, 0x07},
          {5, 11, 0xBB, 0x07},
          {5, 12, 0xB0, 0x07},
          {5, 13, 0xB1, 0x07},
          {5, 14, 0xB2, 0x07},
          {5, 15, 0xE1, 0x07}},
         "\xC9\xBB\xB0\xB1\xB2\xE1"},
        {"code page 437 control glyphs as stand-ins",
         code_page_437(xterm_like()),
         kBlanks,
         5,
         10,
         {{5, 10, 0x18, 0x07}, {5, 11, 0x19, 0x07}, {5, 12, 0x10, 0x07}},
         "^v>"},
    };
    for (const Case& c : kCases) {
        // Both sides go through visible(), so a mismatch prints as readable text and sends no
        // escapes to the terminal the tests run in.
        EXPECT_EQ(visible(bytes_for(c.caps, c.base, c.row, c.col, c.edits)), visible(c.want))
            << c.what;
    }
}

// The first frame clears in the background most of its blanks have, from
// home since the first change is there, and leaves those blanks alone.
TEST(ScreenWriterBytes, FirstFrameClearsInTheCommonestBackground) {
    ScreenWriter writer(xterm_like());
    Frame f;
    f.fill(' ', 0x1F);
    f.put(0, 0, 'X', 0x1F);
    // One full row in another background, against 1919 blanks on the first one, makes it clear
    // which colour the clear should use and which row is left to draw.
    f.put(2, 0, ' ', 0x70, kCols);
    std::string out;
    writer.update(f.cells, kRows, 0, 0, false, out);
    // The empty first parameter of the SGR is a reset, needed because the terminal's pen is still
    // unknown. After the clear and the X the cursor is at (0,1); two LFs and a CR bring it to
    // (2,0), where one EL in the new colours covers the whole row.
    EXPECT_EQ(visible(out),
              visible("\033[;38;5;231;48;5;19m\033[H\033[JX\n\n\r\033[38;5;16;48;5;248m\033[K"));
}

// Across updates the pen stays as the terminal has it: no reset between
// frames, no SGR for a change in the pen already set.
TEST(ScreenWriterBytes, PenKeptAcrossUpdates) {
    ScreenWriter writer(xterm_like());
    Frame f;
    f.fill(' ', 0x07);
    std::string out;
    writer.update(f.cells, kRows, 0, 0, false, out);
    f.put(3, 3, 'A', 0x1F);
    out.clear();
    writer.update(f.cells, kRows, 0, 0, false, out);
    // Only the SGR and its glyph are looked for, as the move before them is not the point here.
    // The exact comparison comes with the next update.
    EXPECT_NE(out.find("\033[38;5;231;48;5;19mA"), std::string::npos) << visible(out);
    f.put(3, 4, 'B', 0x1F);
    out.clear();
    writer.update(f.cells, kRows, 0, 0, false, out);
    // After the A the cursor stands at (3,4) with the right pen, so the glyph needs neither a move
    // nor an SGR. A reset at the end of the update before would show up here.
    EXPECT_EQ(visible(out), "B");
}

// --- what it saves ---------------------------------------------------------------------

// The simplest correct encoder: every changed cell on its own with an
// absolute move and its whole pen after a reset.
std::string naive_update(const Frame* before, const Frame& after, const TerminalCaps& caps) {
    std::string out;
    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < kCols; ++c) {
            const Cell& cell = after.at(r, c);
            if (before != nullptr && before->at(r, c).ch == cell.ch &&
                before->at(r, c).attr == cell.attr)
                continue;
            // Writing this cell would scroll such a terminal. Leaving it out makes the naive
            // stream shorter, so it does not favour the writer in the comparison.
            if (r == kRows - 1 && c == kLastCol && !caps.newline_glitch)
                continue;
            // The second sequence is left open for the pen's parameters and closed with m further
            // down. A letter in 0x1F at the top left in 256 colours costs 6 bytes of move, 21 of
            // SGR and 1 of glyph, 28 in all.
            out += "\033[" + std::to_string(r + 1) + ";" + std::to_string(c + 1) + "H\033[0";
            Pen pen = video::pen_for(cell.attr, caps.colours, false);
            if (pen.bold)
                out += ";1";
            if (pen.blink)
                out += ";5";
            if (pen.reverse)
                out += ";7";
            // A negative colour stands for the terminal's default, which the reset has already
            // set. This stream is only measured and never replayed.
            if (pen.fg >= 0)
                out += ";38;5;" + std::to_string(pen.fg);
            if (pen.bg >= 0)
                out += ";48;5;" + std::to_string(pen.bg);
            out += "m";
            out += video::glyph_bytes(cell.ch, caps.charset);
        }
    }
    return out;
}

// The glyph bytes of the cells that change: what any writer sends that has
// neither REP nor erasing (escape sequences not counted).
std::size_t glyph_floor(const Frame* before, const Frame& after, const TerminalCaps& caps) {
    // Not a true lower limit: with REP, ECH or EL the writer can get below it, and then the
    // printed ratio falls under 1. For that reason it is printed and not asserted.
    std::size_t n = 0;
    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < kCols; ++c) {
            const Cell& cell = after.at(r, c);
            if (before == nullptr || before->at(r, c).ch != cell.ch ||
                before->at(r, c).attr != cell.attr)
                n += video::glyph_bytes(cell.ch, caps.charset).size();
        }
    }
    return n;
}

TEST(ScreenWriterBytes, RepresentativeUpdatesAgainstANaiveEncoder) {
    struct Update {
        const char* what;
        Frame before;
        Frame after;
    };
    Frame moved = main_screen(1);
    // The highlight is on the last visible row both before and after the scroll (5 + 17 - 0 and 5
    // + 18 - 1 are both 22), so the names are what changes.
    Frame pick = picker(moved, 0, kPickerRows - 1);
    const Update kUpdates[] = {
        {"first frame", Frame{}, main_screen(0)},
        {"highlight move", main_screen(0), moved},
        {"picker scroll", pick, picker(moved, 1, kPickerRows)},
    };
    const char* const kTerms[] = {"xterm-256color", "xterm",         "linux",
                                  "screen",         "tmux-256color", "ansi"};
    std::printf("%-15s %-15s %7s %7s %7s %6s\n", "terminal", "update", "writer", "naive", "floor",
                "ratio");
    for (const char* term : kTerms) {
        std::optional<TerminalCaps> caps =
            caps_for(term, std::strcmp(term, "ansi") == 0 ? Charset::cp437 : Charset::utf8);
        if (!caps)
            continue;
        for (const Update& u : kUpdates) {
            // The first frame is recognised by its label, so renaming the entry would turn it into
            // an update from the empty frame. A first frame is drawn by a fresh writer and
            // measured as if every cell had changed.
            bool first = std::strcmp(u.what, "first frame") == 0;
            ScreenWriter writer(*caps);
            std::string out;
            // Brings the writer to the starting picture. Its bytes are dropped by the clear below,
            // so only the update itself is counted.
            if (!first)
                writer.update(u.before.cells, kRows, 0, 0, false, out);
            out.clear();
            writer.update(u.after.cells, kRows, 0, 0, false, out);
            std::string naive = naive_update(first ? nullptr : &u.before, u.after, *caps);
            std::size_t floor = glyph_floor(first ? nullptr : &u.before, u.after, *caps);
            // The table is there for reading, and the one thing asserted is that the writer beats
            // the naive stream. The division relies on each update changing at least one cell,
            // which keeps the floor above zero.
            std::printf("%-15s %-15s %7zu %7zu %7zu %6.2f\n", term, u.what, out.size(),
                        naive.size(), floor, static_cast<double>(out.size()) / floor);
            EXPECT_LT(out.size(), naive.size()) << term << " " << u.what;
        }
    }
}

}  // namespace
