// Terminal bytes of the built program, measured on a pseudo-terminal, beside
// the floor of the same frames and beside dialog --menu in the same run.
//
//   build/term_bytes [--program PATH] [--term TYPE] [--dialog PATH|none]
//
// The program runs in a BBS tree made here (25 networks, so the picker
// scrolls; a message file for the e-mail). Keys go in one at a time, each
// once the program has answered the last and waits for input again (asleep
// in poll or select with nothing left to read). Every byte it writes is
// replayed through libvterm, so after each key the frame on the terminal is
// known cell by cell.
//
// The floor of an update is the output of a greedy minimal encoder of the
// same two frames, run here and replayed through its own libvterm, which must
// show every frame cell for cell as the program's does. It keeps pen and
// cursor between updates and sends, run by run of changed cells: the
// cheapest cursor move (CR, LF and BS where terminfo's cud1 and cub1 are
// those, CUU/CUD/CUF/CUB, CHA, VPA or CUP, or the
// unchanged cells in between sent again when that is shorter), one SGR with
// only what changes (or a reset when shorter), ECH or EL for blanks that
// erasing gives their colours, REP for a run of one one-byte glyph, the
// glyphs otherwise; a first frame may begin with one clear in the
// background that saves most; the cursor visibility strings when the
// visibility changes; the cursor's final move. It counts nothing else: no
// terminal set-up (alternate screen, keypad mode), no care for the
// bottom-right cell or a pending wrap. Leaving is floored at the terminal's
// rmkx and a reset pen, and from the other screen its rmcup and the cheaper
// of the update from the normal screen as it was before the program (blank)
// to the one it leaves and that screen drawn as a first frame; a program
// that drew on the normal screen, the update from its last frame.
//
// Measures: the first frame (everything written until the main menu waits),
// a highlight move (median of 20, including wraps where the menu wraps),
// the picker opening, one scroll of its list (median of 5) and its closing,
// the SSM form opening and closing (F1), leaving, a whole e-mail session,
// bytes while idle for 5 s and peak RSS.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "on_a_terminal.h"
#include "support/pty_program.h"
#include "support/vterm_screen.h"
#include "video/cp437.h"
#include "video/screen_writer.h"
#include "video/terminal_caps.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRows = 25;
constexpr int kCols = 80;
constexpr int kIdleSeconds = 5;
constexpr int kMoves = 20;
constexpr int kScrolls = 5;

// --- what a terminal shows --------------------------------------------------------

using emu::blank;
using emu::Pen;
using emu::same_view;
using emu::Shown;
using emu::utf8;
using Frame = emu::Picture;

Frame blank_frame() {
    return Frame(kRows, kCols);
}

// --- the floor ------------------------------------------------------------------------

struct FloorCaps {
    bool bce = false, rep = false, ech = false, cp437 = false, pc_ansi = false;
    bool hpa = true, vpa = true, counted = true;
    bool lf = true, bs = true;  // LF moves down, BS moves left (cud1, cub1)
    std::string civis, cnorm;
};

class Greedy {
  public:
    explicit Greedy(const FloorCaps& caps) : caps_(caps) {}

    // Bytes that bring a terminal showing `from` (nullptr: unknown) to `to`.
    std::string update(const Frame* from, const Frame& to) {
        if (from == nullptr) {
            std::string best;
            bool have = false;
            // Each background a clear could leave, and no clear at all.
            std::vector<int> backgrounds = {-3};
            for (const Shown& s : to.cells) {
                if (blank(s) && !s.pen.blink && (caps_.bce || s.pen.bg == -1) &&
                    std::find(backgrounds.begin(), backgrounds.end(), s.pen.bg) ==
                        backgrounds.end())
                    backgrounds.push_back(s.pen.bg);
            }
            Greedy start = *this;
            for (int bg : backgrounds) {
                Greedy trial = start;
                std::string out = trial.first(to, bg);
                if (!have || out.size() < best.size()) {
                    best = out;
                    *this = trial;
                    have = true;
                }
            }
            return best;
        }
        std::string out;
        draw(*from, to, out);
        return out;
    }

