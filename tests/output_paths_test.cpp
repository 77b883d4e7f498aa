// The built program on a pseudo-terminal through both of its output paths:
// the screen writer, and (VORTELIX_OUTPUT=ncurses) the terminal library.
// Every byte is replayed through libvterm, and after every key of one
// session both show the same frame cell for cell. Code page 437 terminals
// get their own bytes out and their own bytes read back.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/bbs_fixture.h"
#include "video/terminal_caps.h"

#if VORTELIX_HAVE_VTERM
#include "support/pty_program.h"
#endif

namespace {

#if VORTELIX_HAVE_VTERM

using emu::Picture;
using emu::Shown;
using emu::utf8;
using fixture::three_networks;

struct Options {
    std::string term = "xterm-256color";
    bool curses = false;      // VORTELIX_OUTPUT=ncurses
    bool cp437_wire = false;  // the bytes it sends are code page 437
    bool bce = true;          // the terminal erases in the pen's background
    bool xenl = true;         // writing the last column does not wrap at once
    int rows = 25;
    int cols = 80;
    std::vector<std::string> env = {};  // added for the program
};

// A name terminfo lacks costs the terminal library a block it never frees;
// under the leak checker that alone would make the exit code 1.
std::string ignore_failed_terminal_lookup(const fixture::TempDir& dir) {
    fixture::write_text(dir / "lsan.supp", "leak:new_prescr\n");
    return "LSAN_OPTIONS=print_suppressions=0:suppressions=" + (dir / "lsan.supp");
}

std::string colour_name(int c) {
    if (c == emu::kDefaultColour)
        return "default";
    if (c >= emu::kDirectColour)
        return "rgb";
    return std::to_string(c);
}

std::string describe(const Shown& s) {
    return "'" + utf8(s.glyph) + "' " + colour_name(s.pen.fg) + " on " + colour_name(s.pen.bg) +
           (s.pen.bold ? " bold" : "") + (s.pen.blink ? " blink" : "") +
           (s.pen.reverse ? " reverse" : "");
}

// The same picture: every glyph; a blank's background, blink and reverse
// (what a blank shows); everything of any other cell; the cursor.
std::string differences(const Picture& a, const Picture& b) {
    std::ostringstream out;
    if (a.rows != b.rows || a.cols != b.cols)
        return "the sizes differ";
    int shown = 0;
    for (int r = 0; r < a.rows; ++r) {
        for (int c = 0; c < a.cols; ++c) {
            const Shown& x = a.at(r, c);
            const Shown& y = b.at(r, c);
            if (!emu::same_view(x, y) && shown++ < 8)
                out << "(" << r << "," << c << ") " << describe(x) << " against " << describe(y)
                    << "\n";
        }
    }
    if (a.cursor_visible != b.cursor_visible)
        out << "cursor " << (a.cursor_visible ? "shown" : "hidden") << " against "
            << (b.cursor_visible ? "shown" : "hidden") << "\n";
    else if (a.cursor_visible && (a.cursor_row != b.cursor_row || a.cursor_col != b.cursor_col))
        out << "cursor at (" << a.cursor_row << "," << a.cursor_col << ") against (" << b.cursor_row
            << "," << b.cursor_col << ")\n";
    if (a.alt_screen != b.alt_screen)
        out << "on different screens\n";
    return out.str();
}

emu::Launch launch(const std::string& root, const Options& o) {
    emu::Launch l;
    l.argv = {VORTELIX_BINARY};
    l.env = emu::environment_without({"TERM=", "LANG=", "LC_", "EDITOR", "VORTELIX_", "ESCDELAY="});
    l.env.push_back("TERM=" + o.term);
    l.env.push_back("LC_ALL=C.UTF-8");
    l.env.push_back("TZ=UTC");
    if (o.curses)
        l.env.push_back("VORTELIX_OUTPUT=ncurses");
    l.env.insert(l.env.end(), o.env.begin(), o.env.end());
    l.cwd = root;
    l.rows = o.rows;
    l.cols = o.cols;
    l.emulation = emu::Emulation{o.cp437_wire, o.bce, o.xenl, emu::Rep::expanded};
    l.watch_input = true;  // to see how much input waits there
    return l;
}

// One run of the program on a pseudo-terminal, its bytes fed to libvterm.
class Program {
  public:
    Program(const std::string& root, const Options& o) : run_(launch(root, o)) {}

    void send(const std::string& bytes) { ASSERT_TRUE(run_.send(bytes)); }
    void resize(int rows, int cols) { run_.resize(rows, cols); }

    // Until the program has answered (written something since `mark`, when
    // given) and waits for a key; see emu::PtyProgram::settle.
    testing::AssertionResult settle(std::optional<std::size_t> mark = 0,
                                    std::chrono::milliseconds patience = std::chrono::seconds(20)) {
        if (run_.settle(mark, emu::Settling{patience}))
            return testing::AssertionSuccess();
        return testing::AssertionFailure() << "the program never settled";
    }

