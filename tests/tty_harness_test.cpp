// The terminal harness itself, on a shell script whose output is known: every
// other terminal test trusts what it reads back.
#include "support/tty_harness.h"

#include <gtest/gtest.h>

#include "support/bbs_fixture.h"

namespace {

// One cell of the painted screen, with zero-based position. A colour of -1 is what a cell with no
// colour set reads as.
struct Expected {
    int row;
    int column;
    const char* glyph;
    int fg;  // PC colours
    int bg;
};

TEST(TtyHarness, ReadsBackGlyphsColoursCursorAndExitCode) {
    fixture::TempDir dir;
    // PC numbering swaps red and blue against ANSI: 33;44 must read as 6 on 1, and bold adds 8 to
    // give 14. F is drawn in reverse video, so 34;47 reads as 7 on 1.
    tty::write_script(dir / "paint",
                      "#!/bin/sh\n"
                      "printf '\\033[33;44mA\\033[1mB\\033[0;93;100mC'\n"
                      "printf '\\033[38;5;12;48;5;4mD\\033[38;2;255;255;85;48;2;0;0;170mE'\n"
                      "printf '\\033[0;7;34;47mF\\033[0;38;5;226mG\\033[0m'\n"
                      "printf '\\342\\226\\223\\342\\225\\224\\033(0lqk\\033(B\\033[41m \\033[0m'\n"
                      "printf '\\033[5;10Hxy\\033[?25l\\033[3;7H'\n"
                      "exit 7\n");
    tty::Session session({.program = dir / "paint", .cwd = dir.path()});
    ASSERT_EQ(session.wait_for_exit(), 7);
    // The screen must stay readable after the program has exited. The escape's 5;10 counts from
    // one, hence row 4, column 9 here.
    tty::Session::Wait wait = session.wait_for_text(4, 9, "xy");
    ASSERT_TRUE(wait) << wait.screen.dump();
    const tty::Screen& s = wait.screen;

    const Expected cells[] = {
        {0, 0, "A", 6, 1},   {0, 1, "B", 14, 1},  {0, 2, "C", 14, 8},   {0, 3, "D", 9, 1},
        {0, 4, "E", 14, 1},  {0, 5, "F", 7, 1},   {0, 6, "G", 14, -1},  {0, 7, "▓", -1, -1},
        {0, 8, "╔", -1, -1}, {0, 9, "┌", -1, -1}, {0, 10, "─", -1, -1}, {0, 11, "┐", -1, -1},
        {0, 12, " ", -1, 4}, {4, 9, "x", -1, -1}, {4, 10, "y", -1, -1}, {4, 11, " ", -1, -1},
    };
    for (const Expected& e : cells) {
        const tty::Cell& cell = s.at(e.row, e.column);
        EXPECT_EQ(cell.glyph, e.glyph) << "row " << e.row << " column " << e.column;
        EXPECT_EQ(tty::pc_foreground(cell), e.fg) << "row " << e.row << " column " << e.column;
        EXPECT_EQ(tty::pc_background(cell), e.bg) << "row " << e.row << " column " << e.column;
    }
    EXPECT_EQ(s.rows, 25);
    EXPECT_EQ(s.columns, 80);
    EXPECT_EQ(s.cursor_row, 2);
    EXPECT_EQ(s.cursor_column, 6);
    EXPECT_FALSE(s.cursor_visible);
    EXPECT_EQ(s.find("xy"), std::make_pair(4, 9));
    // Columns are counted in cells, not bytes: ▓ and ╔ before the match take three bytes each, so
    // a byte offset would be 13.
    EXPECT_EQ(s.find("┌─┐"), std::make_pair(0, 9));
}

TEST(TtyHarness, SendsNamedKeysAndBytesAndFollowsResizes) {
    fixture::TempDir dir;
    // Shows in hex what arrives, so the bytes of each key can be checked.
    tty::write_script(dir / "echo-keys",
                      "#!/bin/sh\n"
                      "stty raw -echo\n"
                      "printf 'ready'\n"
                      "bytes=$(dd bs=1 count=8 2>/dev/null | od -An -tx1 | tr -d ' \\n')\n"
                      "stty sane\n"
                      "printf '\\r\\nkeys %s\\r\\n' \"$bytes\"\n"
                      "printf 'size %s\\r\\n' \"$(stty size)\"\n"
                      "sleep 30\n");
    tty::Session session({.program = dir / "echo-keys", .cwd = dir.path()});
    // The script prints this only after stty, so no key arrives while the terminal still echoes or
    // translates input.
    ASSERT_TRUE(session.wait_for_text(0, 0, "ready"));
    session.resize(70, 20);
    session.keys({"Escape", "Down", "a"});
    session.type(";\x01");
    // Seven of the eight bytes dd waits for are sent by now (1 + 3 + 1 + 2). Holding Enter back
    // until the resize shows makes stty report the new size.
    ASSERT_TRUE(session.wait_for([](const tty::Screen& s) { return s.columns == 70; }));
    session.keys({"Enter"});
    // Esc, Down as the terminal sends it (normal cursor-key mode), a, ;, ^A, CR.
    tty::Session::Wait wait = session.wait_for_text(1, 0, "keys 1b1b5b42613b010d");
    ASSERT_TRUE(wait) << wait.screen.dump();
    EXPECT_EQ(wait.screen.rows, 20);
    // stty prints rows before columns, the reverse of the order resize takes.
    EXPECT_TRUE(session.wait_for_text(2, 0, "size 20 70"));
    // The script's closing sleep keeps it running, so there is no exit code yet.
    EXPECT_EQ(session.exit_code(), std::nullopt);
}

}  // namespace