  private:
    std::string first(const Frame& to, int clear_bg) {
        std::string out;
        Frame shown = blank_frame();
        // Nothing matches an unknown cell.
        for (Shown& s : shown.cells)
            s.glyph = 0;
        known_pen_ = false;
        cursor_known_ = false;
        visible_ = -1;
        if (clear_bg != -3) {
            Pen pen;
            pen.bg = clear_bg;
            // The commonest foreground on that background, for the cells after.
            std::vector<std::pair<int, int>> count;
            for (const Shown& s : to.cells) {
                if (s.pen.bg != clear_bg || s.pen.reverse || s.pen.blink)
                    continue;
                auto it = std::find_if(count.begin(), count.end(),
                                       [&](auto& p) { return p.first == s.pen.fg; });
                if (it == count.end())
                    count.push_back({s.pen.fg, 1});
                else
                    ++it->second;
            }
            if (!count.empty())
                pen.fg = std::max_element(count.begin(), count.end(), [](auto& a, auto& b) {
                             return a.second < b.second;
                         })->first;
            if (!caps_.bce)
                pen = Pen{};
            out += sgr(pen);
            out += "\033[H\033[J";
            cursor_known_ = true;
            row_ = col_ = 0;
            for (Shown& s : shown.cells)
                s = Shown{U' ', caps_.bce ? Pen{pen.fg, pen.bg} : Pen{}};
        }
        draw(shown, to, out);
        return out;
    }

    std::string sgr(const Pen& to) {
        std::string needed;
        auto add = [](std::string& s, const std::string& p) {
            if (!s.empty())
                s += ';';
            s += p;
        };
        auto colour = [](int c, bool bg) {
            if (c < 0)
                return std::string(bg ? "49" : "39");
            if (c < 8)
                return std::to_string((bg ? 40 : 30) + c);
            if (c < 16)
                return std::to_string((bg ? 100 : 90) + c - 8);
            return std::string(bg ? "48;5;" : "38;5;") + std::to_string(c);
        };
        if (to.bold)
            add(needed, "1");
        if (to.blink)
            add(needed, "5");
        if (to.reverse)
            add(needed, "7");
        if (to.fg >= 0)
            add(needed, colour(to.fg, false));
        if (to.bg >= 0)
            add(needed, colour(to.bg, true));
        std::string reset = std::string("\033[") + (caps_.pc_ansi ? "0" : "") +
                            (needed.empty() ? "" : ";" + needed) + "m";
        std::string out = reset;
        if (known_pen_ && pen_ == to) {
            out.clear();
        } else if (known_pen_) {
            bool off = (pen_.bold && !to.bold) || (pen_.blink && !to.blink) ||
                       (pen_.reverse && !to.reverse);
            if (!(caps_.pc_ansi && off)) {
                std::string changes;
                if (pen_.bold != to.bold)
                    add(changes, to.bold ? "1" : "22");
                if (pen_.blink != to.blink)
                    add(changes, to.blink ? "5" : "25");
                if (pen_.reverse != to.reverse)
                    add(changes, to.reverse ? "7" : "27");
                if (pen_.fg != to.fg)
                    add(changes, colour(to.fg, false));
                if (pen_.bg != to.bg)
                    add(changes, colour(to.bg, true));
                std::string inc = "\033[" + changes + "m";
                if (inc.size() < out.size())
                    out = inc;
            }
        }
        pen_ = to;
        known_pen_ = true;
        return out;
    }

    static std::string csi(int n, char final) {
        return "\033[" + (n == 1 ? std::string() : std::to_string(n)) + final;
    }

    // d cells or rows one way: counted where the terminal counts them, else
    // one step at a time (cuu1, cud1, cuf1, cub1).
    std::string steps(int d, char final) const {
        if (caps_.counted)
            return csi(d, final);
        std::string out;
        for (int i = 0; i < d; ++i)
            out += csi(1, final);
        return out;
    }

