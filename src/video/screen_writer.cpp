#include "video/screen_writer.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <limits>
#include <utility>
#include <vector>

#include "video/cp437.h"
#include "wwiv/text/cp437.h"

namespace video {

namespace {

constexpr int kCols = video::kScreenCols;
constexpr int kLastCol = kCols - 1;
constexpr int kDefaultColour = -1;
// No byte shows U+0000 (byte 0 is drawn as a blank), so a cell holding it
// matches nothing and is drawn.
constexpr char32_t kUnknownGlyph = 0;
constexpr char32_t kBlank = U' ';
constexpr int kNever = std::numeric_limits<int>::max() / 4;

// The eight ANSI colours; 8..15 are their bright twins (SGR 90-97, 100-107).
constexpr int kBaseColours = 8;

// Look-alikes from the printable range for the glyphs of the control range,
// which a code page 437 terminal would take as controls.
constexpr std::uint8_t kControlStandIn[32] = {
    ' ',  'o', 'O',  '*', '*',  '*', '*',  0xF9,  // blank, smileys, suits, bullet
    0xDB, 'o', 0xDB, '*', '*',  '*', '*',  '*',   // inverse bullet, circle, signs, notes, sun
    '>',  '<', 0xB3, '!', 'P',  'S', 0xDC, 0xB3,  // pointers, arrows, pilcrow, section, bar
    '^',  'v', '>',  '<', 0xC0, '-', '^',  'v',   // arrows, right angle, triangles
};
constexpr std::uint8_t kDelete = 0x7F;
constexpr std::uint8_t kDeleteStandIn = '^';  // the house

constexpr std::size_t kMaxUtf8 = 4;

struct GlyphTable {
    std::array<std::array<char, kMaxUtf8>, 256> bytes{};
    std::array<std::uint8_t, 256> length{};
    std::array<char32_t, 256> shown{};  // what the terminal then shows
};

std::uint8_t cp437_wire_byte(std::uint8_t ch) {
    if (ch < std::size(kControlStandIn))
        return kControlStandIn[ch];
    return ch == kDelete ? kDeleteStandIn : ch;
}

GlyphTable make_glyphs(Charset charset) {
    GlyphTable table;
    for (int b = 0; b < 256; ++b) {
        auto ch = static_cast<std::uint8_t>(b);
        if (charset == Charset::cp437) {
            std::uint8_t wire = cp437_wire_byte(ch);
            table.bytes[b][0] = static_cast<char>(wire);
            table.length[b] = 1;
            table.shown[b] = cp437_to_unicode(wire);
        } else {
            table.shown[b] = cp437_to_unicode(ch);
            std::string utf8;
            wwiv::append_utf8(utf8, table.shown[b]);
            std::copy(utf8.begin(), utf8.end(), table.bytes[b].begin());
            table.length[b] = static_cast<std::uint8_t>(utf8.size());
        }
    }
    return table;
}

const GlyphTable& glyphs(Charset charset) {
    static const GlyphTable utf8 = make_glyphs(Charset::utf8);
    static const GlyphTable cp437 = make_glyphs(Charset::cp437);
    return charset == Charset::cp437 ? cp437 : utf8;
}

// --- pens --------------------------------------------------------------------

// A blank shows only its background (and blink, which some consoles show as
// a bright background) unless reversed.
bool blank_compatible(const Pen& a, const Pen& b) {
    return !a.reverse && !b.reverse && a.bg == b.bg && a.blink == b.blink;
}

// Terminals differ in what an erase keeps of reverse and blink; with neither
// set every one fills with plain blanks.
bool erase_safe(const Pen& pen) {
    return !pen.reverse && !pen.blink;
}

struct AttributeCode {
    bool Pen::*flag;
    const char* on;
    const char* off;
};
constexpr AttributeCode kAttributeCodes[] = {
    {&Pen::bold, "1", "22"}, {&Pen::blink, "5", "25"}, {&Pen::reverse, "7", "27"}};

constexpr int kSgrNormalColour = 30;  // 30-37, 40-47
constexpr int kSgrBrightColour = 90;  // 90-97, 100-107
constexpr int kSgrBackground = 10;    // added to a foreground code

void add_param(std::string& params, std::string_view param) {
    if (!params.empty())
        params += ';';
    params += param;
}

void add_colour(std::string& params, int colour, bool background) {
    int shift = background ? kSgrBackground : 0;
    if (colour == kDefaultColour) {
        add_param(params, background ? "49" : "39");
    } else if (colour < kBaseColours) {
        add_param(params, std::to_string(kSgrNormalColour + shift + colour));
    } else if (colour < 2 * kBaseColours) {
        add_param(params, std::to_string(kSgrBrightColour + shift + colour - kBaseColours));
    } else {
        add_param(params, (background ? "48;5;" : "38;5;") + std::to_string(colour));
    }
}

// One SGR from `from` (nullptr: unknown) to `to`: only what changes, or a
// reset and what `to` needs, whichever is shorter. In ANSI.SYS's dialect an
// attribute goes off only by the reset, which is spelled out.
std::string sgr(const Pen* from, const Pen& to, bool pc_ansi) {
    if (from != nullptr && *from == to)
        return {};
    std::string needed;
    for (const AttributeCode& a : kAttributeCodes) {
        if (to.*a.flag)
            add_param(needed, a.on);
    }
    if (to.fg != kDefaultColour)
        add_colour(needed, to.fg, false);
    if (to.bg != kDefaultColour)
        add_colour(needed, to.bg, true);
    // An empty first parameter is the reset, or none at all.
    const char* reset_code = pc_ansi ? "0" : "";
    std::string reset =
        std::string("\033[") + reset_code + (needed.empty() ? "" : ";" + needed) + "m";
    if (from == nullptr)
        return reset;
    if (pc_ansi) {
        for (const AttributeCode& a : kAttributeCodes) {
            if (from->*a.flag && !(to.*a.flag))
                return reset;
        }
    }
    std::string changes;
    for (const AttributeCode& a : kAttributeCodes) {
        if (from->*a.flag != to.*a.flag)
            add_param(changes, to.*a.flag ? a.on : a.off);
    }
    if (from->fg != to.fg)
        add_colour(changes, to.fg, false);
    if (from->bg != to.bg)
        add_colour(changes, to.bg, true);
    std::string incremental = "\033[" + changes + "m";
    return incremental.size() <= reset.size() ? incremental : reset;
}

// --- control sequences ------------------------------------------------------------

// CSI with one parameter, left out when it is the default 1.
std::string csi(int value, char final) {
    std::string s = "\033[";
    if (value != 1)
        s += std::to_string(value);
    s += final;
    return s;
}

// Its length, without building it.
int csi_length(int value) {
    constexpr int kIntroducerAndFinal = 3;
    int digits = 0;
    for (int v = value; v > 0; v /= 10)
        ++digits;
    return kIntroducerAndFinal + (value == 1 ? 0 : digits);
}

std::string times(std::string_view unit, int count) {
    std::string s;
    for (int i = 0; i < count; ++i)
        s += unit;
    return s;
}

const std::string& shorter(const std::string& a, const std::string& b) {
    return b.size() < a.size() ? b : a;
}

constexpr std::string_view kEraseLine = "\033[K";
constexpr std::string_view kInsertChar = "\033[@";
constexpr std::string_view kClearFromHome = "\033[H\033[J";
constexpr std::string_view kClearAll = "\033[2J";

// What the terminal is asked to show in a cell; its bytes are those of the
// code page 437 byte `ch` (glyph_bytes).
struct Want {
    char32_t glyph = kBlank;
    Pen pen;
    std::uint8_t ch = ' ';
};

// True when a cell showing `glyph` in `pen` looks as `w` wants.
bool shows(const Want& w, char32_t glyph, const Pen& pen) {
    return glyph == w.glyph && (pen == w.pen || (glyph == kBlank && blank_compatible(pen, w.pen)));
}

}  // namespace

// --- what the terminal shows ---------------------------------------------------

struct WriterState {
    struct Cell {
        char32_t glyph = kUnknownGlyph;
        Pen pen;
    };
    struct Cursor {
        int row = 0;
        int col = 0;
        bool known = false;
        // The last column was just written: the terminal may have wrapped
        // already (no xenl) or will on the next character (xenl), and
        // terminals disagree on relative moves from here.
        bool pending = false;
    };
    std::vector<Cell> cells;
    int rows = -1;
    // The terminal's size when larger than the frame (0: the frame's).
    int terminal_rows = 0;
    int terminal_cols = 0;
    bool wide = false;  // columns past 79: writing column 79 does not wrap
    bool tall = false;  // rows below the frame: its bottom row cannot scroll
    bool contents_known = false;
    Pen pen;
    bool pen_known = false;
    Cursor cursor;
    int visible = -1;  // unknown
};

// Bytes of the cheapest move within a row from one column to another.
using HorizontalCosts = std::array<std::array<std::uint8_t, kCols>, kCols>;

// What an update works with, kept between updates so a first frame, which
// tries several clears, needs no more memory than one spare state.
struct WriterWork {
    HorizontalCosts horizontal_cost{};
    std::vector<Want> want;
    WriterState scratch;
    std::string trial;
};

namespace {

using Cursor = WriterState::Cursor;

// --- cursor moves -----------------------------------------------------------------

class Mover {
  public:
    explicit Mover(const TerminalCaps& caps) : caps_(caps) {}

