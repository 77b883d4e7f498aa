// The built program in a real terminal (tmux at 80x25): the main screen cell
// by cell, the main menu's bar, the network picker, the farewell screen, the
// start-up failures and a terminal that is made too small for a while.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/bbs_fixture.h"
#include "support/tty_harness.h"

namespace {

using fixture::three_networks;
using tty::Painter;
using tty::Screen;
using tty::Session;
using tty::shows;

constexpr const char* kTitle = " Vortelix  v0.92ß3       May 26 1994 ";

const std::vector<std::string> kMenuLabels = {
    "  1. Email                    ", "  2. Ssm                      ",
    "  3. Post                     ", "  4. Mail all users           ",
    "  5. Run network files        ", "  6. Choose network           ",
    "  7. Exit system              "};

std::string status_line(const fixture::NetworkEntry& network) {
    return "Current Network Status Is @" + std::to_string(network.own_node) + " on " + network.name;
}

// The main screen as the sysop sees it with the given menu item (1-7)
// highlighted, drawn in the order the program draws it.
Screen main_screen(const std::string& status, int highlighted = 1) {
    Painter p(tty::kRows, tty::kColumns, 14, 0);
    p.fill(0, 0, 0, 79, " ", 15, 1);
    p.fill(24, 24, 0, 79, " ", 15, 1);
    p.text(0, 21, kTitle, 14, 1);
    p.text(24, 18, status, 14, 1);
    p.fill(1, 23, 0, 79, "▓", 3, 0);
    p.fill(1, 1, 0, 79, " ", 0, 7);
    p.text(1, 3, "Help", 0, 7);
    // The menu: its shadow (medium shade, black on black), frame and labels.
    p.fill(7, 15, 22, 55, "▒", 0, 0);
    p.box(6, 14, 23, 56, true, true, 15, 1);
    for (int i = 0; i < 7; ++i) {
        p.text(7 + i, 25, kMenuLabels[i], 11, 1);
    }
    p.text(7 + highlighted - 1, 25, kMenuLabels[highlighted - 1], 11, 7);
    return p.screen();
}

// The main screen with the network picker open over it, the given network
// (0-based) highlighted.
Screen picker_screen(const Screen& under, const std::vector<fixture::NetworkEntry>& networks,
                     int highlighted) {
    Painter p(under);
    int n = static_cast<int>(networks.size());
    p.fill(5, n + 5, 35, 53, "▓", 0, 0);
    p.fill(n + 6, n + 6, 35, 53, "π", 0, 0);
    p.box(4, n + 5, 36, 54, false, true, 14, 1);
    for (int i = 0; i < n; ++i) {
        std::string name = networks[i].name;
        name.resize(16, ' ');
        p.text(5 + i, 37, name, 11, i == highlighted ? 7 : 1);
    }
    return p.screen();
}

std::unique_ptr<Session> start_in(const std::string& root) {
    return std::make_unique<Session>(
        tty::SessionOptions{.program = VORTELIX_BINARY, .cwd = root, .unset = {"EDITOR"}});
}

// The program started in a tree of three networks, its main screen up.
struct AtMainScreen {
    fixture::TempDir root;
    fixture::BbsLayout layout = three_networks();
    std::string status = status_line(layout.networks[0]);  // the first network is current
    std::unique_ptr<Session> session;
};

::testing::AssertionResult start_at_main_screen(AtMainScreen& run) {
    fixture::make_bbs_tree(run.root.path(), run.layout);
    run.session = start_in(run.root.path());
    return shows(*run.session, main_screen(run.status));
}

// ---------------------------------------------------------------------------

TEST(TtyMainScreen, EveryCellWithItsColours) {
    fixture::TempDir root;
    fixture::BbsLayout layout = three_networks();
    fixture::make_bbs_tree(root.path(), layout);
    auto session = start_in(root.path());

    Screen expected = main_screen(status_line(layout.networks[0]));
    ASSERT_TRUE(shows(*session, expected));
    Screen s = session->capture();
    // The landmarks, spelled out once more so a failure reads plainly.
    EXPECT_EQ(s.text(0, 21, 37), kTitle);
    EXPECT_EQ(tty::pc_foreground(s.at(0, 21 + 1)), 14);
    EXPECT_EQ(tty::pc_background(s.at(0, 21)), 1);
    EXPECT_EQ(s.text(1, 3, 4), "Help");
    EXPECT_EQ(tty::pc_background(s.at(1, 3)), 7);
    EXPECT_EQ(s.at(2, 0).glyph, "▓");
    EXPECT_EQ(tty::pc_foreground(s.at(2, 0)), 3);
    EXPECT_EQ(s.at(6, 23).glyph, "╔");
    EXPECT_EQ(s.text(24, 18, 39), "Current Network Status Is @1 on WWIVnet");
    EXPECT_FALSE(s.cursor_visible);
}

TEST(TtyMainScreen, TheBarFollowsArrowsHomeEndAndHotkeys) {
    AtMainScreen run;
    ASSERT_TRUE(start_at_main_screen(run));
    Session& session = *run.session;

    struct Step {
        std::vector<std::string> keys;
        int highlighted;
    };
    const Step steps[] = {
        {{"Down"}, 2},
        {{"Down", "Down"}, 4},
        {{"Up"}, 3},
        {{"Home"}, 1},
        {{"Up"}, 7},
        {{"Down"}, 1},
        {{"End"}, 7},
        {{"r"}, 5},
        {{"E"}, 1},
        {{"M"}, 4},
        {{"x"}, 7},
        {{"c"}, 6},
        {{"Right", "Left", "Left"}, 5},
    };
    for (const Step& step : steps) {
        session.keys(step.keys);
        ASSERT_TRUE(shows(session, main_screen(run.status, step.highlighted)))
            << "after " << step.keys.front() << ", item " << step.highlighted;
    }
}

TEST(TtyPicker, EnterMakesTheHighlightedNetworkCurrentEscKeepsTheOldOne) {
    AtMainScreen run;
    ASSERT_TRUE(start_at_main_screen(run));
    Session& session = *run.session;

    // Choose network: the picker opens over the menu that still shows item 6.
    session.keys({"6", "Enter"});
    Screen under = main_screen(run.status, 6);
    ASSERT_TRUE(shows(session, picker_screen(under, run.layout.networks, 0)));
    session.keys({"Up"});  // from the first to the last
    ASSERT_TRUE(shows(session, picker_screen(under, run.layout.networks, 2)));
    session.keys({"Down"});
    ASSERT_TRUE(shows(session, picker_screen(under, run.layout.networks, 0)));
    session.keys({"Down"});
    ASSERT_TRUE(shows(session, picker_screen(under, run.layout.networks, 1)));
    session.keys({"Enter"});
    // The window is gone, the status line names the second network and the
    // menu starts again on item 1.
    ASSERT_TRUE(shows(session, main_screen(status_line(run.layout.networks[1]))));

    // The highlight starts on the current network; Esc after moving it leaves
    // the second network current.
    session.keys({"6", "Enter"});
    under = main_screen(status_line(run.layout.networks[1]), 6);
    ASSERT_TRUE(shows(session, picker_screen(under, run.layout.networks, 1)));
    session.keys({"End"});
    ASSERT_TRUE(shows(session, picker_screen(under, run.layout.networks, 2)));
    session.keys({"Escape"});
    ASSERT_TRUE(shows(session, main_screen(status_line(run.layout.networks[1]))));
}

// ---------------------------------------------------------------------------

// The runs of cells shown in reverse video, as "row:first-last".
std::vector<std::string> reversed_runs(const Screen& s) {
    std::vector<std::string> runs;
    for (int r = 0; r < s.rows; ++r) {
        for (int c = 0; c < s.columns; ++c) {
            if (!s.at(r, c).reverse)
                continue;
            int first = c;
            while (c + 1 < s.columns && s.at(r, c + 1).reverse)
                ++c;
            runs.push_back(std::to_string(r) + ":" + std::to_string(first) + "-" +
                           std::to_string(c));
        }
    }
    return runs;
}

// On a terminal without colours the light bar and the field being edited
// are in reverse video and nothing else is but the Help bar, the other
// light-grey bar; before, every cell on a coloured background was.
TEST(TtyMonochrome, TheLightBarAndTheFieldBeingEditedStandOutInReverse) {
    fixture::TempDir root;
    fixture::BbsLayout layout = three_networks();
    fixture::make_bbs_tree(root.path(), layout);
    Session session(tty::SessionOptions{.program = VORTELIX_BINARY,
                                        .cwd = root.path(),
                                        .env = {"TERM=vt100"},
                                        .unset = {"EDITOR"}});

    struct Step {
        const char* what;
        std::vector<std::string> keys;
        std::vector<std::string> reversed;
    };
    const std::string help = "1:0-79";
    const Step steps[] = {
        {"main menu", {}, {help, "7:25-54"}},
        {"the bar on Ssm", {"Down"}, {help, "8:25-54"}},
        {"the picker over it", {"Enter"}, {help, "5:37-52", "8:25-34"}},
        {"its bar on the second network", {"Down"}, {help, "6:37-52", "8:25-34"}},
        {"the SSM form in User", {"Enter"}, {help, "8:25-54", "10:8-12"}},
        {"in Node", {"Tab"}, {help, "8:25-54", "11:8-12"}},
        {"in the text", {"Tab"}, {help, "8:25-54", "12:8-77"}},
        {"closed with Esc", {"Escape"}, {help, "7:25-54"}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        session.keys(step.keys);
        Session::Wait shown =
            session.wait_for([&](const Screen& s) { return reversed_runs(s) == step.reversed; });
        EXPECT_TRUE(shown) << ::testing::PrintToString(reversed_runs(shown.screen)) << "\n"
                           << shown.screen.dump();
    }
    Screen s = session.capture();
    EXPECT_EQ(s.text(7, 25, 10), "  1. Email");
    EXPECT_EQ(s.text(24, 18, 40), "Current Network Status Is @42 on TestNet");
}

// ---------------------------------------------------------------------------

Screen farewell_screen() {
    Painter p(tty::kRows, tty::kColumns, 15, 0);
    p.fill(2, 2, 0, 79, " ", 7, 1);
    p.text(2, 21, "Thank you for using Vortelix", 15, 1);
    return p.screen();
}

TEST(TtyFarewell, LeavingShowsTheFarewellScreenAfterTheEndAndExitsWithZero) {
    const std::vector<std::vector<std::string>> ways_out = {
        {"Escape"}, {"7", "Enter"}, {"Q", "Enter"}, {"x", "Enter"}};
    for (const std::vector<std::string>& keys : ways_out) {
        SCOPED_TRACE("leaving with " + keys.front());
        AtMainScreen run;
        ASSERT_TRUE(start_at_main_screen(run));
        Session& session = *run.session;
        session.keys(keys);
        EXPECT_EQ(session.wait_for_exit(), 0);
        // Read only after the end: the screen is what the program left.
        ASSERT_TRUE(shows(session, farewell_screen()));
        Screen s = session.capture();
        EXPECT_EQ(s.text(2, 21, 28), "Thank you for using Vortelix");
        EXPECT_EQ(tty::pc_foreground(s.at(2, 21)), 15);
        EXPECT_EQ(tty::pc_background(s.at(2, 21)), 1);
        EXPECT_TRUE(s.cursor_visible);
        EXPECT_EQ(s.cursor_row, 3);
        EXPECT_EQ(s.cursor_column, 0);
    }
}

// What the shell writes next lands under the farewell, which stays whole:
// on a terminal with a separate full-screen screen (the rewritten last
// screen) and on one without.
TEST(TtyFarewell, TheShellPromptComesOnTheLineUnderIt) {
    for (const char* term : {"xterm-256color", "vt100"}) {
        SCOPED_TRACE(term);
        fixture::TempDir root;
        fixture::TempDir bin;
        fixture::make_bbs_tree(root.path(), three_networks());
        // Stands in for the shell: runs the program, then prints its prompt.
        const std::string shell = bin / "shell.sh";
        tty::write_script(shell, std::string("#!/bin/sh\n'") + VORTELIX_BINARY +
                                     "'\ncode=$?\nprintf 'sysop@bbs:~$ '\nexit $code\n");
        Session session(tty::SessionOptions{.program = shell,
                                            .cwd = root.path(),
                                            .env = {std::string("TERM=") + term},
                                            .unset = {"EDITOR"}});
        ASSERT_TRUE(session.wait_for_text(7, 25, "  1. Email"));
        session.keys({"Escape"});
        EXPECT_EQ(session.wait_for_exit(), 0);
        Session::Wait prompt = session.wait_for_text(3, 0, "sysop@bbs:~$ ");
        ASSERT_TRUE(prompt) << prompt.screen.dump();
        EXPECT_EQ(prompt.screen.row_text(2),
                  std::string(21, ' ') + "Thank you for using Vortelix" + std::string(31, ' '));
        EXPECT_EQ(prompt.screen.cursor_row, 3);
        EXPECT_EQ(prompt.screen.cursor_column, 13);
    }
}

// ---------------------------------------------------------------------------

struct StartFailure {
    const char* what;
    const char* remove;  // relative to the tree's root, or nullptr
    const char* term;    // TERM for the program, or nullptr to keep the terminal's
    const char* message;
    int light_red;  // 1 when the message is in light red
    int exit_code;
    bool folder_instead = false;  // a folder takes the removed file's name
};

TEST(TtyStartup, EachFailureEndsWithItsMessageAndCodeAndNothingDrawn) {
    const StartFailure failures[] = {
        {"no CONFIG.DAT", "CONFIG.DAT", nullptr, "CONFIG.DAT not found; run in main BBS dir.", 1,
         2},
        {"no NETWORKS.DAT", "DATA/NETWORKS.DAT", nullptr,
         "NETWORKS.DAT not found; run in main BBS dir.", 0, 2},
        {"no VORTX.CFG", "VORTX.CFG", nullptr, "VORTX.CFG not found; run VXCFG.EXE.", 1, 3},
        // There, so vxcfg would leave it alone: the system's reason instead.
        {"a VORTX.CFG that cannot be opened", "VORTX.CFG", nullptr,
         "VORTX.CFG: cannot be opened for reading and writing: Is a directory.", 1, 3, true},
        // Every file is there, but no terminal description to draw with.
        {"unknown TERM", nullptr, "vx-unknown-term",
         "vortelix: unknown terminal type \"vx-unknown-term\"; a terminal is needed.", 0, 6},
        {"a TERM that would retitle the terminal", nullptr, "vx\x1b]2;owned\x07",
         "vortelix: unknown terminal type \"vx^[]2;owned^G\"; a terminal is needed.", 0, 6},
        // Known to terminfo, but without cursor addressing no screen can be drawn.
        {"TERM=dumb", nullptr, "dumb",
         "vortelix: unknown terminal type \"dumb\"; a terminal is needed.", 0, 6},
    };
    for (const StartFailure& failure : failures) {
        SCOPED_TRACE(failure.what);
        fixture::TempDir root;
        fixture::make_bbs_tree(root.path(), three_networks());
        if (failure.remove != nullptr) {
            std::filesystem::remove(root / failure.remove);
            if (failure.folder_instead)
                std::filesystem::create_directory(root / failure.remove);
        }
        tty::SessionOptions options{
            .program = VORTELIX_BINARY, .cwd = root.path(), .unset = {"EDITOR"}};
        fixture::TempDir scratch;
        if (failure.term != nullptr) {
            options.env.push_back(std::string("TERM=") + failure.term);
            // ncurses keeps the block a failed newterm allocated; under the
            // leak checker that alone would turn exit code 6 into 1.
            fixture::write_text(scratch / "lsan.supp", "leak:new_prescr\n");
            options.env.push_back("LSAN_OPTIONS=print_suppressions=0:suppressions=" +
                                  scratch / "lsan.supp");
        }
        auto session = std::make_unique<Session>(options);
        EXPECT_EQ(session->wait_for_exit(), failure.exit_code);
        std::string message = failure.message;
        Session::Wait wait = session->wait_for_text(0, 0, message);
        ASSERT_TRUE(wait) << wait.screen.dump();
        const Screen& s = wait.screen;
        if (failure.light_red) {
            std::string not_light_red;
            for (int c = 0; c < static_cast<int>(message.size()); ++c) {
                if (tty::pc_foreground(s.at(0, c)) != 12) {
                    not_light_red += " " + std::to_string(c);
                }
            }
            EXPECT_EQ(not_light_red, "") << "columns not in light red\n" << s.dump();
        }
        // One line and nothing else: no screen was drawn.
        EXPECT_EQ(s.text(0, int(message.size()), 80 - int(message.size())),
                  std::string(80 - message.size(), ' '));
        for (int r = 1; r < s.rows; ++r) {
            EXPECT_EQ(s.row_text(r), std::string(80, ' ')) << "row " << r;
            EXPECT_EQ(tty::pc_background(s.at(r, 0)), tty::pc_background(s.at(0, 79)))
                << "row " << r;
        }
    }
}

// ---------------------------------------------------------------------------

TEST(TtyResize, TooSmallShowsANoticeAndBackTo80x25ShowsTheGridUnchanged) {
    AtMainScreen run;
    ASSERT_TRUE(start_at_main_screen(run));
    Session& session = *run.session;
    // A state of its own, so an unchanged grid is not just a fresh start.
    session.keys({"Down", "Down"});
    Screen before = main_screen(run.status, 3);
    ASSERT_TRUE(shows(session, before));

    const std::pair<int, int> too_small[] = {{79, 25}, {80, 23}, {60, 20}};
    for (auto [columns, rows] : too_small) {
        SCOPED_TRACE(std::to_string(columns) + "x" + std::to_string(rows));
        session.resize(columns, rows);
        Session::Wait notice = session.wait_for([&](const Screen& s) {
            bool sized = s.columns == columns && s.rows == rows;
            bool title_gone = s.text(0, 21, 9) != " Vortelix";
            // The notice says what size is needed, and how to get out.
            return sized && title_gone && s.contains("80x24") && s.contains("Esc quits.");
        });
        ASSERT_TRUE(notice) << notice.screen.dump();
        session.resize(80, 25);
        ASSERT_TRUE(shows(session, before));
    }
    session.keys({"Down"});
    ASSERT_TRUE(shows(session, main_screen(run.status, 4)));
}

// ---------------------------------------------------------------------------
// Job control from an interactive shell: stopped, then `fg`. SIGTSTP (what
// Ctrl-Z sends while a child has the terminal in its normal modes) hands the
// terminal to the shell first; SIGSTOP cannot be caught, and the shell's lines
// land on the program's screen. Either way the screen comes back whole on
// SIGCONT, without a key, and keys work as before.

TEST(TtyJobControl, AfterAStopAndFgTheWholeScreenComesBackWithoutAKey) {
    for (int sig : {SIGTSTP, SIGSTOP}) {
        SCOPED_TRACE(sig == SIGTSTP ? "SIGTSTP" : "SIGSTOP");
        AtMainScreen run;
        fixture::make_bbs_tree(run.root.path(), run.layout);
        fixture::TempDir scratch;
        const std::string pid_file = scratch / "pid";
        Session session(tty::SessionOptions{.program = "/bin/bash",
                                            .args = {"--norc", "--noprofile", "-i"},
                                            .cwd = run.root.path(),
                                            .env = {"PS1=$ "},
                                            .unset = {"EDITOR"}});
        ASSERT_TRUE(session.wait_for_text(0, 0, "$ "));
        // The job is the program itself, its pid written down first.
        session.type("sh -c 'echo $$ >" + pid_file + "; exec " + VORTELIX_BINARY + "'\r");
        ASSERT_TRUE(shows(session, main_screen(run.status)));
        session.keys({"Down"});
        const Screen before = main_screen(run.status, 2);
        ASSERT_TRUE(shows(session, before));
        const std::optional<std::string> pid = tty::read_file(pid_file);
        ASSERT_TRUE(pid);
        ASSERT_TRUE(tty::wait_until_asleep(static_cast<pid_t>(std::stol(*pid))));

        ASSERT_EQ(::kill(static_cast<pid_t>(std::stol(*pid)), sig), 0);
        Session::Wait stopped =
            session.wait_for([](const Screen& s) { return s.contains("Stopped"); });
        ASSERT_TRUE(stopped) << stopped.screen.dump();
        session.type("fg\r");

        EXPECT_TRUE(shows(session, before));
        session.keys({"Down"});
        EXPECT_TRUE(shows(session, main_screen(run.status, 3)));
    }
}

// ---------------------------------------------------------------------------
// Waiting on the main menu the program sleeps until a key or a signal comes:
// it does not wake by itself (its context switches stand still for longer
// than two periods of any poll a sysop would notice), and a resize, a key and
// SIGTERM or SIGHUP reach it asleep and are handled as ever: the terminal
// handed back and the program ended by the signal. (A stop and `fg` while
// asleep: the job control test above.)

TEST(TtyIdle, AsleepUntilAKeyOrASignalAndEachHandledAsEver) {
    for (int fatal : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(fatal));
        AtMainScreen run;
        fixture::make_bbs_tree(run.root.path(), run.layout);
        const std::string pid_file = run.root / "pid";
        Session session(tty::SessionOptions{
            .program = "/bin/sh",
            .args = {"-c", "echo $$ >" + pid_file + "; exec " + VORTELIX_BINARY},
            .cwd = run.root.path(),
            .unset = {"EDITOR"}});
        ASSERT_TRUE(shows(session, main_screen(run.status)));
        const std::optional<std::string> pid_text = tty::read_file(pid_file);
        ASSERT_TRUE(pid_text);
        const auto pid = static_cast<pid_t>(std::stol(*pid_text));

        ASSERT_TRUE(tty::wait_until_asleep(pid));
        const long switches = tty::context_switches(pid);
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        EXPECT_EQ(tty::context_switches(pid), switches) << "woke while nothing came";
        EXPECT_TRUE(tty::asleep_waiting(pid));

        session.resize(60, 20);
        Session::Wait notice = session.wait_for(
            [](const Screen& s) { return s.columns == 60 && s.contains("Esc quits."); });
        ASSERT_TRUE(notice) << notice.screen.dump();
        ASSERT_TRUE(tty::wait_until_asleep(pid));
        session.resize(80, 25);
        ASSERT_TRUE(shows(session, main_screen(run.status)));
        ASSERT_TRUE(tty::wait_until_asleep(pid));
        session.keys({"Down"});
        ASSERT_TRUE(shows(session, main_screen(run.status, 2)));

        ASSERT_TRUE(tty::wait_until_asleep(pid));
        ASSERT_EQ(::kill(pid, fatal), 0);
        EXPECT_EQ(session.wait_for_exit(), 128 + fatal);
        Session::Wait back = session.wait_for(
            [](const Screen& s) { return !s.contains("Vortelix") && s.cursor_visible; });
        EXPECT_TRUE(back) << back.screen.dump();
    }
}

// ---------------------------------------------------------------------------
// 80x24, the default size of many terminals: the screen without its "Help"
// bar (row 1), every row below it one line up, cursor included.

Screen without_help_bar(const Screen& full) {
    Screen s = full;
    s.rows = tty::kRows - 1;
    s.cells.erase(s.cells.begin() + tty::kColumns, s.cells.begin() + 2 * tty::kColumns);
    if (s.cursor_row >= 1) {
        s.cursor_row -= 1;
    }
    return s;
}

TEST(TtyCompact, At80x24EveryScreenIsThe80x25OneWithoutTheHelpBar) {
    fixture::TempDir root;
    fixture::BbsLayout layout = three_networks();
    fixture::make_bbs_tree(root.path(), layout);
    auto full = start_in(root.path());
    auto compact = std::make_unique<Session>(tty::SessionOptions{
        .program = VORTELIX_BINARY, .cwd = root.path(), .unset = {"EDITOR"}, .rows = 24});
    std::string status = status_line(layout.networks[0]);
    ASSERT_TRUE(shows(*full, main_screen(status)));
    ASSERT_TRUE(shows(*compact, without_help_bar(main_screen(status))));

    struct Step {
        const char* what;
        std::vector<std::string> keys;
    };
    const Step steps[] = {
        {"the bar moved", {"Down", "Down"}},
        {"the picker pops up", {"Home", "6", "Enter"}},
        {"its bar moved", {"Down"}},
        {"the picker closes", {"Escape"}},
        {"the SSM form opens, the cursor in it", {"2", "Enter", "Enter"}},
        {"text typed into it", {"H", "i"}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        full->keys(step.keys);
        compact->keys(step.keys);
        Session::Wait settled = full->wait_until_still();
        ASSERT_TRUE(settled);
        Screen want = without_help_bar(settled.screen);
        Session::Wait got = compact->wait_for([&](const Screen& s) {
            return tty::same_cells(s, want) && s.cursor_row == want.cursor_row &&
                   s.cursor_column == want.cursor_column && s.cursor_visible == want.cursor_visible;
        });
        ASSERT_TRUE(got) << tty::differences(got.screen, want) << "cursor at row "
                         << got.screen.cursor_row << " column " << got.screen.cursor_column
                         << ", expected row " << want.cursor_row << " column " << want.cursor_column
                         << "\n"
                         << got.screen.dump();
    }
    EXPECT_TRUE(compact->capture().cursor_visible) << "the form shows its cursor";
}

// From 80x25 to 80x24 and back the layout follows the size.
TEST(TtyCompact, ResizingTo80x24AndBackRedraws) {
    AtMainScreen run;
    ASSERT_TRUE(start_at_main_screen(run));
    Session& session = *run.session;
    session.resize(80, 24);
    ASSERT_TRUE(shows(session, without_help_bar(main_screen(run.status))));
    session.keys({"Down"});
    ASSERT_TRUE(shows(session, without_help_bar(main_screen(run.status, 2))));
    session.resize(80, 25);
    ASSERT_TRUE(shows(session, main_screen(run.status, 2)));
}

// Below 80x24 the notice says Esc quits, and it does: the farewell and exit
// code 0, as Esc on the main menu, its rows cut to the small terminal.
TEST(TtyResize, EscOnTheNoticeEndsTheRunWithTheFarewell) {
    AtMainScreen run;
    ASSERT_TRUE(start_at_main_screen(run));
    Session& session = *run.session;
    session.keys({"Down"});
    session.resize(60, 20);
    Session::Wait notice = session.wait_for([](const Screen& s) {
        return s.columns == 60 && s.contains("80x24") && s.contains("Esc quits.");
    });
    ASSERT_TRUE(notice) << notice.screen.dump();
    session.keys({"Escape"});
    EXPECT_EQ(session.wait_for_exit(), 0);
    Session::Wait farewell = session.wait_for_text(2, 21, "Thank you for using Vortelix");
    ASSERT_TRUE(farewell) << farewell.screen.dump();
    EXPECT_EQ(tty::pc_background(farewell.screen.at(2, 0)), 1);
    EXPECT_FALSE(farewell.screen.contains("Please enlarge"));
}

}  // namespace