    // The cheapest move to (r, c) from where the cursor is.
    std::string move(int r, int c) const {
        std::string cup = "\033[" +
                          (r > 0 || (caps_.pc_ansi && c > 0) ? std::to_string(r + 1) : "") +
                          (c > 0 ? ";" + std::to_string(c + 1) : "") + "H";
        if (!cursor_known_ || pending_)
            return pending_ && cursor_known_ ? shorter(cup, "\r" + vertical(r) + horizontal(0, c))
                                             : cup;
        return shorter(cup, vertical(r) + horizontal(col_, c));
    }
    static std::string shorter(const std::string& a, const std::string& b) {
        return b.size() < a.size() ? b : a;
    }
    std::string vertical(int r) const {
        if (r == row_)
            return "";
        int d = std::abs(r - row_);
        std::string best = steps(d, r > row_ ? 'B' : 'A');
        if (caps_.vpa)
            best = shorter(best, csi(r + 1, 'd'));
        if (r > row_ && caps_.lf)
            best = shorter(best, std::string(static_cast<std::size_t>(d), '\n'));
        return best;
    }
    std::string horizontal(int from, int to) const {
        if (from == to)
            return "";
        std::string best = to == 0 ? "\r" : "\r" + steps(to, 'C');
        if (caps_.hpa)
            best = shorter(best, csi(to + 1, 'G'));
        int d = std::abs(to - from);
        if (to > from) {
            best = shorter(best, steps(d, 'C'));
        } else {
            best = shorter(best, steps(d, 'D'));
            if (caps_.bs)
                best = shorter(best, std::string(static_cast<std::size_t>(d), '\b'));
        }
        return best;
    }

    std::size_t glyph_bytes(char32_t g) const {
        if (caps_.cp437)
            return 1;
        return utf8(g).size();
    }
    std::string glyph_text(char32_t g) const {
        if (!caps_.cp437)
            return utf8(g);
        for (int b = 0; b < 256; ++b) {
            if (video::cp437_to_unicode(static_cast<std::uint8_t>(b)) == g &&
                video::glyph_bytes(static_cast<std::uint8_t>(b), video::Charset::cp437)[0] ==
                    static_cast<char>(b))
                return std::string(1, static_cast<char>(b));
        }
        return "?";
    }

    void advance() {
        if (col_ == kCols - 1) {
            pending_ = true;
        } else {
            ++col_;
        }
    }

    void draw(Frame shown, const Frame& to, std::string& out) {
        if (!to.cursor_visible && visible_ != 0) {
            out += caps_.civis;
            visible_ = 0;
        }
        for (int r = 0; r < kRows; ++r) {
            int c = 0;
            while (c < kCols) {
                if (same_view(shown.at(r, c), to.at(r, c))) {
                    ++c;
                    continue;
                }
                // Get there: moved, or the cells in between sent again.
                std::string jump = move(r, c);
                if (cursor_known_ && !pending_ && row_ == r && col_ < c) {
                    std::string again;
                    bool can = true;
                    for (int k = col_; k < c && can; ++k) {
                        const Shown& s = to.at(r, k);
                        can = s.pen == pen_ || (blank(s) && s.pen.bg == pen_.bg && !pen_.reverse &&
                                                s.pen.blink == pen_.blink);
                        again += glyph_text(s.glyph);
                    }
                    if (can && again.size() < jump.size())
                        jump = again;
                }
                out += jump;
                cursor_known_ = true;
                pending_ = false;
                row_ = r;
                col_ = c;
                // A run of blanks of one background that erasing can make.
                const Shown& w = to.at(r, c);
                int n = 0;
                while (c + n < kCols && blank(to.at(r, c + n)) && !to.at(r, c + n).pen.blink &&
                       to.at(r, c + n).pen.bg == w.pen.bg)
                    ++n;
                if (n > 0 && (caps_.bce || w.pen.bg == -1)) {
                    bool to_end = c + n == kCols;
                    std::string erase = to_end ? "\033[K" : (caps_.ech ? csi(n, 'X') : "");
                    if (!erase.empty()) {
                        Pen fill = known_pen_ && pen_.bg == w.pen.bg && !pen_.reverse && !pen_.blink
                                       ? pen_
                                       : Pen{w.pen.fg, w.pen.bg};
                        Greedy probe = *this;
                        std::string set = probe.sgr(fill);
                        std::size_t written = set.size() + static_cast<std::size_t>(n);
                        std::size_t erased = set.size() + erase.size() +
                                             (to_end ? 0 : probe.move_after(r, c + n).size());
                        if (erased < written) {
                            out += sgr(fill);
                            out += erase;
                            for (int k = 0; k < n; ++k)
                                shown.cells[static_cast<std::size_t>(r * kCols + c + k)] =
                                    Shown{U' ', caps_.bce ? Pen{fill.fg, fill.bg} : Pen{}};
                            c += n;
                            continue;
                        }
                    }
                }
                // The glyph, then a run of it repeated.
                Pen pen = w.pen;
                if (blank(w) && known_pen_ && pen_.bg == w.pen.bg && !pen_.reverse &&
                    pen_.blink == w.pen.blink)
                    pen = pen_;
                out += sgr(pen);
                std::string g = glyph_text(w.glyph);
                out += g;
                shown.cells[static_cast<std::size_t>(r * kCols + c)] = Shown{w.glyph, pen};
                advance();
                int m = 0;
                while (c + 1 + m < kCols &&
                       !same_view(shown.at(r, c + 1 + m), to.at(r, c + 1 + m)) &&
                       to.at(r, c + 1 + m).glyph == w.glyph &&
                       (to.at(r, c + 1 + m).pen == pen ||
                        (blank(w) && same_view(to.at(r, c + 1 + m), Shown{w.glyph, pen}))))
                    ++m;
                if (caps_.rep && g.size() == 1 && m > 0 &&
                    csi(m, 'b').size() < static_cast<std::size_t>(m)) {
                    out += csi(m, 'b');
                    for (int k = 1; k <= m; ++k) {
                        shown.cells[static_cast<std::size_t>(r * kCols + c + k)] =
                            Shown{w.glyph, pen};
                        advance();
                    }
                    c += m;
                }
                ++c;
            }
        }
        if (to.cursor_visible) {
            if (!(cursor_known_ && !pending_ && row_ == to.cursor_row && col_ == to.cursor_col))
                out += move(to.cursor_row, to.cursor_col);
            cursor_known_ = true;
            pending_ = false;
            row_ = to.cursor_row;
            col_ = to.cursor_col;
            if (visible_ != 1) {
                out += caps_.cnorm;
                visible_ = 1;
            }
        }
    }

