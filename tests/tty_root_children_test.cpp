// Root's children in a real terminal (tmux): started by root in a tree the
// second account (nobody) owns, the tools hand a child a terminal of its
// own, never root's. What a planted network program types into its terminal
// stays there, and root's shell never runs it; the editor has its own
// terminal, follows the window's size, and stops and goes on with Ctrl-Z and
// fg as it would on root's. Only root can run these.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/bbs_fixture.h"
#include "support/second_account.h"
#include "support/tty_harness.h"

namespace {

namespace fs = std::filesystem;
using tty::Session;
using namespace second_account;

fixture::BbsLayout one_network() {
    return fixture::wwiv5_layout({{"TestNet", "net/testnet/", 1, 0}});
}

// An interactive shell with job control, as root's own login has.
tty::SessionOptions root_shell(const std::string& cwd, int columns) {
    return tty::SessionOptions{.program = "/bin/bash",
                               .args = {"--norc", "--noprofile", "-i"},
                               .cwd = cwd,
                               .env = {"PS1=root# ", "TERM=xterm", "LC_ALL=C.UTF-8", "TZ=UTC"},
                               .unset = {"VORTELIX_AS_ROOT", "VISUAL", "EDITOR", "WWIV_DIR"},
                               .columns = columns};
}

// The shell has read and run everything typed so far when this comes back.
::testing::AssertionResult shell_caught_up(Session& s, const std::string& tag) {
    s.type("echo " + tag + "-$((6*7))\n");
    const Session::Wait wait =
        s.wait_for([&](const tty::Screen& screen) { return screen.contains(tag + "-42"); });
    return wait ? ::testing::AssertionSuccess()
                : ::testing::AssertionFailure() << wait.screen.dump();
}

// Audit point 1: a network1 that nobody planted pushes a command into its
// terminal's input (TIOCSTI). On root's terminal root's shell would run it
// once vxnet run ends; on its own it goes nowhere.
TEST(TtyRootsChildren, WhatAPlantedProgramTypesNeverReachesRootsShell) {
    VX_NEEDS_ROOT();
    fixture::TempDir top;
    const std::string root = top / "bbs";
    fs::create_directory(root);
    fixture::make_bbs_tree(root, one_network());
    fixture::write_text(root + "/net/testnet/P-0-0.NET", "waiting");
    const std::string marker = top / "typed-by-nobody";
    const std::string probe = second_account::reachable(CHILD_PROBE);
    tty::write_script(root + "/network1", "#!/bin/sh\n" + probe + " report \"$PWD/report\"\n" +
                                              probe + " inject 'touch " + marker + "\n'\n");
    give_to_nobody(root);
    Session s(root_shell(root, 120));
    s.type("tty >" + top / "shells-tty" + "; " + VXNET_BINARY + " run\n");
    const Session::Wait ran = s.wait_for([](const tty::Screen& screen) {
        return screen.contains("network1 ended with exit status 0");
    });
    ASSERT_TRUE(ran) << ran.screen.dump();
    ASSERT_TRUE(shell_caught_up(s, "caught-up"));
    EXPECT_FALSE(fs::exists(marker)) << "root's shell ran what nobody typed";
    // It had a terminal, not root's, and a session of its own.
    const std::string report = fixture::read_text(root + "/report");
    const std::string shells = fixture::read_text(top / "shells-tty");
    EXPECT_NE(report.find("controlling=/dev/pts/"), std::string::npos) << report;
    EXPECT_EQ(report.find("controlling=" + shells.substr(0, shells.size() - 1) + "\n"),
              std::string::npos)
        << report << shells;
}

bool main_screen(const tty::Screen& s) {
    return s.text(7, 25, 10) == "  1. Email";
}

// The editor of the full-screen program, handed nobody's tree by root: on a
// terminal of its own, its size follows the window, Ctrl-Z stops it and the
// program with it back to root's shell, fg brings both back, and what it
// saves is sent.
TEST(TtyRootsChildren, TheEditorHasItsOwnTerminalFollowsItsSizeAndStopsAndGoesOn) {
    VX_NEEDS_ROOT();
    fixture::TempDir top;
    const std::string root = top / "bbs";
    fs::create_directory(root);
    fixture::make_bbs_tree(root, one_network());
    give_to_nobody(root);
    // Root's own TMPDIR, as libpam-tmpdir gives it: no place for the editor
    // of the account root switched to, which gets its folder in /tmp.
    const std::string roots_temp = top / "roots-tmp";
    fs::create_directory(roots_temp);
    fs::permissions(roots_temp, fs::perms::owner_all);
    Session s(root_shell(root, tty::kColumns));
    s.type("tty >" + top / "shells-tty" + "; TMPDIR=" + roots_temp + " EDITOR='" +
           second_account::reachable(CHILD_PROBE) + " editor' " + VORTELIX_BINARY + "\n");
    ASSERT_TRUE(s.wait_for(main_screen)) << s.capture().dump();
    s.keys({"1", "Enter"});
    ASSERT_TRUE(s.wait_for([](const tty::Screen& screen) { return screen.contains("TestNet"); }));
    s.keys({"Enter"});
    ASSERT_TRUE(s.wait_for_text(15, 33, "[ F1 to Save ]")) << s.capture().dump();
    s.type("1");
    s.keys({"Tab"});
    s.type("1");
    s.keys({"Tab"});
    s.type("Edited on its own terminal");
    s.keys({"F1"});
    const Session::Wait told = s.wait_for([&](const tty::Screen& screen) {
        return screen.contains(" TMPDIR ") &&
               screen.contains("denied: the editor's folder is made in /tmp.");
    });
    ASSERT_TRUE(told) << told.screen.dump();
    s.keys({"Enter"});
    const Session::Wait editing = s.wait_for([](const tty::Screen& screen) {
        return screen.contains("EDITOR ON /dev/pts/") && screen.contains("SIZE 80x25");
    });
    ASSERT_TRUE(editing) << editing.screen.dump();
    const std::string shells = fixture::read_text(top / "shells-tty");
    EXPECT_FALSE(editing.screen.contains("EDITOR ON " + shells.substr(0, shells.size() - 1) + " "))
        << editing.screen.dump();

    s.resize(100, 30);
    const Session::Wait resized =
        s.wait_for([](const tty::Screen& screen) { return screen.contains("SIZE 100x30"); });
    EXPECT_TRUE(resized) << resized.screen.dump();

    s.keys({"C-z"});
    const Session::Wait stopped =
        s.wait_for([](const tty::Screen& screen) { return screen.contains("Stopped"); });
    ASSERT_TRUE(stopped) << stopped.screen.dump();
    ASSERT_TRUE(shell_caught_up(s, "in-root-shell"));
    s.type("fg\n");
    const Session::Wait continued =
        s.wait_for([](const tty::Screen& screen) { return screen.contains("CONTINUED"); });
    ASSERT_TRUE(continued) << continued.screen.dump();

    s.type("save Saved after fg\n");
    const Session::Wait sent = s.wait_for([](const tty::Screen& screen) {
        return screen.contains("Sent to #1 @1 on TestNet: P-0-0.NET");
    });
    ASSERT_TRUE(sent) << sent.screen.dump();
    const std::string packet = fixture::read_text(root + "/net/testnet/P-0-0.NET");
    EXPECT_NE(packet.find("Saved after fg"), std::string::npos);
    s.keys({"Enter"});
    s.keys({"7", "Enter"});
    // Brought back by fg, it is the job whose status the shell has.
    ASSERT_TRUE(s.wait_for([](const tty::Screen& screen) {
        return screen.contains("Thank you for using Vortelix");
    })) << s.capture().dump();
    s.type("echo ended-$?\n");
    const Session::Wait ended =
        s.wait_for([](const tty::Screen& screen) { return screen.contains("ended-0"); });
    EXPECT_TRUE(ended) << ended.screen.dump();
}

}  // namespace
