// Driving a program in a real terminal: a private tmux server per session,
// keys sent by name, the pane read back as a grid of glyphs and PC colours.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tty {

inline constexpr int kRows = 25;
inline constexpr int kColumns = 80;

// How long a wait may take before it counts as failed; generous, since the
// suite runs beside everything else on a loaded machine.
inline constexpr std::chrono::milliseconds kPatience{20000};

// Colours as the terminal holds them: 0-255 palette indexes, or one of these.
inline constexpr int kDefaultColour = -1;
inline constexpr int kRgbColour = -2;  // a 24-bit colour; see Cell::rgb

struct Cell {
    std::string glyph = " ";  // one character, UTF-8
    int fg = kDefaultColour;
    int bg = kDefaultColour;
    unsigned fg_rgb = 0;  // when fg is kRgbColour
    unsigned bg_rgb = 0;
    bool bold = false;
    bool reverse = false;  // shown in reverse video (fg and bg above are as seen)
};

// The PC text colour (0-15) a sysop would see for the terminal colour, or -1
// for the terminal's default. Bold on one of the eight dark colours counts as
// its bright twin, as terminals with eight colours show it.
int pc_foreground(const Cell& cell);
int pc_background(const Cell& cell);

struct Screen {
    int rows = 0;
    int columns = 0;
    std::vector<Cell> cells;  // row by row
    int cursor_row = 0;
    int cursor_column = 0;
    bool cursor_visible = false;

    const Cell& at(int row, int column) const { return cells[row * columns + column]; }
    // The glyphs of columns [column, column + length) of a row.
    std::string text(int row, int column, int length) const;
    std::string row_text(int row) const { return text(row, 0, columns); }
    // Row and column of the first occurrence of a text, if any.
    std::optional<std::pair<int, int>> find(std::string_view needle) const;
    bool contains(std::string_view needle) const { return find(needle).has_value(); }
    // The glyphs row by row, then the colours of every row, for failure messages.
    std::string dump() const;
};

bool same_cells(const Screen& a, const Screen& b);
// "row 3 column 7: 'x' 14 on 1, expected ..." for at most limit cells.
std::string differences(const Screen& actual, const Screen& expected, int limit = 12);

// Parses `capture-pane -e -p` output: SGR colour sequences, the line-drawing
// character set (SO/SI), UTF-8 glyphs.
Screen parse_capture(std::string_view captured, int rows, int columns);

// Builds the screen a test expects, in PC colours, drawn as the program would.
class Painter {
  public:
    Painter(int rows, int columns, int fg, int bg);
    // Drawing over a screen already there.
    explicit Painter(Screen start) : screen_(std::move(start)) {}
    // UTF-8 text from (row, column) on; one glyph per cell.
    void text(int row, int column, std::string_view utf8, int fg, int bg);
    void fill(int top, int bottom, int left, int right, std::string_view glyph, int fg, int bg);
    // Frame in double or single lines, the inside blanked when asked.
    void box(int top, int bottom, int left, int right, bool double_lines, bool clear_inside, int fg,
             int bg);
    const Screen& screen() const { return screen_; }

  private:
    Screen screen_;
};

struct SessionOptions {
    std::string program = {};             // absolute path
    std::vector<std::string> args = {};   // after argv[0]
    std::string cwd = {};                 // where the program starts
    std::vector<std::string> env = {};    // "NAME=value" added for the program
    std::vector<std::string> unset = {};  // names removed for the program
    int columns = kColumns;
    int rows = kRows;
};

// One program in one tmux pane, on servers of its own that are killed with it.
// The program runs under a small shell that records its exit code in a file
// and then waits without touching the terminal, so whatever the program left
// on the screen stays there to be read.
class Session {
  public:
    explicit Session(const SessionOptions& options);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Keys by tmux name (Enter, Escape, F1, BTab, Up, Down, Home, End, Tab...)
    // or single characters.
    void keys(const std::vector<std::string>& names);
    void key(const std::string& name) { keys({name}); }
    // Literal text, character by character.
    void type(std::string_view text);
    void resize(int columns, int rows);

    Screen capture();

    struct Wait {
        bool met = false;
        Screen screen;  // the last one read
        explicit operator bool() const { return met; }
    };
    // Reads the pane every few milliseconds until the condition holds or the
    // time is up.
    Wait wait_for(const std::function<bool(const Screen&)>& condition,
                  std::chrono::milliseconds patience = kPatience);
    Wait wait_for_text(int row, int column, std::string_view text,
                       std::chrono::milliseconds patience = kPatience);
    Wait wait_for_screen(const Screen& expected, std::chrono::milliseconds patience = kPatience);
    // Until the pane has stayed the same for the given quiet time.
    Wait wait_until_still(std::chrono::milliseconds quiet = std::chrono::milliseconds(300),
                          std::chrono::milliseconds patience = kPatience);

    // Bells the program has rung so far (tmux's alert-bell hook counts them;
    // two rung at the same moment may count as one).
    int bells() const;
    // Until more than `seen` bells have rung; the count then.
    int wait_for_bell(int seen, std::chrono::milliseconds patience = kPatience);

    // The program's exit code once it has ended.
    std::optional<int> exit_code() const;
    std::optional<int> wait_for_exit(std::chrono::milliseconds patience = kPatience);

    // A folder of this session's own (removed with it), for logs of helpers.
    const std::string& scratch() const { return dir_; }

  private:
    std::string tmux(const std::vector<std::string>& args, bool check = true);
    std::string tmux_on(const std::string& socket, const std::string& config,
                        const std::vector<std::string>& args, bool check = true);

    std::string dir_;
    std::string socket_;
    std::string view_socket_;
    std::string status_path_;
    std::string bells_path_;
    bool started_ = false;
    bool view_started_ = false;
};

// Waits for the expected screen; on failure says which cells differ, then
// shows the screen.
::testing::AssertionResult shows(Session& session, const Screen& expected);

// Runs a program to its end with output captured (no terminal involved).
struct Output {
    int exit_code = -1;
    std::string out;
};
Output run_captured(const std::vector<std::string>& argv);

// Writes an executable shell script.
void write_script(const std::string& path, std::string_view body);

// The text of a file, or nullopt when it cannot be read.
std::optional<std::string> read_file(const std::string& path);

// A process as /proc tells it: asleep in a wait for input (poll or select),
// and how often so far it has gone off the processor (voluntarily or not):
// every wake-up adds one, as the process sleeps again.
bool asleep_waiting(pid_t pid);
long context_switches(pid_t pid);
// Until the process sleeps in a wait for input; false when patience runs out.
bool wait_until_asleep(pid_t pid, std::chrono::milliseconds patience = kPatience);

// Polls a file until the condition holds on its text.
std::optional<std::string> wait_for_file(const std::string& path,
                                         const std::function<bool(const std::string&)>& condition,
                                         std::chrono::milliseconds patience = kPatience);

}  // namespace tty