    std::string cup(int row, int col) const {
        std::string s = "\033[";
        if (row > 0 || (caps_.pc_ansi && col > 0))
            s += std::to_string(row + 1);
        if (col > 0)
            s += ";" + std::to_string(col + 1);
        return s + "H";
    }

    std::string vertical(int from, int to) const {
        if (from == to)
            return {};
        int d = to > from ? to - from : from - to;
        char final = to > from ? 'B' : 'A';
        std::string best = caps_.has_counted_moves ? csi(d, final) : times(csi(1, final), d);
        if (caps_.has_vpa)
            best = shorter(best, csi(to + 1, 'd'));
        // LF only moves down; it is never sent on the bottom row, as the
        // rows it leaves are above `to`.
        if (to > from && caps_.lf_moves_down)
            best = shorter(best, times("\n", d));
        return best;
    }

    std::string horizontal(int from, int to) const {
        if (from == to)
            return {};
        std::string best = to == 0 ? std::string("\r") : "\r" + forward(to);
        if (caps_.has_hpa)
            best = shorter(best, csi(to + 1, 'G'));
        int d = to > from ? to - from : from - to;
        if (to > from) {
            best = shorter(best, forward(d));
        } else {
            best = shorter(best, caps_.has_counted_moves ? csi(d, 'D') : times(csi(1, 'D'), d));
            if (caps_.bs_moves_left)
                best = shorter(best, times("\b", d));
        }
        return best;
    }