    // The move from an erase's start to the cell after its run.
    std::string move_after(int r, int c) const { return move(r, c); }

    FloorCaps caps_;
    Pen pen_;
    bool known_pen_ = false;
    bool cursor_known_ = false;
    bool pending_ = false;
    int row_ = 0, col_ = 0;
    int visible_ = -1;
};

// --- the program on a pseudo-terminal ---------------------------------------------------

class Run {
  public:
    Run(const std::vector<std::string>& argv, const std::string& cwd, const std::string& term,
        bool cp437, bool bce, bool xenl)
        : program_(launch(argv, cwd, term, cp437, bce, xenl)) {}

    // Keys, then the bytes the program answered with once it waits again.
    std::size_t keys(const std::string& bytes) {
        std::size_t mark = program_.raw().size();
        if (!program_.send(bytes))
            std::perror("write");
        settle(mark);
        return program_.raw().size() - mark;
    }
    // A key may change nothing on the screen (dialog's bar at its end), so
    // silence answers it too; dialog waits for keys in read. Once the
    // program has ended nothing is read here: what keys sent then bring back
    // is the terminal's echo, not the program's output.
    void settle(std::optional<std::size_t> mark) {
        if (program_.exited())
            return;
        const emu::Settling how{std::chrono::seconds(20), std::chrono::milliseconds(1500), true};
        if (program_.settle(mark, how) && !program_.exited())
            sample_peak();
    }
    std::size_t idle(int seconds) {
        std::size_t mark = program_.raw().size();
        auto until = Clock::now() + std::chrono::seconds(seconds);
        while (Clock::now() < until)
            program_.pump(100);
        return program_.raw().size() - mark;
    }
    // Until the program has ended; its peak resident set in KiB (VmHWM of
    // the program itself, read while it waited for keys: the resource usage
    // of a child would count this process's pages from before the exec).
    long finish() {
        program_.wait_exit(std::chrono::seconds(20));
        return peak_kib_;
    }
    Frame frame() const { return program_.screen().picture(); }
    std::size_t bytes() const { return program_.raw().size(); }

