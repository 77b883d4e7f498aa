#include "video/screen_writer.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <limits>
#include <span>
#include <string>
#include <type_traits>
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

// --- spelling ---------------------------------------------------------------------

// A control sequence spelled out, or only counted: the one logic below gives
// both the bytes sent and the costs the row search weighs, so the two cannot
// disagree, and the search builds no strings.
struct Count {
    int n = 0;
    constexpr std::size_t size() const { return static_cast<std::size_t>(n); }
    constexpr bool empty() const { return n == 0; }
    constexpr Count& operator+=(Count c) {
        n += c.n;
        return *this;
    }
    constexpr Count& operator+=(char) {
        ++n;
        return *this;
    }
};
constexpr Count operator+(Count a, Count b) {
    return a += b;
}

template <class S>
constexpr S text(std::string_view t) {
    if constexpr (std::is_same_v<S, Count>) {
        return Count{static_cast<int>(t.size())};
    } else {
        return std::string(t);
    }
}

// A number in decimal (never negative here).
template <class S>
constexpr S number(int value) {
    if constexpr (std::is_same_v<S, Count>) {
        int digits = 1;
        for (int v = value; v >= 10; v /= 10)
            ++digits;
        return Count{digits};
    } else {
        return std::to_string(value);
    }
}

template <class S>
constexpr S times(const S& unit, int count) {
    if constexpr (std::is_same_v<S, Count>) {
        return Count{unit.n * count};
    } else {
        S s;
        for (int i = 0; i < count; ++i)
            s += unit;
        return s;
    }
}

template <class S>
constexpr const S& shorter(const S& a, const S& b) {
    return b.size() < a.size() ? b : a;
}

// CSI with one parameter, left out when it is the default 1.
template <class S = std::string>
constexpr S csi(int value, char final) {
    S s = text<S>("\033[");
    if (value != 1)
        s += number<S>(value);
    s += final;
    return s;
}

// The length of CSI with every count along a row (REP, ECH), for the row
// search's inner loops.
constexpr auto kCountLength = [] {
    std::array<std::uint8_t, kCols + 1> lengths{};
    for (int n = 0; n <= kCols; ++n)
        lengths[static_cast<std::size_t>(n)] = static_cast<std::uint8_t>(csi<Count>(n, 'b').size());
    return lengths;
}();

int count_length(int count) {
    return kCountLength[static_cast<std::size_t>(count)];
}

// How much more the longest count along a row costs than the shortest.
constexpr int kCountSpread = [] {
    auto counts = std::span(kCountLength).subspan(1);
    return *std::max_element(counts.begin(), counts.end()) -
           *std::min_element(counts.begin(), counts.end());
}();

// --- pens, spelled ------------------------------------------------------------------

template <class S>
void add_param(S& params, const S& param) {
    if (!params.empty())
        params += ';';
    params += param;
}

template <class S>
void add_colour(S& params, int colour, bool background) {
    int shift = background ? kSgrBackground : 0;
    if (colour == kDefaultColour) {
        add_param(params, text<S>(background ? "49" : "39"));
    } else if (colour < kBaseColours) {
        add_param(params, number<S>(kSgrNormalColour + shift + colour));
    } else if (colour < 2 * kBaseColours) {
        add_param(params, number<S>(kSgrBrightColour + shift + colour - kBaseColours));
    } else {
        add_param(params, text<S>(background ? "48;5;" : "38;5;") + number<S>(colour));
    }
}