    // The cheapest way from `from` to (row, col).
    std::string move(const Cursor& from, int row, int col) const {
        std::string best = cup(row, col);
        if (!from.known)
            return best;
        if (from.pending) {
            // Without xenl the cursor has wrapped already, but emulators that
            // defer the wrap would disagree: only CUP is safe for both.
            if (caps_.auto_margins && !caps_.newline_glitch)
                return best;
            // Absolute moves and CR end the pending wrap on every terminal;
            // relative ones are taken from a column terminals disagree on.
            best = shorter(best, "\r" + vertical(from.row, row) + horizontal(0, col));
            if (caps_.has_hpa)
                best = shorter(best, csi(col + 1, 'G') + vertical(from.row, row));
            return best;
        }
        return shorter(best, vertical(from.row, row) + horizontal(from.col, col));
    }

  private:
    std::string forward(int d) const {
        return caps_.has_counted_moves ? csi(d, 'C') : times(csi(1, 'C'), d);
    }

    const TerminalCaps& caps_;
};

// --- one update ----------------------------------------------------------------------

// How the DP reached a state (column c with pen k): cells before c are right
// and the cursor is at c in the pen.
struct Step {
    enum Kind : std::uint8_t { kNone, kEnter, kSwitch, kMove, kWrite, kRepeat, kEraseMove };
    Kind kind = kNone;
    std::int16_t from_c = 0;  // -1: the write continued from the row above
    std::int16_t from_k = 0;
    std::int16_t count = 0;
};

struct Ending {
    enum Kind : std::uint8_t { kAt, kErase, kEraseLine, kCorner };
    Kind kind = kAt;
    int c = 0;
    int k = 0;
    int count = 0;
    int corner_pen = 0;
    int corner_last_pen = 0;
    int total = kNever;
};

class Planner {
  public:
    Planner(const TerminalCaps& caps, WriterState& state, const std::vector<Want>& want,
            const HorizontalCosts& horizontal_cost, bool corner_frozen, std::string& out)
        : caps_(caps),
          mover_(caps),
          st_(state),
          want_(want),
          horizontal_cost_(horizontal_cost),
          corner_frozen_(corner_frozen),
          out_(out),
          rows_(state.rows) {}

    // Draws every row that differs, then places the cursor.
    void run(int cursor_row, int cursor_col, bool visible) {
        cursor_row_ = cursor_row;
        cursor_col_ = cursor_col;
        visible_ = visible;
        first_bad_.assign(static_cast<std::size_t>(rows_), kCols);
        for (int r = 0; r < rows_; ++r) {
            for (int c = 0; c < kCols; ++c) {
                if (!ok(r, c)) {
                    first_bad_[r] = c;
                    break;
                }
            }
        }
        for (int r = 0; r < rows_; ++r) {
            if (first_bad_[r] < kCols)
                draw_row(r);
        }
        if (visible) {
            out_ += final_move(st_.cursor);
            st_.cursor =
                Cursor{cursor_row, cursor_col, true, at_cursor(st_.cursor) && st_.cursor.pending};
            if (st_.visible != 1) {
                out_ += caps_.cursor_show;
                st_.visible = 1;
            }
        }
    }

  private:
    const Want& want(int r, int c) const { return want_[static_cast<std::size_t>(r * kCols + c)]; }
    WriterState::Cell& cell(int r, int c) {
        return st_.cells[static_cast<std::size_t>(r * kCols + c)];
    }

    // Writing the bottom-right cell would scroll the screen.
    bool corner_guarded(int r) const {
        return caps_.auto_margins && !caps_.newline_glitch && r == rows_ - 1 && !st_.tall;
    }