  private:
    static emu::Launch launch(const std::vector<std::string>& argv, const std::string& cwd,
                              const std::string& term, bool cp437, bool bce, bool xenl) {
        emu::Launch l;
        l.argv = argv;
        l.env = emu::environment_without(
            {"TERM=", "LANG=", "LC_", "EDITOR", "VORTELIX_", "TMUX", "LINES=", "COLUMNS="});
        l.env.push_back("TERM=" + term);
        l.env.push_back("LC_ALL=C.UTF-8");
        l.cwd = cwd;
        l.rows = kRows;
        l.cols = kCols;
        l.emulation = emu::Emulation{cp437, bce, xenl, emu::Rep::expanded};
        l.watch_input = true;
        return l;
    }
    void sample_peak() {
        std::ifstream status("/proc/" + std::to_string(program_.pid()) + "/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("VmHWM:", 0) == 0)
                peak_kib_ = std::max(peak_kib_, std::atol(line.c_str() + 6));
        }
    }

    emu::PtyProgram program_;
    long peak_kib_ = 0;
};

// --- one program's figures ----------------------------------------------------------------

struct Figure {
    std::string what;
    double bytes = -1;
    double floor = -1;
};

struct Terminal {
    std::string term;
    FloorCaps caps;
    bool cp437 = false, bce = false, xenl = true;
    std::string rmcup, rmkx;
};

// Keeps the floor's own encoder and its libvterm in step with the program's
// frames, and checks the encoder's output shows each frame.
class Floor {
  public:
    // The floor's terminal defers its wraps whatever the description says:
    // it has no care for the bottom-right cell.
    explicit Floor(const Terminal& t)
        : t_(t),
          greedy_(t.caps),
          screen_(kRows, kCols, emu::Emulation{t.cp437, t.bce, true, emu::Rep::expanded}) {}

    std::size_t next(const Frame& to) {
        std::string out = greedy_.update(have_ ? &last_ : nullptr, to);
        screen_.feed(out);
        Frame got = screen_.picture();
        for (std::size_t i = 0; i < to.cells.size(); ++i) {
            if (!same_view(got.cells[i], to.cells[i])) {
                std::fprintf(stderr, "term_bytes: the floor's encoder missed cell (%zu,%zu)\n",
                             i / kCols, i % kCols);
                std::exit(1);
            }
        }
        last_ = to;
        have_ = true;
        return out.size();
    }
    // Back on the normal screen, as it was before the program (blank), to
    // `to`: from that screen or, cleared, as a first frame. A program that
    // stayed on the normal screen goes on from its last frame.
    std::size_t leave(const Frame& to) {
        const std::size_t reset = t_.rmkx.size() + std::string("\033[m").size();
        if (!last_.alt_screen)
            return reset + greedy_.update(&last_, to).size();
        Greedy fresh(t_.caps);
        Frame before = blank_frame();
        for (Shown& s : before.cells)
            s = Shown{U' ', Pen{}};
        fresh.update(nullptr, before);
        std::size_t drawn = fresh.update(&before, to).size();
        drawn = std::min(drawn, Greedy(t_.caps).update(nullptr, to).size());
        return t_.rmcup.size() + reset + drawn;
    }

  private:
    const Terminal& t_;
    Greedy greedy_;
    emu::Screen screen_;
    Frame last_;
    bool have_ = false;
};

constexpr const char* kDown = "\033OB";
constexpr const char* kUp = "\033OA";
constexpr const char* kEnter = "\r";
constexpr const char* kEsc = "\033";
constexpr const char* kF1 = "\033OP";
constexpr const char* kTab = "\t";

struct Session {
    std::vector<Figure> figures;
    long peak_kib = 0;
};