// One SGR from `from` (nullptr: unknown) to `to`: only what changes, or a
// reset and what `to` needs, whichever is shorter. In ANSI.SYS's dialect an
// attribute goes off only by the reset, which is spelled out.
template <class S = std::string>
S sgr(const Pen* from, const Pen& to, bool pc_ansi) {
    if (from != nullptr && *from == to)
        return {};
    S needed{};
    for (const AttributeCode& a : kAttributeCodes) {
        if (to.*a.flag)
            add_param(needed, text<S>(a.on));
    }
    if (to.fg != kDefaultColour)
        add_colour(needed, to.fg, false);
    if (to.bg != kDefaultColour)
        add_colour(needed, to.bg, true);
    // An empty first parameter is the reset, or none at all.
    S reset = text<S>(pc_ansi ? "\033[0" : "\033[");
    if (!needed.empty()) {
        reset += ';';
        reset += needed;
    }
    reset += 'm';
    if (from == nullptr)
        return reset;
    if (pc_ansi) {
        for (const AttributeCode& a : kAttributeCodes) {
            if (from->*a.flag && !(to.*a.flag))
                return reset;
        }
    }
    S changes{};
    for (const AttributeCode& a : kAttributeCodes) {
        if (from->*a.flag != to.*a.flag)
            add_param(changes, text<S>(to.*a.flag ? a.on : a.off));
    }
    if (from->fg != to.fg)
        add_colour(changes, to.fg, false);
    if (from->bg != to.bg)
        add_colour(changes, to.bg, true);
    S incremental = text<S>("\033[") + changes + text<S>("m");
    return incremental.size() <= reset.size() ? incremental : reset;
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
    std::uint8_t length = 1;  // of its bytes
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

// Bytes of the cheapest move within a row from one column to another, each
// worked out the first time it is asked for.
class HorizontalCosts {
  public:
    explicit HorizontalCosts(const TerminalCaps& caps);
    int operator()(int from, int to);

  private:
    static constexpr std::uint8_t kUnknown = 0xFF;  // no move costs that much
    TerminalCaps caps_;
    std::array<std::array<std::uint8_t, kCols>, kCols> cost_;
};

// What an update works with, kept between updates so a first frame, which
// tries several clears, needs no more memory than one spare state.
struct WriterWork {
    explicit WriterWork(const TerminalCaps& caps) : horizontal_cost(caps) {}
    HorizontalCosts horizontal_cost;
    std::vector<Want> want;
    WriterState scratch;
    WriterState best;
    std::string trial;
    std::string best_trial;
};

namespace {

using Cursor = WriterState::Cursor;

// --- cursor moves -----------------------------------------------------------------

// Each move comes spelled out (std::string, the default) or only counted
// (Count), from the same logic.
class Mover {
  public:
    explicit Mover(const TerminalCaps& caps) : caps_(caps) {}

    template <class S = std::string>
    S cup(int row, int col) const {
        S s = text<S>("\033[");
        if (row > 0 || (caps_.pc_ansi && col > 0))
            s += number<S>(row + 1);
        if (col > 0) {
            s += ';';
            s += number<S>(col + 1);
        }
        s += 'H';
        return s;
    }

    template <class S = std::string>
    S vertical(int from, int to) const {
        if (from == to)
            return {};
        int d = to > from ? to - from : from - to;
        char final = to > from ? 'B' : 'A';
        S best = caps_.has_counted_moves ? csi<S>(d, final) : times(csi<S>(1, final), d);
        if (caps_.has_vpa)
            best = shorter(best, csi<S>(to + 1, 'd'));
        // LF only moves down; it is never sent on the bottom row, as the
        // rows it leaves are above `to`.
        if (to > from && caps_.lf_moves_down)
            best = shorter(best, times(text<S>("\n"), d));
        return best;
    }

    template <class S = std::string>
    S horizontal(int from, int to) const {
        if (from == to)
            return {};
        S best = to == 0 ? text<S>("\r") : text<S>("\r") + forward<S>(to);
        if (caps_.has_hpa)
            best = shorter(best, csi<S>(to + 1, 'G'));
        int d = to > from ? to - from : from - to;
        if (to > from) {
            best = shorter(best, forward<S>(d));
        } else {
            best =
                shorter(best, caps_.has_counted_moves ? csi<S>(d, 'D') : times(csi<S>(1, 'D'), d));
            if (caps_.bs_moves_left)
                best = shorter(best, times(text<S>("\b"), d));
        }
        return best;
    }

    // The cheapest way from `from` to (row, col).
    template <class S = std::string>
    S move(const Cursor& from, int row, int col) const {
        S best = cup<S>(row, col);
        if (!from.known)
            return best;
        if (from.pending) {
            // Without xenl the cursor has wrapped already, but emulators that
            // defer the wrap would disagree: only CUP is safe for both.
            if (caps_.auto_margins && !caps_.newline_glitch)
                return best;
            // Absolute moves and CR end the pending wrap on every terminal;
            // relative ones are taken from a column terminals disagree on.
            best =
                shorter(best, text<S>("\r") + vertical<S>(from.row, row) + horizontal<S>(0, col));
            if (caps_.has_hpa)
                best = shorter(best, csi<S>(col + 1, 'G') + vertical<S>(from.row, row));
            return best;
        }
        return shorter(best, vertical<S>(from.row, row) + horizontal<S>(from.col, col));
    }

  private:
    template <class S>
    S forward(int d) const {
        return caps_.has_counted_moves ? csi<S>(d, 'C') : times(csi<S>(1, 'C'), d);
    }

    const TerminalCaps& caps_;
};

}  // namespace

HorizontalCosts::HorizontalCosts(const TerminalCaps& caps) : caps_(caps) {
    for (auto& row : cost_)
        row.fill(kUnknown);
}

int HorizontalCosts::operator()(int from, int to) {
    std::uint8_t& cost = cost_[static_cast<std::size_t>(from)][static_cast<std::size_t>(to)];
    if (cost == kUnknown)
        cost = static_cast<std::uint8_t>(Mover(caps_).horizontal<Count>(from, to).size());
    return cost;
}

namespace {

// --- drawing the rows that differ ----------------------------------------------------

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
            HorizontalCosts& horizontal_cost, bool corner_frozen, std::string& out)
        : caps_(caps),
          mover_(caps),
          st_(state),
          want_(want),
          horizontal_cost_(horizontal_cost),
          corner_frozen_(corner_frozen),
          out_(out),
          rows_(state.rows) {}

    // Draws every row that differs, then places the cursor.
    // A trial that has reached `give_up_at` bytes cannot beat the one that
    // took that many, and stops (false) after the row that got it there.
    bool run(int cursor_row, int cursor_col, bool visible,
             std::size_t give_up_at = std::numeric_limits<std::size_t>::max()) {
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
            if (out_.size() >= give_up_at)
                return false;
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
        return true;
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

    template <class S = std::string>
    S final_move(const Cursor& from) const {
        if (at_cursor(from))
            return {};
        return mover_.move<S>(from, cursor_row_, cursor_col_);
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

    class RowSearch;
    void draw_row(int r);

    const TerminalCaps& caps_;
    Mover mover_;
    WriterState& st_;
    const std::vector<Want>& want_;
    HorizontalCosts& horizontal_cost_;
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
class Planner::RowSearch {
  public:
    RowSearch(Planner& planner, int r)
        : p_(planner), r_(r), w_(&planner.want(r, 0)), guarded_(planner.corner_guarded(r)) {}

    // Finds the cheapest program and its ending; false when there is none.
    bool search() {
        survey();
        collect_pens();
        measure_onward();
        enter();
        for (int c = 0; c <= kCols; ++c) {
            switch_to_erase(c);
            if (c == 0 && continues_)
                write_from(0, 0, 0, true);
            for (int k = 0; k < pen_count_; ++k) {
                const int value = cost_[at(c, k)];
                if (value < kNever)
                    go_on_from(c, k, value);
            }
        }
        return best_.total < kNever;
    }

    // Sends the program found, keeping the state of the terminal with it.
    void send() {
        for (const Done& d : trace_back())
            send_step(d);
        send_ending();
    }

  private:
    // A step of the chosen program: the state it reached, and how.
    struct Done {
        int c;
        int k;
        Step step;
    };

    // Which cells are right already, where the next wrong one is, and how
    // many cells from each one erase with a pen of their background makes.
    void survey() {
        next_bad_[kCols] = kCols;
        for (int c = kLastCol; c >= 0; --c) {
            good_[c] = p_.ok(r_, c);
            next_bad_[c] = good_[c] ? next_bad_[c + 1] : c;
        }
        for (int c = kLastCol; c >= 0; --c) {
            bool blank = w_[c].glyph == kBlank && erase_safe(w_[c].pen);
            bool joins = c < kLastCol && blank_run_[c + 1] > 0 && w_[c + 1].pen.bg == w_[c].pen.bg;
            blank_run_[c] = blank ? 1 + (joins ? blank_run_[c + 1] : 0) : 0;
        }
    }

    // The pens the row's cells want, and what each switch between two costs.
    // Pen 0 is the one the row starts with, which may be unknown.
    void collect_pens() {
        entry_known_ = p_.st_.pen_known;
        pens_.assign(1, entry_known_ ? p_.st_.pen : Pen{});
        for (int c = 0; c < kCols; ++c) {
            auto from = pens_.begin() + (entry_known_ ? 0 : 1);
            auto found = std::find(from, pens_.end(), w_[c].pen);
            pen_of_[c] = static_cast<int>(found - pens_.begin());
            if (found == pens_.end())
                pens_.push_back(w_[c].pen);
        }
        pen_count_ = static_cast<int>(pens_.size());
        sgr_cost_.resize(static_cast<std::size_t>(pen_count_ * pen_count_));
        for (int k = 0; k < pen_count_; ++k) {
            for (int q = 0; q < pen_count_; ++q)
                sgr_cost_[k * pen_count_ + q] = static_cast<int>(
                    sgr<Count>(known(k) ? &pens_[k] : nullptr, pens_[q], p_.caps_.pc_ansi).size());
        }
        if (p_.caps_.has_rep) {
            measure_same_runs();
            repeat_floor_.assign(static_cast<std::size_t>(pen_count_), RepeatFloor{});
        }
        cost_.assign(static_cast<std::size_t>((kCols + 1) * pen_count_), kNever);
        back_.assign(cost_.size(), Step{});
        after_pen_.assign(static_cast<std::size_t>(pen_count_), -1);
    }

    // For each pen, how many cells from each column on want the same glyph
    // and show it written in that pen: what REP may cover.
    void measure_same_runs() {
        same_runs_.assign(static_cast<std::size_t>(pen_count_ * (kCols + 1)), 0);
        for (int q = 0; q < pen_count_; ++q) {
            int* runs = &same_runs_[static_cast<std::size_t>(q * (kCols + 1))];
            for (int c = kLastCol; c >= 0; --c) {
                const bool joins = c < kLastCol && w_[c + 1].glyph == w_[c].glyph;
                runs[c] = shows(w_[c], w_[c].glyph, pens_[q]) ? 1 + (joins ? runs[c + 1] : 0) : 0;
            }
        }
    }
    int same_run(int q, int c) const {
        return same_runs_[static_cast<std::size_t>(q * (kCols + 1) + c)];
    }

    // A repeat in pen q up to `end` from a write that cost `base` can make no
    // state cheaper when one tried before it reached the same cells (the
    // same run, so at least these) from a base cheaper by the spread of the
    // counts or more: each of its states costs it no less. False then; else
    // it is noted for the repeats after it.
    bool repeat_may_gain(int q, int end, int base) {
        RepeatFloor& floor = repeat_floor_[static_cast<std::size_t>(q)];
        if (floor.end == end) {
            if (base >= floor.base + kCountSpread)
                return false;
            floor.base = std::min(floor.base, base);
        } else {
            floor = RepeatFloor{end, base};
        }
        return true;
    }

    // Where the row's program must lead: the next row's first change, or the
    // cursor; and what a jump along the row costs.
    void measure_onward() {
        next_row_ = p_.next_changed_row(r_);
        next_want_ = next_row_ >= 0 ? &p_.want(next_row_, p_.first_bad_[next_row_]) : nullptr;
        for (auto& a : after_move_)
            a = {-1, -1};
        for (int t = 0; t < kCols; ++t)
            cup_cost_[t] = static_cast<int>(p_.mover_.cup<Count>(r_, t).size());
    }

    // The ways into the row: a move from the cursor to any column up to the
    // first wrong cell, or a write that goes on from a wrap pending above.
    void enter() {
        for (int t = 0; t <= std::min(next_bad_[0], kLastCol); ++t)
            relax(t, 0, static_cast<int>(p_.mover_.move<Count>(p_.st_.cursor, r_, t).size()),
                  Step{Step::kEnter});
        const Cursor& cursor = p_.st_.cursor;
        continues_ =
            p_.caps_.auto_margins && cursor.known && cursor.pending && cursor.row == r_ - 1;
    }

    // A pen for erasing the blanks from c, switched to from any other.
    void switch_to_erase(int c) {
        if (c == kCols || blank_run_[c] == 0)
            return;
        before_.assign(cost_.begin() + c * pen_count_, cost_.begin() + (c + 1) * pen_count_);
        for (int q = 0; q < pen_count_; ++q) {
            if (!can_erase(q) || p_.fill_of(pens_[q]) != w_[c].pen.bg)
                continue;
            for (int k = 0; k < pen_count_; ++k) {
                if (k != q && before_[k] < kNever)
                    relax(c, q, before_[k] + sgr_len(k, q),
                          Step{Step::kSwitch, static_cast<std::int16_t>(c),
                               static_cast<std::int16_t>(k)});
            }
        }
    }

    // Every way on from column c in pen k, reached for `value` bytes.
    void go_on_from(int c, int k, int value) {
        if (c == kCols) {
            consider(Ending{Ending::kAt, c, k, 0, 0, 0, value}, Cursor{r_, kLastCol, true, true},
                     k);
            return;
        }
        if (next_bad_[c] == kCols)
            consider(Ending{Ending::kAt, c, k, 0, 0, 0, value}, Cursor{r_, c, true, false}, k);
        jump_to_next_wrong(c, k, value);
        write_from(c, k, value, false);
        erase_from(c, k, value);
        corner_by_insert(c, k, value);
    }

    void jump_to_next_wrong(int c, int k, int value) {
        int t = next_bad_[c];
        if (t > c && t < kCols)
            relax(t, k, value + jump(c, t),
                  Step{Step::kMove, static_cast<std::int16_t>(c), static_cast<std::int16_t>(k)});
    }

    // Writes cell c in pen q (its own, or the one in use for a blank that
    // shows the same), then perhaps repeats it over the cells after.
    void write_from(int c, int k, int value, bool continued) {
        if (guarded_ && c == kLastCol)
            return;
        const Want& wc = w_[c];
        int choices[2] = {pen_of_[c], -1};
        if (known(k) && k != pen_of_[c] && wc.glyph == kBlank && blank_compatible(pens_[k], wc.pen))
            choices[1] = k;
        auto from_c = static_cast<std::int16_t>(continued ? -1 : c);
        for (int q : choices) {
            if (q < 0)
                continue;
            int base = value + sgr_len(k, q) + wc.length;
            relax(c + 1, q, base, Step{Step::kWrite, from_c, static_cast<std::int16_t>(k)});
            // terminfo's rep takes its character as one byte, and terminals
            // (tmux among them) repeat nothing after a longer one.
            if (!p_.caps_.has_rep || wc.length != 1)
                continue;
            int repeats = c < kLastCol && w_[c + 1].glyph == wc.glyph ? same_run(q, c + 1) : 0;
            if (guarded_)
                repeats = std::min(repeats, kLastCol - 1 - c);
            if (repeats == 0 || !repeat_may_gain(q, c + 1 + repeats, base))
                continue;
            for (int n = 1; n <= repeats; ++n) {
                relax(c + 1 + n, q, base + count_length(n),
                      Step{Step::kRepeat, from_c, static_cast<std::int16_t>(k),
                           static_cast<std::int16_t>(n)});
            }
        }
    }

    // The blanks from c erased in pen k: some of them (ECH), then on to the
    // next wrong cell or done, or the rest of the line (EL).
    void erase_from(int c, int k, int value) {
        if (!can_erase(k) || blank_run_[c] == 0 || w_[c].pen.bg != p_.fill_of(pens_[k]))
            return;
        const int blanks = blank_run_[c];
        // Erasing more blanks before the same wrong cell, or when none is
        // left, costs no less: only the fewest are tried.
        for (int n = 1; p_.caps_.has_ech && n <= blanks;) {
            int erased_value = value + count_length(n);
            int u = next_bad_[c + n];
            if (u == kCols) {
                consider(Ending{Ending::kErase, c, k, n, 0, 0, erased_value},
                         Cursor{r_, c, true, false}, k);
                break;
            }
            relax(u, k, erased_value + jump(c, u),
                  Step{Step::kEraseMove, static_cast<std::int16_t>(c), static_cast<std::int16_t>(k),
                       static_cast<std::int16_t>(n)});
            n = u - c + 1;
        }
        // EL reaches past the frame on a wider terminal.
        bool line_end_ok = !p_.st_.wide || p_.fill_of(pens_[k]) == kDefaultColour;
        if (blank_run_[c] == kCols - c && line_end_ok)
            consider(Ending{Ending::kEraseLine, c, k, 0, 0, 0,
                            value + static_cast<int>(kEraseLine.size())},
                     Cursor{r_, c, true, false}, k);
    }

    // The bottom-right cell goes in one column to the left and is pushed
    // over by an inserted blank, which column 78 then covers.
    void corner_by_insert(int c, int k, int value) {
        if (!guarded_ || !p_.caps_.has_ich || c != kLastCol - 1 || good_[kLastCol])
            return;
        const Want& last = w_[kLastCol];
        const Want& left = w_[kLastCol - 1];
        int q1 = known(k) && last.glyph == kBlank && blank_compatible(pens_[k], last.pen)
                     ? k
                     : pen_of_[kLastCol];
        int q2 = left.glyph == kBlank && blank_compatible(pens_[q1], left.pen)
                     ? q1
                     : pen_of_[kLastCol - 1];
        int back_one = p_.caps_.bs_moves_left ? 1 : static_cast<int>(csi<Count>(1, 'D').size());
        int total = value + sgr_len(k, q1) + last.length + back_one +
                    static_cast<int>(kInsertChar.size()) + sgr_len(q1, q2) + left.length;
        consider(Ending{Ending::kCorner, c, k, 0, q1, q2, total}, Cursor{r_, kLastCol, true, false},
                 q2);
    }

    bool known(int k) const { return k != 0 || entry_known_; }
    int sgr_len(int k, int q) const { return sgr_cost_[k * pen_count_ + q]; }
    bool can_erase(int k) const { return known(k) && erase_safe(pens_[k]); }
    std::size_t at(int c, int k) const { return static_cast<std::size_t>(c * pen_count_ + k); }

    void relax(int c, int k, int value, Step step) {
        const std::size_t i = at(c, k);
        if (value < cost_[i]) {
            cost_[i] = value;
            back_[i] = step;
        }
    }

    // A jump along the row; CUP can beat the relative moves without counts.
    int jump(int from, int to) const {
        return std::min(p_.horizontal_cost_(from, to), cup_cost_[to]);
    }

    // What it costs after the row to get on: to the next row's first change
    // in its pen, or to the cursor.
    int onward(Cursor end, int k) {
        int& move = after_move_[end.col][end.pending ? 1 : 0];
        if (move < 0) {
            if (next_want_ == nullptr) {
                move = p_.visible_ ? static_cast<int>(p_.final_move<Count>(end).size()) : 0;
            } else if (end.pending && p_.caps_.auto_margins && next_row_ == r_ + 1 &&
                       p_.first_bad_[next_row_] == 0) {
                move = 0;
            } else {
                move = static_cast<int>(
                    p_.mover_.move<Count>(end, next_row_, p_.first_bad_[next_row_]).size());
            }
        }
        int& pen_cost = after_pen_[static_cast<std::size_t>(k)];
        if (pen_cost < 0) {
            pen_cost = 0;
            if (next_want_ != nullptr && !shows(*next_want_, next_want_->glyph, pens_[k]))
                pen_cost = static_cast<int>(
                    sgr<Count>(&pens_[k], next_want_->pen, p_.caps_.pc_ansi).size());
        }
        return move + pen_cost;
    }

    void consider(Ending e, Cursor end, int pen) {
        e.total += onward(end, pen);
        if (e.total < best_.total)
            best_ = e;
    }

    // The chosen program's steps, first to last.
    std::vector<Done> trace_back() const {
        std::vector<Done> path;
        for (int c = best_.c, k = best_.k;;) {
            const Step& s = back_[at(c, k)];
            path.push_back(Done{c, k, s});
            if (s.kind == Step::kEnter || s.from_c < 0)
                break;
            c = s.from_c;
            k = s.from_k;
        }
        std::reverse(path.begin(), path.end());
        return path;
    }

    void send_step(const Done& d) {
        switch (d.step.kind) {
            case Step::kEnter:
            case Step::kMove:
                p_.move_to(r_, d.c);
                break;
            case Step::kSwitch:
                p_.set_pen(pens_[d.k]);
                break;
            case Step::kWrite:
                p_.set_pen(pens_[d.k]);
                p_.put(w_[d.c - 1], pens_[d.k]);
                break;
            case Step::kRepeat: {
                int first = d.c - 1 - d.step.count;
                p_.set_pen(pens_[d.k]);
                p_.put(w_[first], pens_[d.k]);
                p_.out_ += csi(d.step.count, 'b');
                for (int i = 1; i <= d.step.count; ++i)
                    p_.put(w_[first], pens_[d.k], false);
                break;
            }
            case Step::kEraseMove:
                p_.out_ += csi(d.step.count, 'X');
                p_.erase(r_, d.step.from_c, d.step.from_c + d.step.count);
                p_.move_to(r_, d.c);
                break;
            case Step::kNone:
                break;
        }
    }

    void send_ending() {
        switch (best_.kind) {
            case Ending::kAt:
                break;
            case Ending::kErase:
                p_.out_ += csi(best_.count, 'X');
                p_.erase(r_, best_.c, best_.c + best_.count);
                break;
            case Ending::kEraseLine:
                p_.out_ += kEraseLine;
                p_.erase(r_, best_.c, kCols);
                break;
            case Ending::kCorner: {
                const Want& last = w_[kLastCol];
                const Want& left = w_[kLastCol - 1];
                p_.set_pen(pens_[best_.corner_pen]);
                p_.put(last, pens_[best_.corner_pen]);  // lands in column 78 for now
                p_.out_ += p_.caps_.bs_moves_left ? std::string("\b") : csi(1, 'D');
                p_.out_ += kInsertChar;
                p_.set_pen(pens_[best_.corner_last_pen]);
                p_.out_ += p_.bytes(left);
                p_.cell(r_, kLastCol) = WriterState::Cell{last.glyph, pens_[best_.corner_pen]};
                p_.cell(r_, kLastCol - 1) =
                    WriterState::Cell{left.glyph, pens_[best_.corner_last_pen]};
                p_.st_.cursor = Cursor{r_, kLastCol, true, false};
                break;
            }
        }
    }

    Planner& p_;
    const int r_;
    const Want* const w_;
    const bool guarded_;
    std::array<bool, kCols> good_{};
    std::array<int, kCols + 1> next_bad_{};
    std::array<int, kCols + 1> blank_run_{};
    bool entry_known_ = false;
    bool continues_ = false;  // a write may go on from the wrap pending above
    std::vector<Pen> pens_;
    std::array<int, kCols> pen_of_{};
    int pen_count_ = 0;
    std::vector<int> sgr_cost_;
    std::vector<int> same_runs_;
    // The cheapest repeat so far in each pen: the run it covered, its base.
    struct RepeatFloor {
        int end = -1;
        int base = 0;
    };
    std::vector<RepeatFloor> repeat_floor_;
    std::vector<int> cost_;
    std::vector<Step> back_;
    std::vector<int> before_;
    int next_row_ = -1;
    const Want* next_want_ = nullptr;
    std::array<std::array<int, 2>, kCols> after_move_;
    std::vector<int> after_pen_;
    std::array<int, kCols> cup_cost_{};
    Ending best_;
};

void Planner::draw_row(int r) {
    RowSearch row(*this, r);
    if (row.search())
        row.send();  // there is always one: every row has an ending
}

// --- what an update draws ------------------------------------------------------------

// Past column 79 the terminal does not wrap: as without auto margins,
// except that the cursor then stands in column 80.
TerminalCaps caps_for_width(const TerminalCaps& caps, bool wide) {
    TerminalCaps fitted = caps;
    if (wide)
        fitted.auto_margins = false;
    return fitted;
}

// The frame's cells as the terminal is asked to show them.
void want_frame(std::span<const video::Cell> frame, std::span<const bool> emphasis,
                const TerminalCaps& caps, std::vector<Want>& want) {
    const GlyphTable& table = glyphs(caps.charset);
    want.resize(frame.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        const video::Cell& cell = frame[i];
        const bool emphasised = !emphasis.empty() && emphasis[i];
        const std::uint8_t ch = shown_char(cell.ch, cell.attr, caps.colours);
        want[i] = Want{table.shown[ch], pen_for(cell.attr, caps.colours, emphasised), ch,
                       table.length[ch]};
    }
}

// Where the bottom-right cell can be neither written nor erased in its
// colours, a blank is erased in the default ones and anything else is left
// alone: true when it is left alone.
bool settle_corner(std::vector<Want>& want, const TerminalCaps& caps, bool tall) {
    if (want.empty() || !caps.auto_margins || caps.newline_glitch || caps.has_ich || tall)
        return false;
    Want& corner = want.back();
    bool blank = corner.glyph == kBlank && erase_safe(corner.pen);
    if (blank && !caps.back_colour_erase && corner.pen.bg != kDefaultColour)
        corner.pen = Pen{};
    return !blank;
}

int count_changes(const WriterState& s, const std::vector<Want>& want) {
    int changed = 0;
    for (std::size_t i = 0; i < want.size(); ++i) {
        const WriterState::Cell& shown = s.cells[i];
        changed += shows(want[i], shown.glyph, shown.pen) ? 0 : 1;
    }
    return changed;
}

// What the terminal is to show when the update is done, as the planner
// takes it.
struct Target {
    const TerminalCaps& caps;
    const std::vector<Want>& want;
    HorizontalCosts& horizontal_cost;
    bool corner_frozen;
    int cursor_row;
    int cursor_column;
    bool cursor_visible;
};

bool draw(const Target& t, WriterState& s, std::string& out,
          std::size_t give_up_at = std::numeric_limits<std::size_t>::max()) {
    return Planner(t.caps, s, t.want, t.horizontal_cost, t.corner_frozen, out)
        .run(t.cursor_row, t.cursor_column, t.cursor_visible, give_up_at);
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

// The pens worth clearing the screen in, the likeliest first. Clearing
// helps only with pens whose erase leaves blanks the frame wants: with bce
// the commonest backgrounds of its blanks, without it the default background
// (mono only). Around the frame only the default background may be left.
std::vector<Pen> clear_pens(const std::vector<Want>& want, const TerminalCaps& caps, bool outside) {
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
    return clear_pens;
}

// Where drawing goes first after a clear that leaves `blank_pen` blanks: the
// first cell still wrong, else the cursor; `any` is false when none is wrong.
struct FirstDraw {
    int row;
    int col;
    bool any;
};
FirstDraw first_draw(const Target& t, const Pen& blank_pen) {
    for (std::size_t i = 0; i < t.want.size(); ++i) {
        if (!shows(t.want[i], kBlank, blank_pen) && !(t.corner_frozen && i + 1 == t.want.size()))
            return FirstDraw{static_cast<int>(i) / kCols, static_cast<int>(i) % kCols, true};
    }
    return FirstDraw{t.cursor_row, t.cursor_column, false};
}

// Clears the screen of `s` in `pen`. From home the clear leaves the cursor
// known; CSI 2J alone is shorter when an absolute move follows anyway.
void clear_in(const Pen& pen, const Target& t, WriterState& s, std::string& out) {
    const TerminalCaps& caps = t.caps;
    out += sgr(s.pen_known ? &s.pen : nullptr, pen, caps.pc_ansi);
    s.pen = pen;
    s.pen_known = true;
    Pen blank_pen;
    if (caps.back_colour_erase) {
        blank_pen.fg = pen.fg;
        blank_pen.bg = pen.bg;
    }
    for (WriterState::Cell& c : s.cells)
        c = WriterState::Cell{kBlank, blank_pen};
    const FirstDraw first = first_draw(t, blank_pen);
    std::size_t from_home = kClearFromHome.size();
    std::size_t alone = kClearAll.size();
    if (first.any || t.cursor_visible) {
        Mover mover(caps);
        from_home += mover.move<Count>(Cursor{0, 0, true, false}, first.row, first.col).size();
        alone += mover.move<Count>(s.cursor, first.row, first.col).size();
    }
    if (from_home <= alone) {
        out += kClearFromHome;
        s.cursor = Cursor{0, 0, true, false};
    } else {
        out += kClearAll;
    }
}

// One way to draw the frame on `s`: without a clear (nullptr) or after a
// clear in `clear`; false when it gave up at `give_up_at` bytes.
bool draw_first(const Target& t, const Pen* clear, WriterState& s, std::string& out,
                std::size_t give_up_at) {
    if (clear != nullptr)
        clear_in(*clear, t, s, out);
    return draw(t, s, out, give_up_at);
}

// Draws the frame the way that takes the fewest bytes: without a clear or
// after a clear in one of `pens` (the first of these when several are
// shortest), each tried on a copy of the state as it stands and kept with
// the state it leaves. The clears go first, being the cheaper to plan where
// they leave most cells right, and a trial stops once it cannot win: as
// long as the best so far, or longer for no clear, which wins a tie.
void draw_cheapest_first(const Target& t, const std::vector<Pen>& pens, bool must_clear,
                         WriterState& st, WriterWork& work, std::string& out) {
    constexpr std::size_t kNoLimit = std::numeric_limits<std::size_t>::max();
    bool have = false;
    auto attempt = [&](const Pen* clear) {
        work.scratch = st;
        work.trial.clear();
        const bool wins_ties = clear == nullptr;
        const std::size_t give_up_at =
            !have ? kNoLimit : work.best_trial.size() + (wins_ties ? 1 : 0);
        if (draw_first(t, clear, work.scratch, work.trial, give_up_at) &&
            (!have || work.trial.size() < give_up_at)) {
            std::swap(work.scratch, work.best);
            std::swap(work.trial, work.best_trial);
            have = true;
        }
    };
    for (const Pen& pen : pens)
        attempt(&pen);
    if (!must_clear)
        attempt(nullptr);
    std::swap(st, work.best);
    out += work.best_trial;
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
      work_(std::make_unique<WriterWork>(caps_)) {}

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
    const TerminalCaps caps = caps_for_width(caps_, st.wide);
    cursor_row = std::clamp(cursor_row, 0, std::max(rows - 1, 0));
    cursor_column = std::clamp(cursor_column, 0, kLastCol);

    WriterWork& work = *work_;
    want_frame(frame.first(static_cast<std::size_t>(rows * kCols)), emphasis, caps, work.want);
    const bool corner_frozen = settle_corner(work.want, caps, st.tall);

    if (!cursor_visible && st.visible != 0) {
        out += caps.cursor_hide;
        st.visible = 0;
    }

    const Target target{caps,       work.want,     work.horizontal_cost, corner_frozen,
                        cursor_row, cursor_column, cursor_visible};
    // A known screen is cleared only when most of it changes anyway.
    if (st.contents_known && 2 * count_changes(st, work.want) < rows * kCols) {
        draw(target, st, out);
        return;
    }
    const std::vector<Pen> pens = clear_pens(work.want, caps, outside);
    // Around the frame an unknown terminal must be cleared, and in the
    // default colours, so drawing without a clear is no choice there.
    const bool must_clear = outside && !st.contents_known;
    draw_cheapest_first(target, pens, must_clear, st, work, out);
    st.contents_known = true;
}

}  // namespace video