    bool ok(int r, int c) {
        if (corner_frozen_ && r == rows_ - 1 && c == kLastCol)
            return true;
        const WriterState::Cell& shown = cell(r, c);
        return shows(want(r, c), shown.glyph, shown.pen);
    }

    int fill_of(const Pen& pen) const { return caps_.back_colour_erase ? pen.bg : kDefaultColour; }
    Pen erased(const Pen& pen) const {
        Pen e;
        if (caps_.back_colour_erase) {
            e.fg = pen.fg;
            e.bg = pen.bg;
        }
        return e;
    }

    bool at_cursor(const Cursor& c) const {
        if (!c.known || c.row != cursor_row_)
            return false;
        // Shown in the last column, where it stays with xenl; on a wider
        // terminal it has gone on to column 80.
        if (c.pending)
            return !st_.wide && cursor_col_ == kLastCol &&
                   (caps_.newline_glitch || !caps_.auto_margins);
        return c.col == cursor_col_;
    }

    std::string final_move(const Cursor& from) const {
        if (at_cursor(from))
            return {};
        return mover_.move(from, cursor_row_, cursor_col_);
    }

    void set_pen(const Pen& pen) {
        out_ += sgr(st_.pen_known ? &st_.pen : nullptr, pen, caps_.pc_ansi);
        st_.pen = pen;
        st_.pen_known = true;
    }

    void move_to(int r, int c) {
        out_ += mover_.move(st_.cursor, r, c);
        st_.cursor = Cursor{r, c, true, false};
    }

    std::string_view bytes(const Want& w) const { return glyph_bytes(w.ch, caps_.charset); }

    // Writes one glyph where the cursor is (below, when a wrap is pending);
    // a glyph that REP repeats is only noted.
    void put(const Want& w, const Pen& pen, bool send = true) {
        Cursor& at = st_.cursor;
        int r = at.pending ? at.row + 1 : at.row;
        int c = at.pending ? 0 : at.col;
        if (send)
            out_ += bytes(w);
        cell(r, c) = WriterState::Cell{w.glyph, pen};
        at = c == kLastCol ? Cursor{r, c, true, true} : Cursor{r, c + 1, true, false};
    }

    void erase(int r, int from, int to) {
        for (int c = from; c < to; ++c)
            cell(r, c) = WriterState::Cell{kBlank, erased(st_.pen)};
    }

    int next_changed_row(int r) const {
        for (int n = r + 1; n < rows_; ++n) {
            if (first_bad_[n] < kCols)
                return n;
        }
        return -1;
    }

    void draw_row(int r);

