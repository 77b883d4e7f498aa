// vxnet in a real terminal (tmux): the e-mail's text from the sysop's editor
// when standard input is a terminal, and colour only there.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/bbs_fixture.h"
#include "support/tty_harness.h"
#include "wwiv/packets/packet.h"

namespace {

namespace fs = std::filesystem;
using fixture::lines_of;
using fixture::read_text;
using tty::Screen;
using tty::Session;

fixture::BbsLayout one_network() {
    fixture::BbsLayout layout;
    layout.sysop_name = "The Sysop";
    layout.networks = {{"TestNet", "net\\testnet\\", 1, 0}};
    return layout;
}

struct Finished {
    std::optional<int> exit_code;
    Screen screen;
};

// Wide enough that no message of vxnet wraps.
constexpr int kColumns = 240;

// Runs vxnet in a wide pane of that many rows, and waits for its end and
// for its last output to be on the screen.
Finished run_in_terminal(const std::string& cwd, std::vector<std::string> args,
                         std::vector<std::string> env, std::string_view last_output,
                         int rows = tty::kRows) {
    env.push_back("TZ=UTC");
    Session session(tty::SessionOptions{.program = VXNET_BINARY,
                                        .args = args,
                                        .cwd = cwd,
                                        .env = env,
                                        .unset = {"VISUAL", "EDITOR", "NO_COLOR", "WWIV_DIR"},
                                        .columns = kColumns,
                                        .rows = rows});
    Finished finished;
    finished.exit_code = session.wait_for_exit();
    finished.screen =
        session.wait_for([&](const Screen& s) { return s.contains(last_output); }).screen;
    return finished;
}

// An editor stand-in: logs its arguments, the modes of the file it gets and
// of that file's folder, then writes the text into the file (its last
// argument) and ends with the exit status asked for.
void write_editor(const std::string& path, const std::string& log, const std::string& text,
                  int status = 0) {
    tty::write_script(path,
                      "#!/bin/sh\nfor last; do :; done\n"
                      "printf '%s\\n' \"$@\" >" +
                          log +
                          "\n"
                          "stat -c %a \"$last\" \"$(dirname \"$last\")\" >>" +
                          log +
                          "\n"
                          "printf '" +
                          text + "' >>\"$last\"\nexit " + std::to_string(status) + "\n");
}

TEST(TtyVxnetEditor, TheEditorGetsItsArgumentsAndAPrivateFileWhoseTextIsSent) {
    fixture::TempDir root;
    fixture::make_bbs_tree(root.path(), one_network());
    fixture::TempDir tools;
    fixture::TempDir temp;
    const std::string log = tools / "log";
    write_editor(tools / "ed", log, "Written in the editor.\\r\\n");

    const Finished done = run_in_terminal(
        root.path(), {"email", "--to", "1@5", "--title", "Ed"},
        {"EDITOR=" + tools / "ed" + " -x --wait", "TMPDIR=" + temp.path()}, "on TestNet");
    ASSERT_EQ(done.exit_code, 0) << done.screen.dump();
    EXPECT_TRUE(done.screen.contains("net/testnet/P-0-0.NET: e-mail to #1 @5 on TestNet"))
        << done.screen.dump();

    // The blanks split the value into the program and its arguments.
    const std::vector<std::string> logged = lines_of(read_text(log));
    ASSERT_EQ(logged.size(), 5u) << read_text(log);
    EXPECT_EQ(logged[0], "-x");
    EXPECT_EQ(logged[1], "--wait");
    const std::string file = logged[2];
    EXPECT_EQ(fs::path(file).parent_path().parent_path(), fs::path(temp.path())) << file;
    EXPECT_EQ(logged[3], "600");  // the file
    EXPECT_EQ(logged[4], "700");  // its folder
    // Both are gone once the text has been read.
    EXPECT_FALSE(fs::exists(fs::path(file).parent_path())) << file;
    EXPECT_TRUE(fixture::list_directory(temp.path()).empty());

    const std::string bytes = read_text(root / "net/testnet/P-0-0.NET");
    const wwiv::PacketFile packets = wwiv::read_packets(bytes);
    ASSERT_EQ(packets.packets.size(), 1u);
    const std::string_view text = packets.packets[0].text;
    EXPECT_EQ(text.substr(0, 3), std::string_view("Ed\0", 3));
    EXPECT_EQ(text.substr(text.size() - 24), "Written in the editor.\r\n");
}

TEST(TtyVxnetEditor, VisualBeforeEditorAndAFailedOrSilentEditorSendsNothing) {
    fixture::TempDir root;
    fixture::make_bbs_tree(root.path(), one_network());
    fixture::TempDir tools;
    write_editor(tools / "visual", tools / "visual.log", "From VISUAL.");
    write_editor(tools / "editor", tools / "editor.log", "From EDITOR.");
    write_editor(tools / "fails", tools / "fails.log", "Half a text", 1);
    write_editor(tools / "silent", tools / "silent.log", "");

    Finished done =
        run_in_terminal(root.path(), {"email", "--to", "1@5"},
                        {"VISUAL=" + tools / "visual", "EDITOR=" + tools / "editor"}, "on TestNet");
    ASSERT_EQ(done.exit_code, 0) << done.screen.dump();
    EXPECT_TRUE(fs::exists(tools / "visual.log"));
    EXPECT_FALSE(fs::exists(tools / "editor.log"));

    // A VISUAL that cannot be started gives way to EDITOR.
    done = run_in_terminal(root.path(), {"email", "--to", "1@5"},
                           {"VISUAL=" + tools / "missing", "EDITOR=" + tools / "editor"},
                           "on TestNet");
    ASSERT_EQ(done.exit_code, 0) << done.screen.dump();
    EXPECT_TRUE(fs::exists(tools / "editor.log"));
    const std::string second = read_text(root / "net/testnet/P-0-1.NET");
    EXPECT_EQ(second.substr(second.size() - 12), "From EDITOR.");

    const auto before = fixture::list_directory(root / "net/testnet");
    done = run_in_terminal(root.path(), {"email", "--to", "1@5"}, {"EDITOR=" + tools / "fails"},
                           "nothing was sent");
    EXPECT_EQ(done.exit_code, 1);
    EXPECT_TRUE(done.screen.contains("vxnet: the editor " + tools / "fails" +
                                     " ended with exit status 1; nothing was sent"))
        << done.screen.dump();
    done = run_in_terminal(root.path(), {"email", "--to", "1@5"}, {"EDITOR=" + tools / "silent"},
                           "nothing was sent");
    EXPECT_EQ(done.exit_code, 1);
    EXPECT_TRUE(done.screen.contains("vxnet: the text is empty; nothing was sent"))
        << done.screen.dump();
    EXPECT_EQ(fixture::list_directory(root / "net/testnet"), before);
}

TEST(TtyVxnetEditor, NoEditorToStartSaysHowToSetOneAndSendsNothing) {
    fixture::TempDir root;
    fixture::make_bbs_tree(root.path(), one_network());
    // A PATH with none of the fall-backs, only what the pane's shell needs
    // after the program; Q planted in the BBS folder is not run.
    fixture::TempDir bin;
    fs::create_symlink("/bin/mv", bin / "mv");
    fs::create_symlink("/bin/sleep", bin / "sleep");
    tty::write_script(root / "Q", "#!/bin/sh\n: >planted-q-ran\n");

    const Finished done = run_in_terminal(root.path(), {"email", "--to", "1@5"},
                                          {"PATH=" + bin.path()}, "nothing was sent");
    EXPECT_EQ(done.exit_code, 1);
    EXPECT_TRUE(done.screen.contains("vxnet: no editor could be started")) << done.screen.dump();
    EXPECT_TRUE(done.screen.contains("set VISUAL or")) << done.screen.dump();
    EXPECT_FALSE(fs::exists(root / "planted-q-ran"));
    EXPECT_TRUE(fixture::list_directory(root / "net/testnet").empty());
}

// The verdict in green or red on a terminal; plain with NO_COLOR (and, in
// vxnet_test, when the output is a file).
TEST(TtyVxnetColour, VerdictsAreColouredOnATerminalOnly) {
    fixture::TempDir dir;
    wwiv::PacketHeader header;
    header.main_type = 15;
    header.length = 5;
    const auto head = wwiv::encode_header(header);
    const std::string packet = std::string(head.begin(), head.end()) +
                               "Gr\x81\xE1"
                               "e";
    fixture::write_text(dir / "whole.net", packet);
    fixture::write_text(dir / "cut.net", packet.substr(0, 26));

    // Rows enough for both files' lines.
    constexpr int kRows = 40;
    Finished done =
        run_in_terminal(dir.path(), {"dump", "whole.net", "cut.net"}, {}, "damaged", kRows);
    EXPECT_EQ(done.exit_code, 1);
    // Code page 437 shown as UTF-8 on this UTF-8 terminal.
    EXPECT_TRUE(done.screen.contains("| Grüße")) << done.screen.dump();
    const auto whole = done.screen.find("whole: 1 packet");
    const auto damaged = done.screen.find("damaged: packet 1");
    ASSERT_TRUE(whole && damaged) << done.screen.dump();
    EXPECT_EQ(tty::pc_foreground(done.screen.at(whole->first, whole->second)), 2);      // green
    EXPECT_EQ(tty::pc_foreground(done.screen.at(damaged->first, damaged->second)), 4);  // red
    // The rest of the line keeps the terminal's colour.
    EXPECT_EQ(done.screen.at(whole->first, whole->second + 6).fg, tty::kDefaultColour);

    done = run_in_terminal(dir.path(), {"dump", "whole.net", "cut.net"}, {"NO_COLOR=1"}, "damaged",
                           kRows);
    const auto plain = done.screen.find("damaged: packet 1");
    ASSERT_TRUE(plain) << done.screen.dump();
    EXPECT_EQ(done.screen.at(plain->first, plain->second).fg, tty::kDefaultColour);
}

}  // namespace