// The program's main screen, menu, picker, SSM form and farewell.
Session measure_vortelix(const std::string& program, const Terminal& t) {
    Session s;
    const bench::Tree tree;
    const std::string root = tree.root();
    {
        Run run({program}, root, t.term, t.cp437, t.bce, t.xenl);
        Floor floor(t);
        run.settle(0);
        s.figures.push_back({"first frame", double(run.bytes()), double(floor.next(run.frame()))});
        std::vector<double> bytes, floors;
        std::vector<const char*> moves;
        for (int i = 0; i < 7; ++i)
            moves.push_back(kDown);  // the seventh wraps to the first
        for (int i = 0; i < 7; ++i)
            moves.push_back(kUp);  // the first wraps to the last
        for (int i = 0; i < 6; ++i)
            moves.push_back(kDown);
        for (const char* key : moves) {
            bytes.push_back(double(run.keys(key)));
            floors.push_back(double(floor.next(run.frame())));
        }
        s.figures.push_back(
            {"highlight move (median of 20)", bench::median(bytes), bench::median(floors)});
        run.keys("\033OH");
        floor.next(run.frame());
        run.keys("6");
        floor.next(run.frame());
        s.figures.push_back(
            {"picker opens", double(run.keys(kEnter)), double(floor.next(run.frame()))});
        for (int i = 0; i < 16; ++i) {  // to the last name shown (17 rows)
            run.keys(kDown);
            floor.next(run.frame());
        }
        bytes.clear();
        floors.clear();
        for (int i = 0; i < kScrolls; ++i) {
            bytes.push_back(double(run.keys(kDown)));
            floors.push_back(double(floor.next(run.frame())));
        }
        s.figures.push_back(
            {"picker list scrolls (median of 5)", bench::median(bytes), bench::median(floors)});
        s.figures.push_back(
            {"picker closes", double(run.keys(kEsc)), double(floor.next(run.frame()))});
        run.keys("2");
        floor.next(run.frame());
        run.keys(kEnter);
        floor.next(run.frame());
        s.figures.push_back(
            {"SSM form opens", double(run.keys(kEnter)), double(floor.next(run.frame()))});
        for (const char* key : {kTab, kTab, "H", "i"}) {
            run.keys(key);
            floor.next(run.frame());
        }
        s.figures.push_back(
            {"SSM form closes (F1, sent)", double(run.keys(kF1)), double(floor.next(run.frame()))});
        s.figures.push_back({"bytes while idle for 5 s", double(run.idle(kIdleSeconds)), 0});
        // A key of its own takes the "Sent to" notice away; then Esc leaves.
        run.keys("x");
        floor.next(run.frame());
        std::size_t before = run.bytes();
        run.keys(kEsc);
        run.finish();
        s.figures.push_back(
            {"leaving", double(run.bytes() - before), double(floor.leave(run.frame()))});
    }
    // A whole e-mail: Email, the picker, the form, the file named, F1, a key
    // that takes the "Sent to" notice away, Esc.
    {
        Run run({program}, root, t.term, t.cp437, t.bce, t.xenl);
        Floor floor(t);
        run.settle(0);
        double floor_total = double(floor.next(run.frame()));
        for (const char* key :
             {kEnter, kEnter, kTab, kTab, kTab, "N", "O", "T", "E", ".", "T", "X", "T", kF1, "x"}) {
            run.keys(key);
            floor_total += double(floor.next(run.frame()));
        }
        run.keys(kEsc);
        s.peak_kib = run.finish();
        floor_total += double(floor.leave(run.frame()));
        s.figures.push_back({"a whole e-mail session", double(run.bytes()), floor_total});
    }
    return s;
}

const char* const kLabels[] = {
    "Email", "Ssm", "Post", "Mail all users", "Run network files", "Choose network", "Exit system"};

Session measure_dialog(const std::string& dialog, const Terminal& t) {
    Session s;
    std::vector<std::string> argv = {dialog, "--menu", "Vortelix", "16", "40", "7"};
    for (int i = 0; i < 7; ++i) {
        argv.push_back(std::to_string(i + 1));
        argv.push_back(kLabels[i]);
    }
    const bench::Scratch scratch("vx-bench-dialog");
    const std::string cwd = scratch.root().string();
    Run run(argv, cwd, t.term, false, t.bce, t.xenl);
    Floor floor(t);
    run.settle(0);
    s.figures.push_back({"first frame", double(run.bytes()), double(floor.next(run.frame()))});
    // Its bar stops at the ends: down and up again, no wrap.
    std::vector<double> bytes, floors;
    const char* const kPattern[] = {kDown, kDown, kDown, kDown, kDown, kDown,
                                    kUp,   kUp,   kUp,   kUp,   kUp,   kUp};
    for (int i = 0; i < kMoves; ++i) {
        bytes.push_back(double(run.keys(kPattern[i % 12])));
        floors.push_back(double(floor.next(run.frame())));
    }
    s.figures.push_back(
        {"highlight move (median of 20)", bench::median(bytes), bench::median(floors)});
    s.figures.push_back({"bytes while idle for 5 s", double(run.idle(kIdleSeconds)), 0});
    std::size_t before = run.bytes();
    run.keys(kEsc);
    s.peak_kib = run.finish();
    s.figures.push_back(
        {"leaving", double(run.bytes() - before), double(floor.leave(run.frame()))});
    rmdir(cwd.c_str());
    return s;
}

