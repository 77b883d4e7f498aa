// The terminal backend: shows the grid on the controlling terminal and
// decodes its keys into the DOS two-byte keyboard protocol.
//
// ncursesw reads the keys on every terminal. On terminals that speak ECMA-48
// the screen writer draws (the fewest bytes, one write per update); on any
// other the terminal library draws as well. BBS terminals get code page 437
// both ways: its bytes on the screen, and typed bytes read as such.
//
// At 80x24 the grid is shown without row 1 (the "Help" bar, a label with no
// key), every row below it one line up; the grid itself stays 80x25. Below
// that a notice asks for a larger terminal, and Esc there ends the run.
//
// The terminal comes up on the first present, so start-up failures print on
// the normal screen. A process without a controlling terminal cannot be used
// interactively: drawing is then skipped, and the first key read ends the
// run (NoTerminal), which the program tells on stderr.
#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <linux/kd.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "os/printable.h"
#include "video/backend.h"
#include "video/colour.h"
#include "video/cp437.h"
#include "video/grid.h"
#include "video/key_decode.h"
#include "video/keys.h"
#include "video/screen_writer.h"
#include "video/term_signals.h"
#include "video/terminal_caps.h"

namespace video {

namespace {

// The smallest terminal the screen fits: 24 lines, the "Help" bar left out.
constexpr int kCompactRows = kScreenRows - 1;
constexpr int kHelpRow = 1;

constexpr const char* kOutputEnv = "VORTELIX_OUTPUT";
constexpr const char* kCharsetEnv = "VORTELIX_CHARSET";

struct Terminal {
    bool tried = false;
    bool up = false;
    bool away = false;  // handed to a child
    std::string why_not;
    FILE* tty = nullptr;
    int fd = -1;
    SCREEN* screen = nullptr;
    termios found{};
    termios program_modes{};
    ColourMode mode = ColourMode::mono;
    short pair_of[16][8] = {};
    short pair_fg[130] = {};
    short pair_bg[130] = {};
    int next_pair = 1;
    std::array<Cell, kScreenRows * kScreenCols> shown{};
    std::array<bool, kScreenRows * kScreenCols> shown_emphasised{};
    bool shown_valid = false;
    bool notice_shown = false;
    int cursor_state = -1;  // what curs_set last got
    int pending = -1;       // second byte of an extended key
    int escdelay = 25;
    bool console_vt = false;
    bool tone_on = false;
    bool alt_screen = false;
    // The screen writer's side.
    TerminfoEntry entry;
    Charset charset = Charset::utf8;
    bool pc_ansi = false;
    std::optional<ScreenWriter> writer;
    std::string before_next;  // bytes that go out with the next update
    std::string farewell;     // the last bytes, written once the library is gone
    int region_rows = 0;      // the scrolling region the terminal was given
    // Keys typed while the notice was up, in order.
    std::deque<Key> held;
};

Terminal g;

// --- where the grid goes --------------------------------------------------------

bool fits(int rows, int cols) {
    return rows >= kCompactRows && cols >= kScreenCols;
}
// At 24 lines the "Help" bar is left out.
bool compact(int rows) {
    return rows == kCompactRows;
}
int shown_rows(int rows) {
    return compact(rows) ? kCompactRows : kScreenRows;
}
int grid_row_at(int screen_row, bool compact_layout) {
    return compact_layout && screen_row >= kHelpRow ? screen_row + 1 : screen_row;
}
int screen_row_of(int grid_row, bool compact_layout) {
    return compact_layout && grid_row >= kHelpRow ? grid_row - 1 : grid_row;
}

// --- output ------------------------------------------------------------------------

const char* capability(const char* name) {
    char* s = tigetstr(name);
    if (s == nullptr || s == reinterpret_cast<char*>(-1))
        return nullptr;
    return s;
}

// Appends a capability's text without its padding ("$<5>" on vt100), which
// only tputs understands; these strings are written to the terminal as they
// are.
void append_unpadded(std::string& out, const char* text) {
    for (const char* p = text; *p != '\0'; ++p) {
        if (p[0] == '$' && p[1] == '<') {
            const char* end = std::strchr(p + 2, '>');
            if (end != nullptr && std::strspn(p + 2, "0123456789.*/") == std::size_t(end - p - 2)) {
                p = end;
                continue;
            }
        }
        out += *p;
    }
}

void append_capability(std::string& out, const char* name) {
    if (const char* s = capability(name))
        append_unpadded(out, s);
}

void append_param(std::string& out, const char* name, int value) {
    if (const char* s = capability(name))
        append_unpadded(out, tiparm(s, value));
}

// All of it, across short writes and signals.
void write_all(std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(g.fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return;  // the terminal went away; the next read says so
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

// The writer's update, with whatever had to go out before it, in one write.
void send(std::string out) {
    if (!g.before_next.empty()) {
        out.insert(0, g.before_next);
        g.before_next.clear();
    }
    write_all(out);
}

std::string reset_pen() {
    return g.pc_ansi ? "\033[0m" : "\033[m";
}

// The scrolling region the library set up at its start covers the size it
// had then; a resized terminal gets one of its own size again.
void fit_scrolling_region(std::string& out, int rows) {
    if (rows == g.region_rows)
        return;
    if (const char* csr = capability("csr"))
        out += tiparm(csr, 0, rows - 1);
    g.region_rows = rows;
}

void prepare_reset_text() {
    std::string text;
    append_capability(text, "sgr0");
    append_capability(text, "cnorm");
    append_capability(text, "rmkx");
    append_capability(text, "rmcup");
    arm_signal_restore(g.fd, g.found, text);
}

// Pairs are made on first use; with few pairs (8 colours, 64 pairs, pair 0
// fixed) not every combination fits, and a screen never needs them all.
short pair_for(int fg, int bg) {
    short& slot = g.pair_of[fg][bg];
    if (slot != 0)
        return slot;
    short f = terminal_colour(fg, g.mode);
    short b = terminal_colour(bg, g.mode);
    for (int i = 1; i < g.next_pair; ++i) {
        if (g.pair_fg[i] == f && g.pair_bg[i] == b)
            return slot = static_cast<short>(i);
    }
    if (g.next_pair >= COLOR_PAIRS || g.next_pair > 128) {
        return slot = static_cast<short>(g.next_pair - 1);
    }
    init_pair(static_cast<short>(g.next_pair), f, b);
    g.pair_fg[g.next_pair] = f;
    g.pair_bg[g.next_pair] = b;
    return slot = static_cast<short>(g.next_pair++);
}

void cell_to_cchar(Cell cell, bool emphasised, cchar_t& out) {
    const Pen pen = pen_for(cell.attr, g.mode, emphasised);
    attr_t attrs = A_NORMAL;
    if (pen.blink)
        attrs |= A_BLINK;
    if (pen.reverse)
        attrs |= A_REVERSE;
    if (pen.bold)
        attrs |= A_BOLD;
    const short pair =
        g.mode == ColourMode::mono ? 0 : pair_for(cell.attr & 0x0F, (cell.attr >> 4) & 0x07);
    const std::uint8_t ch = shown_char(cell.ch, cell.attr, g.mode);
    wchar_t text[2] = {static_cast<wchar_t>(cp437_to_unicode(ch)), 0};
    setcchar(&out, text, attrs, pair, nullptr);
}

void set_cursor_state(int state) {
    if (g.cursor_state == state)
        return;
    curs_set(state);
    g.cursor_state = state;
}

void t_shutdown();

void define_alternate_keys() {
    struct Spelling {
        const char* text;
        int key;
    };
    static constexpr Spelling kSpellings[] = {
        {"\033[1~", KEY_HOME},   {"\033[7~", KEY_HOME},   {"\033OH", KEY_HOME},
        {"\033[H", KEY_HOME},    {"\033[4~", KEY_END},    {"\033[8~", KEY_END},
        {"\033OF", KEY_END},     {"\033[F", KEY_END},     {"\033[A", KEY_UP},
        {"\033OA", KEY_UP},      {"\033[B", KEY_DOWN},    {"\033OB", KEY_DOWN},
        {"\033[C", KEY_RIGHT},   {"\033OC", KEY_RIGHT},   {"\033[D", KEY_LEFT},
        {"\033OD", KEY_LEFT},    {"\033[2~", KEY_IC},     {"\033[3~", KEY_DC},
        {"\033[5~", KEY_PPAGE},  {"\033[6~", KEY_NPAGE},  {"\033[Z", KEY_BTAB},
        {"\033\t", KEY_BTAB},    {"\033OM", KEY_ENTER},   {"\033OP", KEY_F(1)},
        {"\033OQ", KEY_F(2)},    {"\033OR", KEY_F(3)},    {"\033OS", KEY_F(4)},
        {"\033[11~", KEY_F(1)},  {"\033[12~", KEY_F(2)},  {"\033[13~", KEY_F(3)},
        {"\033[14~", KEY_F(4)},  {"\033[15~", KEY_F(5)},  {"\033[17~", KEY_F(6)},
        {"\033[18~", KEY_F(7)},  {"\033[19~", KEY_F(8)},  {"\033[20~", KEY_F(9)},
        {"\033[21~", KEY_F(10)}, {"\033[23~", KEY_F(11)}, {"\033[24~", KEY_F(12)},
        {"\033[[A", KEY_F(1)},   {"\033[[B", KEY_F(2)},   {"\033[[C", KEY_F(3)},
        {"\033[[D", KEY_F(4)},   {"\033[[E", KEY_F(5)},
    };
    for (const Spelling& s : kSpellings) {
        if (key_defined(s.text) == 0)
            define_key(s.text, s.key);
    }
}

// The library for the terminal type; a BBS terminal's name that terminfo
// lacks is tried as the descriptions it falls back to.
SCREEN* open_screen(const std::string& term) {
    SCREEN* screen = newterm(nullptr, g.tty, g.tty);
    if (screen != nullptr || !is_bbs_terminal(term))
        return screen;
    for (const char* fallback : kBbsFallbacks) {
        screen = newterm(fallback, g.tty, g.tty);
        if (screen != nullptr)
            return screen;
    }
    return nullptr;
}

// --- bringing the terminal up ------------------------------------------------------

// Back to no terminal, saying why; whatever was opened is closed again.
bool give_up(std::string why) {
    g.why_not = std::move(why);
    if (g.screen != nullptr) {
        delscreen(g.screen);
        g.screen = nullptr;
    }
    if (g.tty != nullptr) {
        std::fclose(g.tty);
        g.tty = nullptr;
    }
    return false;
}

// The controlling terminal, and its modes as found.
bool open_tty() {
    g.tty = std::fopen("/dev/tty", "r+e");
    if (g.tty == nullptr)
        return give_up(std::string("cannot open /dev/tty: ") + std::strerror(errno));
    g.fd = fileno(g.tty);
    tcgetattr(g.fd, &g.found);
    return true;
}

// Only the character type: the packet date lines and number formats must
// stay those of the C locale. With no locale set only ASCII could be shown,
// and every frame, shade and accented letter would come out blank;
// terminals speak UTF-8. True when the locale is UTF-8's.
bool choose_locale() {
    std::setlocale(LC_CTYPE, "");
    const char* codeset = nl_langinfo(CODESET);
    if (std::strcmp(codeset, "ANSI_X3.4-1968") == 0 || std::strcmp(codeset, "ASCII") == 0)
        std::setlocale(LC_CTYPE, "C.UTF-8");
    return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
}

// The terminal library on the terminal, for a type that can place the
// cursor. A type that cannot (dumb, a printing terminal) would show every
// frame as one long line: no screen to draw on, as for a type terminfo does
// not know. Nothing has been sent to the terminal yet.
bool open_library(const std::string& term) {
    // The window size from the terminal itself, never stale LINES/COLUMNS;
    // use_env(FALSE) alone would take the terminal description's 80x24.
    use_env(FALSE);
    use_tioctl(TRUE);
    save_signal_actions();
    g.screen = open_screen(term);
    if (g.screen == nullptr)
        return give_up("unknown terminal type \"" + os::printable(term) + "\"");
    set_term(g.screen);
    g.entry = read_terminfo();
    if (g.entry.cup.empty())
        return give_up("unknown terminal type \"" + os::printable(term) + "\"");
    return true;
}

// Keys as typed, unechoed, with the keypad's own codes decoded.
void set_input_modes() {
    raw();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, TRUE);

    g.escdelay = 25;
    if (const char* env = std::getenv("ESCDELAY")) {
        char* end = nullptr;
        long ms = std::strtol(env, &end, 10);
        if (end != env && *end == '\0' && ms >= 0 && ms <= 10000)
            g.escdelay = static_cast<int>(ms);
    }
    set_escdelay(g.escdelay);
}

// Who draws: the screen writer, past whose set-up the library sends nothing
// (no colours set up, no meta mode: 8-bit bytes come through as they are,
// no refresh); or the library, with its colours.
void set_up_output(const std::string& term, const OutputChoice& choice) {
    g.charset = choice.charset;
    if (choice.writer) {
        const TerminalCaps caps = writer_caps(term, g.entry, choice);
        g.pc_ansi = caps.pc_ansi;
        g.mode = choice.colours;
        g.writer.emplace(caps);
    } else {
        meta(stdscr, TRUE);
        g.writer.reset();
        g.mode = ColourMode::mono;
        if (has_colors() && start_color() == OK) {
            g.mode = choice.colours;
            // Around the grid and on the notice the terminal's own colours,
            // as the writer leaves them; the grid's cells name theirs.
            use_default_colors();
        }
    }
    define_alternate_keys();
    if (g.writer) {
        // The library's own set-up (scrolling region, insert mode off, auto
        // margins on, the keypad's mode) may still sit in its buffer; one
        // update of its empty screen sends it, with a clear, before the
        // writer's first frame. Nothing of the library's is sent after it.
        wnoutrefresh(stdscr);
        doupdate();
    }
}

// What the terminal is now: the program's modes, the scrolling region the
// library set, a console's tone generator, the other screen.
void note_terminal() {
    tcgetattr(g.fd, &g.program_modes);
    g.region_rows = LINES;
    int kb_type = 0;
    g.console_vt = ioctl(g.fd, KDGKBTYPE, &kb_type) == 0;
    g.alt_screen = !g.entry.smcup.empty();
}

// Up: nothing shown yet, and the terminal handed back on a fatal signal and
// at any exit, also one that does not go through program_exit.
void mark_up() {
    g.shown_valid = false;
    g.notice_shown = false;
    g.cursor_state = -1;
    g.up = true;
    prepare_reset_text();
    static bool hooked = false;
    if (!hooked)
        std::atexit(t_shutdown);
    hooked = true;
}

bool bring_up() {
    if (g.up)
        return true;
    if (g.tried)
        return false;
    g.tried = true;
    if (!open_tty())
        return false;
    const bool utf8_locale = choose_locale();
    const char* term_env = std::getenv("TERM");
    const std::string term = term_env ? term_env : "";
    if (!open_library(term))
        return false;
    const char* output = std::getenv(kOutputEnv);
    const char* charset = std::getenv(kCharsetEnv);
    const OutputChoice choice =
        choose_output(term, g.entry, output ? output : "", charset ? charset : "", utf8_locale);
    set_input_modes();
    set_up_output(term, choice);
    note_terminal();
    mark_up();
    return true;
}

// ncurses keeps its old size on SIGWINCH when told to ignore LINES and
// COLUMNS, so the size is taken from the terminal itself.
bool sync_size() {
    winsize ws{};
    if (ioctl(g.fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0 &&
        (ws.ws_row != LINES || ws.ws_col != COLS)) {
        resizeterm(ws.ws_row, ws.ws_col);
        return true;
    }
    return false;
}

bool terminal_hung_up() {
    pollfd p{g.fd, POLLIN, 0};
    return ::poll(&p, 1, 0) < 0 || (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

std::string notice_line(int rows, int cols) {
    char notice[96];
    std::snprintf(notice, sizeof notice, "Please enlarge the terminal to %dx%d (now %dx%d).",
                  kScreenCols, kCompactRows, cols, rows);
    return notice;
}
constexpr const char* kNoticeQuit = "Esc quits.";

void show_notice(int rows, int cols, bool full) {
    if (g.notice_shown && !full)
        return;
    const std::string first = notice_line(rows, cols);
    if (g.writer) {
        // Written a column short of the edge, so nothing wraps.
        auto clip = [&](std::string_view text) {
            return std::string(text.substr(0, static_cast<std::size_t>(std::max(cols - 1, 0))));
        };
        std::string out = g.entry.civis + reset_pen() + "\033[H\033[2J" + clip(first);
        if (rows > 1)
            out += "\r\n" + clip(kNoticeQuit);
        send(std::move(out));
        g.writer->forget();
    } else {
        set_cursor_state(0);
        leaveok(stdscr, TRUE);
        wattrset(stdscr, A_NORMAL);
        werase(stdscr);
        mvwaddnstr(stdscr, 0, 0, first.c_str(), cols);
        mvwaddnstr(stdscr, 1, 0, kNoticeQuit, cols);
        clearok(curscr, TRUE);
        wrefresh(stdscr);
    }
    g.notice_shown = true;
}

// The grid's rows as the terminal shows them, and the cursor's place there.
struct Frame {
    std::array<Cell, kScreenRows * kScreenCols> cells{};
    std::array<bool, kScreenRows * kScreenCols> emphasised{};
    int rows = kScreenRows;
    int cursor_row = 0;
    int cursor_col = 0;
};

Frame current_frame(int terminal_rows) {
    Frame f;
    const bool small = compact(terminal_rows);
    f.rows = shown_rows(terminal_rows);
    for (int r = 0; r < f.rows; ++r) {
        for (int c = 0; c < kScreenCols; ++c) {
            const auto at = static_cast<std::size_t>(r * kScreenCols + c);
            f.cells[at] = video_read(grid_row_at(r, small), c);
            f.emphasised[at] = video_emphasised(grid_row_at(r, small), c);
        }
    }
    int row = 0;
    video_get_cursor(row, f.cursor_col);
    f.cursor_row = screen_row_of(row, small);
    return f;
}

void paint_with_writer(bool full, int rows, int cols) {
    std::string out;
    if (full || g.notice_shown) {
        g.writer->forget();
        g.notice_shown = false;
        fit_scrolling_region(out, rows);
    }
    g.writer->set_terminal_size(rows, cols);
    const Frame f = current_frame(rows);
    g.writer->update(std::span<const Cell>(f.cells.data(), f.rows * kScreenCols), f.rows,
                     f.cursor_row, f.cursor_col, video_cursor_visible(), out,
                     std::span<const bool>(f.emphasised.data(), f.rows * kScreenCols));
    if (!out.empty() || !g.before_next.empty())
        send(std::move(out));
}

void paint_with_curses(bool full, int rows) {
    if (full || g.notice_shown) {
        werase(stdscr);
        clearok(curscr, TRUE);
        g.shown_valid = false;
        g.notice_shown = false;
    }
    const bool small = compact(rows);
    bool visible = video_cursor_visible();
    if (!visible)
        set_cursor_state(0);
    cchar_t line[kScreenCols];
    for (int r = 0; r < shown_rows(rows); ++r) {
        const int grid_row = grid_row_at(r, small);
        bool same = g.shown_valid;
        for (int c = 0; c < kScreenCols; ++c) {
            Cell cell = video_read(grid_row, c);
            const bool emphasised = video_emphasised(grid_row, c);
            Cell& was = g.shown[grid_row * kScreenCols + c];
            bool& was_emphasised = g.shown_emphasised[grid_row * kScreenCols + c];
            if (cell.ch != was.ch || cell.attr != was.attr || emphasised != was_emphasised)
                same = false;
            was = cell;
            was_emphasised = emphasised;
            cell_to_cchar(cell, emphasised, line[c]);
        }
        if (!same)
            mvwadd_wchnstr(stdscr, r, 0, line, kScreenCols);
    }
    g.shown_valid = true;

    int row = 0;
    int column = 0;
    video_get_cursor(row, column);
    leaveok(stdscr, visible ? FALSE : TRUE);
    wmove(stdscr, screen_row_of(row, small), column);
    wrefresh(stdscr);
    if (visible)
        set_cursor_state(1);
}

void paint(bool full) {
    int rows = 0;
    int cols = 0;
    getmaxyx(stdscr, rows, cols);
    if (!fits(rows, cols)) {
        show_notice(rows, cols, full);
        g.shown_valid = false;
        return;
    }
    if (g.writer) {
        paint_with_writer(full, rows, cols);
    } else {
        paint_with_curses(full, rows);
    }
}

void t_present() {
    if (!bring_up() || g.away)
        return;
    paint(false);
}

[[noreturn]] void no_terminal_exit(const char* what) {
    throw NoTerminal{what};
}

// --- input -----------------------------------------------------------------------

// Reads one more input unit within `ms` (0: only what has already arrived;
// -1: no limit). A code page 437 terminal's bytes are read one by one, so
// no locale's multibyte rules apply to them.
int read_within(int ms, InputUnit& unit) {
    // The library refreshes a window it thinks changed before it reads; the
    // writer's screen must not be drawn over.
    if (g.writer)
        wnoutrefresh(stdscr);
    wtimeout(stdscr, ms);
    int r = ERR;
    if (g.charset == Charset::cp437) {
        const int ch = wgetch(stdscr);
        if (ch != ERR) {
            r = ch >= KEY_MIN ? KEY_CODE_YES : OK;
            unit = InputUnit{r == KEY_CODE_YES, static_cast<std::uint32_t>(ch)};
        }
    } else {
        wint_t ch = 0;
        r = wget_wch(stdscr, &ch);
        unit = InputUnit{r == KEY_CODE_YES, static_cast<std::uint32_t>(ch)};
    }
    wtimeout(stdscr, -1);
    return r;
}

void unread(const InputUnit& u) {
    if (g.charset == Charset::cp437) {
        ungetch(static_cast<int>(u.value));
    } else {
        unget_wch(static_cast<wchar_t>(u.value));
    }
}

// After an Esc: a lone Esc, ESC TAB (Shift-Tab on the Linux console), or
// the rest of a sequence the terminal description does not know, which is
// swallowed whole.
Key decode_after_escape() {
    // What is already there decides a lone Esc; the rest of an open
    // sequence gets the escape delay.
    std::vector<InputUnit> after;
    for (int wait = 0;; wait = g.escdelay) {
        if (!after.empty() && !escape_wants_more(after))
            break;
        InputUnit next{};
        const int r = read_within(wait, next);
        if (r != OK && r != KEY_CODE_YES)
            break;
        after.push_back(next);
        if (next.is_code && next.value == static_cast<std::uint32_t>(KEY_RESIZE)) {
            sync_size();
            paint(true);
        }
    }
    std::size_t used = 0;
    const Key key = decode_escape(after, used);
    for (std::size_t i = after.size(); i > used; --i) {
        const InputUnit& u = after[i - 1];
        if (!u.is_code)
            unread(u);
    }
    return key;
}

Key decode_unit(const InputUnit& u) {
    if (u.is_code)
        return decode_keycode(static_cast<int>(u.value));
    if (u.value == static_cast<std::uint32_t>(kKeyEsc))
        return decode_after_escape();
    return decode_char(static_cast<char32_t>(u.value), g.charset == Charset::cp437);
}

enum class Read { key, nothing };

void come_back_if_continued();

// Asleep until the terminal has input (or has hung up) or a signal the
// program acts on has come: no timeout, so nothing wakes a program left
// waiting.
void wait_for_event() {
    pollfd fds[2] = {{g.fd, POLLIN, 0}, {signal_wakeup_fd(), POLLIN, 0}};
    ::poll(fds, fds[1].fd >= 0 ? 2 : 1, -1);
    drain_signal_wakeups();
}

// One key, or nothing when what came was no key; a resize repaints, a
// continue after a stop takes the terminal back, a hang-up ends the program.
// What has arrived already (the library's own queue too) is read first, and
// only when there is nothing is the wait blocked; after it the size, a
// hang-up and the process group are looked at once.
Read read_slice(Key& key) {
    come_back_if_continued();
    InputUnit u{};
    errno = 0;
    int r = read_within(0, u);
    if (r == ERR && errno != EINTR) {
        wait_for_event();
        come_back_if_continued();
        errno = 0;
        r = read_within(0, u);
    }
    if (r == ERR) {
        if (errno == EINTR)
            return Read::nothing;
        if (terminal_hung_up())
            no_terminal_exit("the terminal went away");
        paint(sync_size());
        return Read::nothing;
    }
    if (u.is_code && u.value == static_cast<std::uint32_t>(KEY_RESIZE)) {
        sync_size();
        paint(true);
        return Read::nothing;
    }
    key = decode_unit(u);
    return key.kind == Key::none ? Read::nothing : Read::key;
}

// While the terminal is too small the sysop cannot see what a key would do:
// keys are held until the screen is back, but Esc ends the run. A key held
// has the size looked at too, should a resize have come without its signal.
void wait_while_too_small() {
    while (g.notice_shown) {
        Key key{};
        if (read_slice(key) != Read::key)
            continue;
        if (key.kind == Key::ascii && key.value == kKeyEsc)
            request_quit();
        g.held.push_back(key);
        paint(sync_size());
    }
}

Key read_one_key() {
    for (;;) {
        wait_while_too_small();
        if (!g.held.empty()) {
            Key key = g.held.front();
            g.held.pop_front();
            return key;
        }
        Key key{};
        if (read_slice(key) == Read::key)
            return key;
    }
}

void t_resume();

int t_read() {
    if (g.pending >= 0) {
        int byte = g.pending;
        g.pending = -1;
        return byte;
    }
    if (!bring_up())
        no_terminal_exit(g.why_not.c_str());
    if (g.away)
        t_resume();
    paint(false);
    for (;;) {
        Key key = read_one_key();
        if (key.kind == Key::ascii)
            return key.value & 0xFF;
        g.pending = key.value & 0xFF;
        return 0;
    }
}

// --- speaker, children, the end ----------------------------------------------------

void t_speaker_off() {
    if (g.tone_on) {
        ioctl(g.fd, KIOCSOUND, 0);
        g.tone_on = false;
        signal_tone_on(false);
    }
}

// The console's own tone generator where we may use it, else the bell.
void t_speaker_on(int hertz) {
    if (!g.up || g.away)
        return;
    if (g.console_vt && hertz > 0 && ioctl(g.fd, KIOCSOUND, kTimerClockHz / hertz) == 0) {
        g.tone_on = true;
        signal_tone_on(true);
        return;
    }
    if (g.writer) {
        std::string ring;
        append_capability(ring, "bel");
        write_all(ring);
    } else {
        beep();
    }
}

// The terminal as the shell wants it: plain pen, cursor shown, keypad in
// its normal mode, back on the normal screen (by the writer's bytes).
std::string leave_text(int rows, bool cursor_shown) {
    std::string out = reset_pen();
    if (!cursor_shown)
        out += g.entry.cnorm;
    fit_scrolling_region(out, rows);
    out += g.entry.rmkx;
    out += g.entry.rmcup;
    return out;
}

void t_leave() {
    if (!g.up || g.away)
        return;
    signal_terminal_away(true);
    t_speaker_off();
    if (g.writer) {
        g.before_next.clear();
        write_all(leave_text(LINES, false));
        tcsetattr(g.fd, TCSADRAIN, &g.found);
    } else {
        def_prog_mode();
        endwin();
    }
    g.away = true;
}

void t_resume() {
    if (!g.up || !g.away)
        return;
    g.away = false;
    // The terminal may have been resized while the child had it.
    sync_size();
    if (g.writer) {
        tcsetattr(g.fd, TCSADRAIN, &g.program_modes);
        g.before_next = g.entry.smcup + g.entry.smkx;
        g.region_rows = 0;  // whatever the child left
    } else {
        reset_prog_mode();
    }
    // Keys typed for the child must not reach our menus.
    flushinp();
    g.cursor_state = -1;
    signal_terminal_away(false);
    take_continued();  // a stop meanwhile needs nothing more than this
    paint(true);
}

// After a stop and SIGCONT the shell has had the terminal: its modes, its
// screen (a stop by SIGSTOP leaves the shell's lines on ours). Once it is
// ours again in the foreground, everything is taken back as after a child,
// and the screen painted whole without waiting for a key.
void come_back_if_continued() {
    if (!g.up || g.away || tcgetpgrp(g.fd) != getpgrp() || !take_continued())
        return;
    // The library must know it was out, or it would not set its modes and
    // screen up again nor send what its caches believe already sent.
    if (!g.writer)
        endwin();
    g.away = true;
    t_resume();
}

void t_early(const char* text, std::size_t length, int colour) {
    std::string out;
    bool coloured = colour == 12 && isatty(STDERR_FILENO);
    // Bold red for terminals without the bright colours, bright red otherwise.
    if (coloured)
        out += "\033[1;31;91m";
    out.append(text, length);
    if (coloured)
        out += "\033[0m";
    std::fwrite(out.data(), 1, out.size(), stderr);
    std::fflush(stderr);
}

std::string sgr_for(std::uint8_t attr, bool emphasised) {
    const Pen pen = pen_for(attr, g.mode, emphasised);
    std::string out;
    append_capability(out, "sgr0");
    if (pen.reverse)
        append_capability(out, "rev");
    if (pen.bold)
        append_capability(out, "bold");
    if (pen.fg >= 0)
        append_param(out, "setaf", pen.fg);
    if (pen.bg >= 0)
        append_param(out, "setab", pen.bg);
    if (pen.blink)
        append_capability(out, "blink");
    return out;
}

void append_glyph(std::string& out, std::uint8_t ch) {
    if (g.charset == Charset::cp437) {
        out += glyph_bytes(ch, Charset::cp437);
        return;
    }
    char bytes[MB_LEN_MAX];
    std::mbstate_t state{};
    std::size_t n = std::wcrtomb(bytes, static_cast<wchar_t>(cp437_to_unicode(ch)), &state);
    if (n == static_cast<std::size_t>(-1)) {
        out += (ch >= 32 && ch < 127) ? static_cast<char>(ch) : '?';
    } else {
        out.append(bytes, n);
    }
}

// The grid's rows as the terminal shows them, written from where the cursor
// stands with the terminal's own strings: for a screen the writer cannot
// draw on (the terminal library's, or one too small). Only the rows that fit
// are written, each cut to the width; the cursor goes to its cell if shown.
std::string rewrite_rows(int rows, int cols) {
    const bool small = compact(rows);
    const int count = fits(rows, cols) ? shown_rows(rows) : std::min(rows, kScreenRows);
    const int width = std::min(cols, kScreenCols);
    std::string out;
    for (int r = 0; r < count; ++r) {
        const int grid_row = fits(rows, cols) ? grid_row_at(r, small) : r;
        int last_attr = -1;
        for (int c = 0; c < width; ++c) {
            Cell cell = video_read(grid_row, c);
            const bool emphasised = video_emphasised(grid_row, c);
            const int pen_key = cell.attr | (emphasised ? 0x100 : 0);
            if (pen_key != last_attr) {
                out += sgr_for(cell.attr, emphasised);
                last_attr = pen_key;
            }
            append_glyph(out, shown_char(cell.ch, cell.attr, g.mode));
        }
        append_capability(out, "sgr0");
        if (r < count - 1)
            out += "\r\n";
    }
    int row = 0;
    int column = 0;
    video_get_cursor(row, column);
    row = fits(rows, cols) ? screen_row_of(row, small) : row;
    out += "\r";
    if (count - 1 - row > 0)
        append_param(out, "cuu", count - 1 - row);
    if (column > 0 && column < width)
        append_param(out, "cuf", column);
    return out;
}

// The last screen stays readable after the program. The writer leaves the
// other screen and draws the grid once more on the normal one, which is all
// the farewell costs; where there is no other screen the grid is there
// already. The terminal library's screen is written again row by row.
void shutdown_writer(int rows, int cols) {
    std::string out;
    bool cursor_shown = false;
    if (g.away) {
        // The child's screen is the normal one, as the shell left it.
        cursor_shown = true;
    } else if (!fits(rows, cols)) {
        out += g.entry.rmcup;
        fit_scrolling_region(out, rows);
        out += rewrite_rows(rows, cols);
    } else {
        // Leaving the other screen restores the pen and cursor saved on
        // entering it; the writer assumes nothing of the normal screen.
        if (g.alt_screen) {
            out += g.entry.rmcup;
            fit_scrolling_region(out, rows);
            g.writer->forget();
        }
        g.writer->set_terminal_size(rows, cols);
        const Frame f = current_frame(rows);
        cursor_shown = video_cursor_visible();
        g.writer->update(std::span<const Cell>(f.cells.data(), f.rows * kScreenCols), f.rows,
                         f.cursor_row, f.cursor_col, cursor_shown, out,
                         std::span<const bool>(f.emphasised.data(), f.rows * kScreenCols));
    }
    if (!g.away) {
        out += reset_pen();
        if (!cursor_shown)
            out += g.entry.cnorm;
        out += g.entry.rmkx;
    }
    g.before_next.clear();
    g.farewell = std::move(out);
}

void shutdown_curses(int rows, int cols) {
    // A screen already handed over (program_fail, a child still running) is
    // not brought back.
    if (!g.away)
        paint(false);
    bool rewrite = !g.away && (g.alt_screen || g.notice_shown);
    endwin();
    std::string out;
    if (rewrite) {
        out = rewrite_rows(rows, cols);
    } else if (!g.away) {
        int row = 0;
        int column = 0;
        video_get_cursor(row, column);
        append_capability(out, "sgr0");
        if (const char* cup = capability("cup"))
            append_unpadded(out, tiparm(cup, screen_row_of(row, compact(rows)), column));
    }
    g.farewell = std::move(out);
}

void t_shutdown() {
    if (!g.up)
        return;
    t_speaker_off();
    int rows = 0;
    int cols = 0;
    getmaxyx(stdscr, rows, cols);
    if (g.writer) {
        shutdown_writer(rows, cols);
    } else {
        shutdown_curses(rows, cols);
    }
    // The library goes first, so whatever it still holds cannot come out
    // after the last screen.
    delscreen(g.screen);
    g.screen = nullptr;
    write_all(g.farewell);
    g.farewell.clear();
    disarm_signal_restore();
    tcsetattr(g.fd, TCSADRAIN, &g.found);

    std::fclose(g.tty);
    g.tty = nullptr;
    g.fd = -1;
    g.up = false;
}

const Backend kTerminal{t_present, t_read,   t_speaker_on, t_speaker_off,
                        t_leave,   t_resume, t_shutdown,   t_early};

}  // namespace

const Backend& terminal_backend() {
    return kTerminal;
}

}  // namespace video