    std::optional<int> wait_exit(std::chrono::milliseconds patience = std::chrono::seconds(20)) {
        if (!run_.wait_exit(patience))
            return std::nullopt;
        return WIFEXITED(run_.status()) ? WEXITSTATUS(run_.status()) : -1;
    }

    Picture picture() const { return run_.screen().picture(); }
    const std::string& raw() const { return run_.raw(); }

  private:
    emu::PtyProgram run_;
};

// One step of the session: keys (or a resize) and what it is.
struct Step {
    const char* what;
    std::string keys;
    int rows = 0, cols = 0;  // a resize instead
};

std::vector<Step> session_steps() {
    return {
        {"the bar down", "\033OB"},
        {"and down", "\033OB"},
        {"the bar wraps upwards", "\033OH\033OA"},
        {"Choose network: the picker", "6\r"},
        {"its bar moves", "\033OB"},
        {"to its end", "\033OF"},
        {"the picker closes", "\033"},
        {"Ssm: the picker again", "2\r"},
        {"the SSM form", "\r"},
        {"the node field", "\t"},
        {"text field", "\t"},
        {"text typed", "Hello"},
        {"sent with F1", "\033OP"},
        {"a refused key beeps", "z"},
        {"80x24", "", 24, 80},
        {"the bar at 80x24", "\033OB"},
        {"a larger terminal", "", 30, 100},
        {"the bar there", "\033OB"},
        {"too small", "", 20, 60},
        {"80x25 again", "", 25, 80},
        {"Esc: the farewell and the end", "\033"},
    };
}

struct Recorded {
    std::vector<Picture> frames;
    std::vector<std::size_t> bytes;  // what each step sent
    std::optional<int> exit_code;
};

Recorded record(const std::string& term, bool curses, bool cp437_wire) {
    Recorded rec;
    fixture::TempDir root;
    fixture::make_bbs_tree(root.path(), three_networks());
    std::optional<video::TerminfoEntry> entry = video::load_terminfo(term.c_str());
    Program run(root.path(),
                Options{term, curses, cp437_wire, entry && entry->bce, !entry || entry->xenl});
    EXPECT_TRUE(run.settle());
    rec.frames.push_back(run.picture());
    rec.bytes.push_back(run.raw().size());
    for (const Step& step : session_steps()) {
        std::size_t before = run.raw().size();
        if (step.rows > 0) {
            run.resize(step.rows, step.cols);
        } else {
            run.send(step.keys);
        }
        EXPECT_TRUE(run.settle(before)) << step.what;
        rec.frames.push_back(run.picture());
        rec.bytes.push_back(run.raw().size() - before);
    }
    rec.exit_code = run.wait_exit();
    rec.frames.back() = run.picture();
    return rec;
}

struct PathCase {
    const char* term;
    bool cp437;  // the writer sends code page 437 there
};
void PrintTo(const PathCase& c, std::ostream* os) {
    *os << c.term;
}

class BothPaths : public testing::TestWithParam<PathCase> {};

// After every step the writer's screen is the terminal library's, cell for
// cell, cursor and screen included, and the writer sends fewer bytes.
TEST_P(BothPaths, ShowTheSameFramesOfOneSession) {
    const PathCase& c = GetParam();
    Recorded writer = record(c.term, false, c.cp437);
    Recorded curses = record(c.term, true, false);
    ASSERT_EQ(writer.frames.size(), curses.frames.size());
    std::vector<Step> steps = session_steps();
    std::size_t writer_total = 0;
    std::size_t curses_total = 0;
    for (std::size_t i = 0; i < writer.frames.size(); ++i) {
        const char* what = i == 0 ? "the first frame" : steps[i - 1].what;
        std::string diff = differences(writer.frames[i], curses.frames[i]);
        EXPECT_EQ(diff, "") << what;
        if (!diff.empty()) {
            for (int r = 0; r < writer.frames[i].rows; ++r)
                std::printf("%2d %s | %s\n", r, writer.frames[i].row_text(r).c_str(),
                            curses.frames[i].row_text(r).c_str());
        }
        writer_total += writer.bytes[i];
        curses_total += curses.bytes[i];
    }
    EXPECT_EQ(writer.exit_code, 0);
    EXPECT_EQ(curses.exit_code, 0);
    EXPECT_FALSE(writer.frames.back().alt_screen) << "left on the other screen";
    EXPECT_NE(writer.frames.back().row_text(2).find("Thank you for using Vortelix"),
              std::string::npos);
    std::printf("%s: the writer sent %zu bytes, the terminal library %zu\n", c.term, writer_total,
                curses_total);
    EXPECT_LT(writer_total, curses_total);
}

INSTANTIATE_TEST_SUITE_P(Terminals, BothPaths,
                         testing::Values(PathCase{"xterm-256color", false},
                                         PathCase{"xterm", false}, PathCase{"linux", false},
                                         PathCase{"screen", false}, PathCase{"ansi", true}),
                         [](const testing::TestParamInfo<PathCase>& info) {
                             std::string name = info.param.term;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

// Leaving costs what the farewell needs, and a program waiting for a key
// sends nothing at all.
TEST(WriterPath, LeavingIsTheFarewellAloneAndIdleIsSilent) {
    fixture::TempDir root;
    fixture::make_bbs_tree(root.path(), three_networks());
    Program run(root.path(), Options{});
    ASSERT_TRUE(run.settle());
    std::size_t before = run.raw().size();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ASSERT_TRUE(run.settle(std::nullopt));
    EXPECT_EQ(run.raw().size(), before) << "bytes while idle";

    run.send("\033");
    ASSERT_EQ(run.wait_exit(), 0);
    std::size_t leaving = run.raw().size() - before;
    EXPECT_LE(leaving, 150u) << "leaving sent " << leaving << " bytes";
    Picture p = run.picture();
    EXPECT_FALSE(p.alt_screen);
    EXPECT_NE(p.row_text(2).find("Thank you for using Vortelix"), std::string::npos);
    EXPECT_TRUE(p.cursor_visible);
}

// On a BBS terminal the grid's own bytes go out: box corners, shades and the
// sharp s in the title as single code page 437 bytes, never as UTF-8; a
// terminal type terminfo lacks falls back to a description it has.
TEST(Cp437Path, TheGridsBytesGoOutAsTheyAre) {
    for (const char* term : {"ansi", "syncterm", "ansi-bbs"}) {
        SCOPED_TRACE(term);
        fixture::TempDir root;
        fixture::make_bbs_tree(root.path(), three_networks());
        Options o;
        o.term = term;
        o.cp437_wire = true;
        o.env.push_back(ignore_failed_terminal_lookup(root));
        Program run(root.path(), o);
        ASSERT_TRUE(run.settle());
        const std::string& raw = run.raw();
        for (const char* bytes : {"\xC9", "\xBB", "\xB2", "\xB1",
                                  "v0.92\xE1"
                                  "3"})
            EXPECT_NE(raw.find(bytes), std::string::npos) << "no " << bytes;
        for (const char* utf8_bytes : {"\xE2\x95\x94", "\xE2\x96\x93", "\xC3\x9F"})
            EXPECT_EQ(raw.find(utf8_bytes), std::string::npos) << "UTF-8 went out";
        Picture p = run.picture();
        EXPECT_NE(p.row_text(0).find("v0.92\u00DF3"), std::string::npos) << p.row_text(0);
        EXPECT_EQ(p.at(6, 23).glyph, U'\u2554');
        EXPECT_EQ(p.at(2, 0).glyph, U'\u2593');
        run.send("\033");
        EXPECT_EQ(run.wait_exit(), 0);
    }
}

// Keys typed on a BBS terminal arrive as code page 437 bytes, whatever the
// locale: e acute and sharp s typed into an SSM reach its packet as 0x82
// and 0xE1, and the form shows them.
TEST(Cp437Path, TypedBytesAreReadAsCodePage437) {
    fixture::TempDir root;
    fixture::BbsLayout layout = three_networks();
    fixture::make_bbs_tree(root.path(), layout);
    Options o;
    o.term = "syncterm";
    o.cp437_wire = true;
    o.env.push_back(ignore_failed_terminal_lookup(root));
    Program run(root.path(), o);
    ASSERT_TRUE(run.settle());
    for (const char* keys : {"2\r", "\r", "\t", "\t", "caf\x82 \xE1"}) {
        std::size_t mark = run.raw().size();
        run.send(keys);
        ASSERT_TRUE(run.settle(mark));
    }
    Picture p = run.picture();
    EXPECT_NE(p.row_text(12).find("caf\u00E9 \u00DF"), std::string::npos) << p.row_text(12);
    std::size_t mark = run.raw().size();
    run.send("\033OP");
    ASSERT_TRUE(run.settle(mark));
    std::string packet_path = fixture::disk_folder(root.path(), "NET\\WWIVNET\\") + "/P-0-0.NET";
    std::ifstream in(packet_path, std::ios::binary);
    std::string packet((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GE(packet.size(), 24u) << packet_path;
    EXPECT_EQ(packet.substr(24), "caf\x82 \xE1");
    // A key of its own takes the "Sent to" notice away; then Esc ends the run.
    mark = run.raw().size();
    run.send("k");
    ASSERT_TRUE(run.settle(mark));
    run.send("\033");
    EXPECT_EQ(run.wait_exit(), 0);
}

#else

TEST(OutputPaths, NeedLibvterm) {
    GTEST_SKIP() << "libvterm-dev was not found at build time";
}

#endif  // VORTELIX_HAVE_VTERM

}  // namespace