    const TerminalCaps& caps_;
    Mover mover_;
    WriterState& st_;
    const std::vector<Want>& want_;
    const HorizontalCosts& horizontal_cost_;
    bool corner_frozen_;
    std::string& out_;
    int rows_;
    int cursor_row_ = 0;
    int cursor_col_ = 0;
    bool visible_ = false;
    std::vector<int> first_bad_;
};

// A shortest program for one row over states (column, pen): the cells left
// of the column are right and the cursor stands there. Cells are written,
// re-sent, repeated (REP) or erased (ECH, EL) left to right; the cursor
// jumps over cells that are right already. The row's end state is chosen
// with the cost of reaching the next row's first change (or the cursor).
void Planner::draw_row(int r) {
    const Want* w = &want(r, 0);
    const bool guarded = corner_guarded(r);

    std::array<bool, kCols> good{};
    std::array<int, kCols + 1> next_bad{};
    next_bad[kCols] = kCols;
    for (int c = kLastCol; c >= 0; --c) {
        good[c] = ok(r, c);
        next_bad[c] = good[c] ? next_bad[c + 1] : c;
    }
    // Cells from c that one erase with a pen of their background can make.
    std::array<int, kCols + 1> blank_run{};
    for (int c = kLastCol; c >= 0; --c) {
        bool blank = w[c].glyph == kBlank && erase_safe(w[c].pen);
        bool joins = c < kLastCol && blank_run[c + 1] > 0 && w[c + 1].pen.bg == w[c].pen.bg;
        blank_run[c] = blank ? 1 + (joins ? blank_run[c + 1] : 0) : 0;
    }

    // Pen 0 is the one the row starts with, which may be unknown.
    const bool entry_known = st_.pen_known;
    std::vector<Pen> pens{entry_known ? st_.pen : Pen{}};
    std::array<int, kCols> pen_of{};
    for (int c = 0; c < kCols; ++c) {
        auto from = pens.begin() + (entry_known ? 0 : 1);
        auto found = std::find(from, pens.end(), w[c].pen);
        pen_of[c] = static_cast<int>(found - pens.begin());
        if (found == pens.end())
            pens.push_back(w[c].pen);
    }
    const int K = static_cast<int>(pens.size());
    auto known = [&](int k) { return k != 0 || entry_known; };
    std::vector<int> sgr_cost(static_cast<std::size_t>(K * K));
    for (int k = 0; k < K; ++k) {
        for (int q = 0; q < K; ++q)
            sgr_cost[k * K + q] =
                static_cast<int>(sgr(known(k) ? &pens[k] : nullptr, pens[q], caps_.pc_ansi).size());
    }
    auto sgr_len = [&](int k, int q) { return sgr_cost[k * K + q]; };
    auto can_erase = [&](int k) { return known(k) && erase_safe(pens[k]); };

    std::vector<int> cost(static_cast<std::size_t>((kCols + 1) * K), kNever);
    std::vector<Step> back(cost.size());
    auto at = [&](int c, int k) { return static_cast<std::size_t>(c * K + k); };
    auto relax = [&](int c, int k, int value, Step step) {
        if (value < cost[at(c, k)]) {
            cost[at(c, k)] = value;
            back[at(c, k)] = step;
        }
    };

    // What it costs after the row to get on: to the next row's first change
    // in its pen, or to the cursor.
    const int next_row = next_changed_row(r);
    const Want* next_want = next_row >= 0 ? &want(next_row, first_bad_[next_row]) : nullptr;
    std::array<std::array<int, 2>, kCols> after_move;
    for (auto& a : after_move)
        a = {-1, -1};
    std::vector<int> after_pen(static_cast<std::size_t>(K), -1);
    auto onward = [&](Cursor end, int k) {
        int& move = after_move[end.col][end.pending ? 1 : 0];
        if (move < 0) {
            if (next_want == nullptr) {
                move = visible_ ? static_cast<int>(final_move(end).size()) : 0;
            } else if (end.pending && caps_.auto_margins && next_row == r + 1 &&
                       first_bad_[next_row] == 0) {
                move = 0;
            } else {
                move = static_cast<int>(mover_.move(end, next_row, first_bad_[next_row]).size());
            }
        }
        int& pen_cost = after_pen[static_cast<std::size_t>(k)];
        if (pen_cost < 0) {
            pen_cost = 0;
            if (next_want != nullptr && !shows(*next_want, next_want->glyph, pens[k]))
                pen_cost = static_cast<int>(sgr(&pens[k], next_want->pen, caps_.pc_ansi).size());
        }
        return move + pen_cost;
    };
    Ending best;
    auto consider = [&](Ending e, Cursor end, int pen) {
        e.total += onward(end, pen);
        if (e.total < best.total)
            best = e;
    };

    // A jump along the row; CUP can beat the relative moves without counts.
    std::array<int, kCols> cup_cost{};
    for (int t = 0; t < kCols; ++t)
        cup_cost[t] = static_cast<int>(mover_.cup(r, t).size());
    auto jump = [&](int from, int to) {
        return std::min<int>(horizontal_cost_[from][to], cup_cost[to]);
    };

    for (int t = 0; t <= std::min(next_bad[0], kLastCol); ++t)
        relax(t, 0, static_cast<int>(mover_.move(st_.cursor, r, t).size()), Step{Step::kEnter});
    const bool continues =
        caps_.auto_margins && st_.cursor.known && st_.cursor.pending && st_.cursor.row == r - 1;

    // Writes cell c in pen q (its own, or the one in use for a blank that
    // shows the same), then perhaps repeats it over the cells after.
    auto write_from = [&](int c, int k, int value, bool continued) {
        if (guarded && c == kLastCol)
            return;
        const Want& wc = w[c];
        int choices[2] = {pen_of[c], -1};
        if (known(k) && k != pen_of[c] && wc.glyph == kBlank && blank_compatible(pens[k], wc.pen))
            choices[1] = k;
        auto from_c = static_cast<std::int16_t>(continued ? -1 : c);
        for (int q : choices) {
            if (q < 0)
                continue;
            int base = value + sgr_len(k, q) + static_cast<int>(bytes(wc).size());
            relax(c + 1, q, base, Step{Step::kWrite, from_c, static_cast<std::int16_t>(k)});
            // terminfo's rep takes its character as one byte, and terminals
            // (tmux among them) repeat nothing after a longer one.
            if (!caps_.has_rep || bytes(wc).size() != 1)
                continue;
            for (int m = c + 1; m < kCols; ++m) {
                if ((guarded && m == kLastCol) || !shows(w[m], wc.glyph, pens[q]))
                    break;
                int n = m - c;
                relax(m + 1, q, base + csi_length(n),
                      Step{Step::kRepeat, from_c, static_cast<std::int16_t>(k),
                           static_cast<std::int16_t>(n)});
            }
        }
    };

    for (int c = 0; c <= kCols; ++c) {
        // A pen for erasing the blanks from here.
        if (c < kCols && blank_run[c] > 0) {
            std::vector<int> before(cost.begin() + c * K, cost.begin() + (c + 1) * K);
            for (int q = 0; q < K; ++q) {
                if (!can_erase(q) || fill_of(pens[q]) != w[c].pen.bg)
                    continue;
                for (int k = 0; k < K; ++k) {
                    if (k != q && before[k] < kNever)
                        relax(c, q, before[k] + sgr_len(k, q),
                              Step{Step::kSwitch, static_cast<std::int16_t>(c),
                                   static_cast<std::int16_t>(k)});
                }
            }
        }
        if (c == 0 && continues)
            write_from(0, 0, 0, true);
        for (int k = 0; k < K; ++k) {
            int value = cost[at(c, k)];
            if (value >= kNever)
                continue;
            if (c == kCols) {
                consider(Ending{Ending::kAt, c, k, 0, 0, 0, value}, Cursor{r, kLastCol, true, true},
                         k);
                continue;
            }
            if (next_bad[c] == kCols)
                consider(Ending{Ending::kAt, c, k, 0, 0, 0, value}, Cursor{r, c, true, false}, k);
            int t = next_bad[c];
            if (t > c && t < kCols)
                relax(
                    t, k, value + jump(c, t),
                    Step{Step::kMove, static_cast<std::int16_t>(c), static_cast<std::int16_t>(k)});
            write_from(c, k, value, false);
            if (can_erase(k) && blank_run[c] > 0 && w[c].pen.bg == fill_of(pens[k])) {
                for (int n = 1; caps_.has_ech && n <= blank_run[c]; ++n) {
                    int erased_value = value + csi_length(n);
                    int u = next_bad[c + n];
                    if (u == kCols) {
                        consider(Ending{Ending::kErase, c, k, n, 0, 0, erased_value},
                                 Cursor{r, c, true, false}, k);
                    } else {
                        relax(u, k, erased_value + jump(c, u),
                              Step{Step::kEraseMove, static_cast<std::int16_t>(c),
                                   static_cast<std::int16_t>(k), static_cast<std::int16_t>(n)});
                    }
                }
                // EL reaches past the frame on a wider terminal.
                bool line_end_ok = !st_.wide || fill_of(pens[k]) == kDefaultColour;
                if (blank_run[c] == kCols - c && line_end_ok)
                    consider(Ending{Ending::kEraseLine, c, k, 0, 0, 0,
                                    value + static_cast<int>(kEraseLine.size())},
                             Cursor{r, c, true, false}, k);
            }
            // The bottom-right cell goes in one column to the left and is
            // pushed over by an inserted blank, which column 78 then covers.
            if (guarded && caps_.has_ich && c == kLastCol - 1 && !good[kLastCol]) {
                const Want& last = w[kLastCol];
                const Want& left = w[kLastCol - 1];
                int q1 = known(k) && last.glyph == kBlank && blank_compatible(pens[k], last.pen)
                             ? k
                             : pen_of[kLastCol];
                int q2 = left.glyph == kBlank && blank_compatible(pens[q1], left.pen)
                             ? q1
                             : pen_of[kLastCol - 1];
                int back_one = caps_.bs_moves_left ? 1 : csi_length(1);
                int total = value + sgr_len(k, q1) + static_cast<int>(bytes(last).size()) +
                            back_one + static_cast<int>(kInsertChar.size()) + sgr_len(q1, q2) +
                            static_cast<int>(bytes(left).size());
                consider(Ending{Ending::kCorner, c, k, 0, q1, q2, total},
                         Cursor{r, kLastCol, true, false}, q2);
            }
        }
    }

    if (best.total >= kNever)
        return;  // cannot happen: every row has an ending
    // Replay the chosen program.
    struct Done {
        int c;
        int k;
        Step step;
    };
    std::vector<Done> path;
    for (int c = best.c, k = best.k;;) {
        const Step& s = back[at(c, k)];
        path.push_back(Done{c, k, s});
        if (s.kind == Step::kEnter || s.from_c < 0)
            break;
        c = s.from_c;
        k = s.from_k;
    }
    std::reverse(path.begin(), path.end());
    for (const Done& d : path) {
        switch (d.step.kind) {
            case Step::kEnter:
            case Step::kMove:
                move_to(r, d.c);
                break;
            case Step::kSwitch:
                set_pen(pens[d.k]);
                break;
            case Step::kWrite:
                set_pen(pens[d.k]);
                put(w[d.c - 1], pens[d.k]);
                break;
            case Step::kRepeat: {
                int first = d.c - 1 - d.step.count;
                set_pen(pens[d.k]);
                put(w[first], pens[d.k]);
                out_ += csi(d.step.count, 'b');
                for (int i = 1; i <= d.step.count; ++i)
                    put(w[first], pens[d.k], false);
                break;
            }
            case Step::kEraseMove:
                out_ += csi(d.step.count, 'X');
                erase(r, d.step.from_c, d.step.from_c + d.step.count);
                move_to(r, d.c);
                break;
            case Step::kNone:
                break;
        }
    }
    switch (best.kind) {
        case Ending::kAt:
            break;
        case Ending::kErase:
            out_ += csi(best.count, 'X');
            erase(r, best.c, best.c + best.count);
            break;
        case Ending::kEraseLine:
            out_ += kEraseLine;
            erase(r, best.c, kCols);
            break;
        case Ending::kCorner: {
            const Want& last = w[kLastCol];
            const Want& left = w[kLastCol - 1];
            set_pen(pens[best.corner_pen]);
            put(last, pens[best.corner_pen]);  // lands in column 78 for now
            out_ += caps_.bs_moves_left ? std::string("\b") : csi(1, 'D');
            out_ += kInsertChar;
            set_pen(pens[best.corner_last_pen]);
            out_ += bytes(left);
            cell(r, kLastCol) = WriterState::Cell{last.glyph, pens[best.corner_pen]};
            cell(r, kLastCol - 1) = WriterState::Cell{left.glyph, pens[best.corner_last_pen]};
            st_.cursor = Cursor{r, kLastCol, true, false};
            break;
        }
    }
}

// --- the first frame -------------------------------------------------------------------

constexpr std::size_t kClearCandidates = 3;

struct PenCount {
    Pen pen;
    int count;
};

void count_pen(std::vector<PenCount>& counts, const Pen& pen) {
    for (PenCount& p : counts) {
        if (p.pen == pen) {
            ++p.count;
            return;
        }
    }
    counts.push_back(PenCount{pen, 1});
}

}  // namespace

// --- public -------------------------------------------------------------------------------

std::string_view glyph_bytes(std::uint8_t ch, Charset charset) {
    const GlyphTable& table = glyphs(charset);
    return std::string_view(table.bytes[ch].data(), table.length[ch]);
}

ScreenWriter::ScreenWriter(TerminalCaps caps)
    : caps_(std::move(caps)),
      state_(std::make_unique<WriterState>()),
      work_(std::make_unique<WriterWork>()) {
    Mover mover(caps_);
    for (int from = 0; from < kCols; ++from) {
        for (int to = 0; to < kCols; ++to)
            work_->horizontal_cost[from][to] =
                static_cast<std::uint8_t>(mover.horizontal(from, to).size());
    }
}

ScreenWriter::~ScreenWriter() = default;
ScreenWriter::ScreenWriter(ScreenWriter&&) noexcept = default;
ScreenWriter& ScreenWriter::operator=(ScreenWriter&&) noexcept = default;

void ScreenWriter::forget() {
    WriterState& st = *state_;
    st.cells.assign(static_cast<std::size_t>(std::max(st.rows, 0) * kCols), WriterState::Cell{});
    st.contents_known = false;
    st.pen_known = false;
    st.cursor = WriterState::Cursor{};
    st.visible = -1;
}

void ScreenWriter::set_terminal_size(int rows, int cols) {
    WriterState& st = *state_;
    if (rows == st.terminal_rows && cols == st.terminal_cols)
        return;
    st.terminal_rows = rows;
    st.terminal_cols = cols;
    forget();
}

void ScreenWriter::update(std::span<const video::Cell> frame, int rows, int cursor_row,
                          int cursor_column, bool cursor_visible, std::string& out,
                          std::span<const bool> emphasis) {
    WriterState& st = *state_;
    rows = std::clamp(rows, 0, static_cast<int>(frame.size() / kCols));
    if (rows != st.rows) {
        st.rows = rows;
        forget();
    }
    st.wide = st.terminal_cols > kCols;
    st.tall = st.terminal_rows > rows;
    const bool outside = st.wide || st.tall;
    // Past column 79 the terminal does not wrap: as without auto margins,
    // except that the cursor then stands in column 80.
    TerminalCaps caps = caps_;
    if (st.wide)
        caps.auto_margins = false;
    cursor_row = std::clamp(cursor_row, 0, std::max(rows - 1, 0));
    cursor_column = std::clamp(cursor_column, 0, kLastCol);

    const GlyphTable& table = glyphs(caps.charset);
    WriterWork& work = *work_;
    std::vector<Want>& want = work.want;
    want.resize(static_cast<std::size_t>(rows * kCols));
    for (std::size_t i = 0; i < want.size(); ++i) {
        const video::Cell& cell = frame[i];
        const bool emphasised = !emphasis.empty() && emphasis[i];
        want[i] = Want{table.shown[cell.ch], pen_for(cell.attr, caps.colours, emphasised), cell.ch};
    }
    // Where the bottom-right cell can be neither written nor erased in its
    // colours, a blank is erased in the default ones and anything else is
    // left alone.
    bool corner_frozen = false;
    if (rows > 0 && caps.auto_margins && !caps.newline_glitch && !caps.has_ich && !st.tall) {
        Want& corner = want.back();
        bool blank = corner.glyph == kBlank && erase_safe(corner.pen);
        if (blank && !caps.back_colour_erase && corner.pen.bg != kDefaultColour) {
            corner.pen = Pen{};
        } else if (!blank) {
            corner_frozen = true;
        }
    }

    if (!cursor_visible && st.visible != 0) {
        out += caps.cursor_hide;
        st.visible = 0;
    }

    auto count_changes = [&](const WriterState& s) {
        int changed = 0;
        for (std::size_t i = 0; i < want.size(); ++i) {
            const WriterState::Cell& shown = s.cells[i];
            changed += shows(want[i], shown.glyph, shown.pen) ? 0 : 1;
        }
        return changed;
    };
    // A known screen is cleared only when most of it changes anyway.
    if (st.contents_known && 2 * count_changes(st) < rows * kCols) {
        Planner(caps, st, want, work.horizontal_cost, corner_frozen, out)
            .run(cursor_row, cursor_column, cursor_visible);
        return;
    }

    // Clearing helps only with pens whose erase leaves blanks the frame wants:
    // with bce the commonest backgrounds of its blanks, without it the
    // default background (mono only). Around the frame only the default
    // background may be left.
    std::vector<PenCount> fills;
    for (const Want& w : want) {
        if (w.glyph == kBlank && erase_safe(w.pen) &&
            (caps.back_colour_erase || w.pen.bg == kDefaultColour) &&
            (!outside || w.pen.bg == kDefaultColour)) {
            Pen key;
            key.bg = w.pen.bg;
            count_pen(fills, key);
        }
    }
    std::sort(fills.begin(), fills.end(),
              [](const PenCount& a, const PenCount& b) { return a.count > b.count; });
    if (fills.size() > kClearCandidates)
        fills.resize(kClearCandidates);
    if (outside && fills.empty())
        fills.push_back(PenCount{Pen{}, 0});
    // The clear's pen is the commonest erase-safe pen of that background, so
    // the cells after it often need no SGR of their own.
    std::vector<Pen> clear_pens;
    for (const PenCount& fill : fills) {
        std::vector<PenCount> pens;
        for (const Want& w : want) {
            if (erase_safe(w.pen) && (!caps.back_colour_erase || w.pen.bg == fill.pen.bg))
                count_pen(pens, w.pen);
        }
        clear_pens.push_back(pens.empty()
                                 ? Pen{}
                                 : std::max_element(pens.begin(), pens.end(),
                                                    [](const PenCount& a, const PenCount& b) {
                                                        return a.count < b.count;
                                                    })
                                       ->pen);
    }

    // One way to draw the frame on `s` (a copy of the state as it stands):
    // without a clear (-1) or after the clear in clear_pens[choice].
    Mover mover(caps);
    auto plan = [&](int choice, WriterState& s, std::string& o) {
        if (choice >= 0) {
            const Pen& pen = clear_pens[static_cast<std::size_t>(choice)];
            o += sgr(s.pen_known ? &s.pen : nullptr, pen, caps.pc_ansi);
            s.pen = pen;
            s.pen_known = true;
            Pen blank_pen;
            if (caps.back_colour_erase) {
                blank_pen.fg = pen.fg;
                blank_pen.bg = pen.bg;
            }
            for (WriterState::Cell& c : s.cells)
                c = WriterState::Cell{kBlank, blank_pen};
            // From home the clear leaves the cursor known; CSI 2J alone is
            // shorter when an absolute move follows anyway.
            int first_row = cursor_row;
            int first_col = cursor_column;
            bool any = false;
            for (std::size_t i = 0; i < want.size() && !any; ++i) {
                if (!shows(want[i], kBlank, blank_pen) &&
                    !(corner_frozen && i + 1 == want.size())) {
                    first_row = static_cast<int>(i) / kCols;
                    first_col = static_cast<int>(i) % kCols;
                    any = true;
                }
            }
            std::size_t from_home = kClearFromHome.size();
            std::size_t alone = kClearAll.size();
            if (any || cursor_visible) {
                from_home += mover.move(Cursor{0, 0, true, false}, first_row, first_col).size();
                alone += mover.move(s.cursor, first_row, first_col).size();
            }
            if (from_home <= alone) {
                o += kClearFromHome;
                s.cursor = Cursor{0, 0, true, false};
            } else {
                o += kClearAll;
            }
        }
        Planner(caps, s, want, work.horizontal_cost, corner_frozen, o)
            .run(cursor_row, cursor_column, cursor_visible);
    };

    // Around the frame an unknown terminal must be cleared, and in the
    // default colours, so drawing without a clear is no choice there.
    const bool must_clear = outside && !st.contents_known;
    int best = -2;
    std::size_t best_size = 0;
    for (int choice = must_clear ? 0 : -1; choice < static_cast<int>(clear_pens.size()); ++choice) {
        work.scratch = st;
        work.trial.clear();
        plan(choice, work.scratch, work.trial);
        if (best == -2 || work.trial.size() < best_size) {
            best = choice;
            best_size = work.trial.size();
        }
    }
    plan(best, st, out);
    st.contents_known = true;
}

}  // namespace video