std::string ratio(double a, double b) {
    if (a < 0 || b <= 0)
        return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.2fx", a / b);
    return text;
}

std::string number(double v) {
    if (v < 0)
        return "-";
    char text[32];
    std::snprintf(text, sizeof text, v == static_cast<long>(v) ? "%.0f" : "%.1f", v);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    std::string program = VORTELIX_BINARY;
    std::string term = "xterm-256color";
    std::string dialog;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string opt = argv[i];
        if (opt == "--program")
            program = argv[i + 1];
        else if (opt == "--term")
            term = argv[i + 1];
        else if (opt == "--dialog")
            dialog = argv[i + 1];
    }
    if (dialog.empty()) {
        for (const char* dir : {"/usr/bin/dialog", "/usr/local/bin/dialog"})
            if (access(dir, X_OK) == 0)
                dialog = dir;
    }
    std::optional<video::TerminfoEntry> entry = video::load_terminfo(term.c_str());
    if (!entry) {
        std::fprintf(stderr, "term_bytes: no terminfo entry for %s\n", term.c_str());
        return 1;
    }
    video::OutputChoice choice = video::choose_output(term, *entry, "", "", true);
    video::TerminalCaps caps = video::writer_caps(term, *entry, choice);
    Terminal t;
    t.term = term;
    t.cp437 = choice.charset == video::Charset::cp437;
    t.bce = entry->bce;
    t.xenl = entry->xenl;
    t.rmcup = entry->rmcup;
    t.rmkx = entry->rmkx;
    t.caps = FloorCaps{
        caps.back_colour_erase, caps.has_rep,       caps.has_ech,     t.cp437,
        caps.pc_ansi,           caps.has_hpa,       caps.has_vpa,     caps.has_counted_moves,
        caps.lf_moves_down,     caps.bs_moves_left, caps.cursor_hide, caps.cursor_show};

    Session ours = measure_vortelix(program, t);
    std::optional<Session> theirs;
    // On a code page 437 terminal dialog still writes UTF-8 (its box as
    // "\xC3\x9A..."), which such a terminal shows as other glyphs: no
    // terminal's bytes could show its frames, so there is no floor to set
    // them against.
    if (!dialog.empty() && dialog != "none" && t.cp437)
        std::fprintf(stderr,
                     "term_bytes: dialog not measured on %s, a code page 437 terminal: it "
                     "writes UTF-8 there\n",
                     term.c_str());
    else if (!dialog.empty() && dialog != "none")
        theirs = measure_dialog(dialog, t);

    std::printf("TERM=%s, %dx%d, %s\n", term.c_str(), kCols, kRows, bench::machine().c_str());
    std::printf("program: %s\n\n", program.c_str());
    std::printf("| Measure | vortelix | floor | ratio | dialog --menu | floor | ratio |\n");
    std::printf("|---|---:|---:|---:|---:|---:|---:|\n");
    for (const Figure& f : ours.figures) {
        std::string d = "| - | - | - |";
        if (theirs) {
            for (const Figure& g : theirs->figures) {
                if (g.what == f.what)
                    d = "| " + number(g.bytes) + " | " + number(g.floor) + " | " +
                        ratio(g.bytes, g.floor) + " |";
            }
        }
        std::printf("| %s | %s | %s | %s %s\n", f.what.c_str(), number(f.bytes).c_str(),
                    number(f.floor).c_str(), ratio(f.bytes, f.floor).c_str(), d.c_str());
    }
    std::printf("| peak RSS (KiB) | %ld | | | %s | | |\n", ours.peak_kib,
                theirs ? std::to_string(theirs->peak_kib).c_str() : "-");
    if (!theirs && dialog.empty())
        std::printf("\ndialog is not installed (apt-get install dialog): no comparison.\n");
    return 0;
}
