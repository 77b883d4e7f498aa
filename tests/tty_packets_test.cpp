// Whole sessions in a real terminal (tmux at 80x25) that leave files behind:
// an SSM, an e-mail written in an editor that must get a terminal in its
// normal modes, and the network processors started from the menu.
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <iomanip>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/bbs_fixture.h"
#include "support/tty_harness.h"
#include "wwiv/tree/little_endian.h"

namespace {

using tty::Screen;
using tty::Session;
using tty::shows;

fixture::BbsLayout three_networks() {
    fixture::BbsLayout layout = fixture::three_networks();
    layout.sysop_name = "Kim Sysop";
    return layout;
}

std::string folder_of(const std::string& root, const fixture::NetworkEntry& network) {
    return fixture::disk_folder(root, network.directory);
}

std::uint32_t now_seconds() {
    return static_cast<std::uint32_t>(std::time(nullptr));
}

using wwiv::le16;
using wwiv::le32;

struct Header {
    unsigned to_node, to_user, from_node, from_user, main_type, minor_type, list_length;
    std::uint32_t timestamp, length;
    unsigned method;
};

// The 24 header bytes as the packet file holds them, little-endian.
Header header_of(const std::string& packet) {
    return {le16(packet, 0),  le16(packet, 2),  le16(packet, 4),  le16(packet, 6),
            le16(packet, 8),  le16(packet, 10), le16(packet, 12), le32(packet, 14),
            le32(packet, 18), le16(packet, 22)};
}

// The file once it has reached its whole length: header plus the length it gives.
std::optional<std::string> wait_for_packet_file(const std::string& path) {
    return tty::wait_for_file(path, [](const std::string& bytes) {
        return bytes.size() >= 24 && bytes.size() == 24 + le32(bytes, 18);
    });
}

// Starts the program and waits until its main screen has settled.
struct Started {
    std::unique_ptr<Session> session;
    Screen main;
};

::testing::AssertionResult start(Started& run, const std::string& root,
                                 std::vector<std::string> env = {},
                                 std::vector<std::string> unset = {}) {
    env.push_back("TZ=UTC");
    // The tests choose the editor through EDITOR (VISUAL would come first);
    // what env sets is exported after this.
    unset.push_back("VISUAL");
    run.session = std::make_unique<Session>(
        tty::SessionOptions{.program = VORTELIX_BINARY, .cwd = root, .env = env, .unset = unset});
    Session::Wait drawn = run.session->wait_for([](const Screen& s) {
        return s.text(0, 21, 9) == " Vortelix" && s.text(7, 25, 10) == "  1. Email" &&
               s.text(24, 18, 9) == "Current N";
    });
    if (!drawn) {
        return ::testing::AssertionFailure() << "no main screen\n" << drawn.screen.dump();
    }
    Session::Wait still = run.session->wait_until_still();
    run.main = still.screen;
    return ::testing::AssertionResult(still.met);
}

// The program started in a tree of three networks.
struct InTree {
    fixture::TempDir root;
    fixture::BbsLayout layout = three_networks();
    Started run;
    // Where a network's packets go.
    std::string folder(std::size_t network) const {
        return folder_of(root.path(), layout.networks[network]);
    }
};

::testing::AssertionResult start_in_tree(InTree& tree) {
    fixture::make_bbs_tree(tree.root.path(), tree.layout);
    return start(tree.run, tree.root.path());
}

// Waits for the picker's frame and its first name.
::testing::AssertionResult picker_open(Session& session) {
    Session::Wait wait = session.wait_for(
        [](const Screen& s) { return s.at(4, 36).glyph == "┌" && s.text(5, 37, 7) == "WWIVnet"; });
    return wait ? ::testing::AssertionSuccess()
                : ::testing::AssertionFailure() << "no picker\n"
                                                << wait.screen.dump();
}

// ---------------------------------------------------------------------------

TEST(TtySsm, SentToTheChosenNetworkAndReadBackByteForByte) {
    InTree tree;
    ASSERT_TRUE(start_in_tree(tree));
    Session& s = *tree.run.session;

    s.keys({"2", "Enter"});
    ASSERT_TRUE(picker_open(s));
    s.keys({"Down", "Enter"});  // TestNet, own node 42
    // The form with its cursor shown.
    Session::Wait form = s.wait_for([](const Screen& screen) {
        return screen.text(14, 33, 14) == "[ F1 to Save ]" && screen.cursor_visible;
    });
    ASSERT_TRUE(form) << form.screen.dump();
    EXPECT_EQ(form.screen.text(12, 3, 3), "SSM");

    const std::string text =
        "Seventy characters: the whole field, up to column 77 - it fits exactly";
    ASSERT_EQ(text.size(), 70u);
    std::uint32_t before = now_seconds();
    s.type("3");
    s.keys({"Tab"});
    s.type("20");
    s.keys({"Tab"});
    s.type(text);
    // Everything typed is on the screen before the form is sent.
    Session::Wait typed = s.wait_for_text(12, 8, text);
    ASSERT_TRUE(typed) << typed.screen.dump();
    s.keys({"F1"});

    std::string packet_path = tree.folder(1) + "/P-0-0.NET";
    std::optional<std::string> packet = wait_for_packet_file(packet_path);
    ASSERT_TRUE(packet) << "no packet in " << packet_path;
    std::uint32_t after = now_seconds();
    ASSERT_EQ(packet->size(), 24u + 70u);
    Header h = header_of(*packet);
    EXPECT_EQ(h.to_node, 20u);
    EXPECT_EQ(h.to_user, 3u);
    EXPECT_EQ(h.from_node, 42u);
    EXPECT_EQ(h.from_user, 1u);
    EXPECT_EQ(h.main_type, 15u);
    EXPECT_EQ(h.minor_type, 0u);
    EXPECT_EQ(h.list_length, 0u);
    EXPECT_GE(h.timestamp, before);
    EXPECT_LE(h.timestamp, after);
    EXPECT_EQ(h.length, 70u);
    EXPECT_EQ(h.method, 0u);
    EXPECT_EQ(packet->substr(24), text);

    // Nothing anywhere else; the form's rectangle is put back and the status
    // line names the network chosen.
    EXPECT_EQ(fixture::list_directory(tree.folder(1)), std::vector<std::string>{"P-0-0.NET"});
    EXPECT_TRUE(fixture::list_directory(tree.folder(0)).empty());
    EXPECT_TRUE(fixture::list_directory(tree.folder(2)).empty());
    // Until the next key the status line's place says what went where.
    tty::Painter reported(tree.run.main);
    reported.fill(24, 24, 0, 79, " ", 15, 1);
    reported.text(24, 18, "Sent to #3 @20 on TestNet: P-0-0.NET", 14, 1);
    EXPECT_TRUE(shows(s, reported.screen()));
    EXPECT_TRUE(s.wait_until_still());
    EXPECT_TRUE(shows(s, reported.screen()));
    // That key only brings the status line back; the next moves the bar.
    s.keys({"Down"});
    tty::Painter back(tree.run.main);
    back.fill(24, 24, 0, 79, " ", 15, 1);
    back.text(24, 18, "Current Network Status Is @42 on TestNet", 14, 1);
    EXPECT_TRUE(shows(s, back.screen()));
    s.keys({"Down"});
    tty::Painter expected(back.screen());
    expected.text(7, 25, "  1. Email                    ", 11, 1);
    expected.text(8, 25, "  2. Ssm                      ", 11, 7);
    EXPECT_TRUE(shows(s, expected.screen()));
}

// ---------------------------------------------------------------------------

// Records what the editor found, shows that it runs, then takes one line
// typed at the terminal as the message.
constexpr const char* kEditorScript = R"sh(#!/bin/sh
if [ -t 0 ]; then stdin="stdin is a terminal"; else stdin="stdin is not a terminal"; fi
if [ -t 1 ]; then stdout="stdout is a terminal"; else stdout="stdout is not a terminal"; fi
{
    echo "args $#: ${1##*/}"
    echo "file's folder $(stat -c '%a %U' "${1%/*}")"
    echo "directory $(pwd)"
    echo "$stdin"
    echo "$stdout"
    stty -a
} >"$VX_EDITOR_LOG.part" 2>&1
mv "$VX_EDITOR_LOG.part" "$VX_EDITOR_LOG"
printf 'EDITOR READY> '
IFS= read -r line
printf '%s\r\nSecond line.\r\n' "$line" >"$1"
)sh";

std::vector<std::string> words_of(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    for (char c : text) {
        if (c == ' ' || c == '\n' || c == ';' || c == '\t') {
            if (!word.empty()) {
                words.push_back(word);
            }
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty()) {
        words.push_back(word);
    }
    return words;
}

bool has_word(const std::vector<std::string>& words, const std::string& word) {
    return std::find(words.begin(), words.end(), word) != words.end();
}

TEST(TtyEmail, OneWholeEmailWrittenInTheEditorOnAPlainTerminal) {
    fixture::TempDir root;
    fixture::TempDir bin;
    fixture::BbsLayout layout = three_networks();
    fixture::make_bbs_tree(root.path(), layout);
    tty::write_script(bin / "vx-editor", kEditorScript);
    std::string editor_log = bin / "editor.log";
    Started run;
    ASSERT_TRUE(start(run, root.path(),
                      {"EDITOR=vx-editor", "VX_EDITOR_LOG=" + editor_log,
                       "PATH=" + bin.path() + ":" + std::getenv("PATH")}));
    Session& s = *run.session;

    s.keys({"1", "Enter"});
    ASSERT_TRUE(picker_open(s));
    s.keys({"Enter"});  // WWIVnet, own node 1
    Session::Wait form = s.wait_for_text(15, 33, "[ F1 to Save ]");
    ASSERT_TRUE(form) << form.screen.dump();
    EXPECT_EQ(form.screen.text(13, 6, 4), "File");
    std::uint32_t before = now_seconds();
    s.type("5");
    s.keys({"Tab"});
    s.type("12");
    s.keys({"Tab"});
    s.type("Greetings from the terminal");
    ASSERT_TRUE(s.wait_for_text(12, 12, "Greetings from the terminal"));
    s.keys({"F1"});

    // The editor has the terminal: its prompt shows with the cursor after it.
    Session::Wait editing = s.wait_for([](const Screen& screen) {
        return screen.contains("EDITOR READY> ") && screen.cursor_visible;
    });
    ASSERT_TRUE(editing) << editing.screen.dump();
    std::optional<std::string> log =
        tty::wait_for_file(editor_log, [](const std::string&) { return true; });
    ASSERT_TRUE(log);
    EXPECT_NE(log->find("args 1: VORTX.TMP\n"), std::string::npos) << *log;
    // A file of its own in a folder only the sysop's account can enter.
    EXPECT_NE(log->find("file's folder 700 " + std::string(::getpwuid(::getuid())->pw_name) + "\n"),
              std::string::npos)
        << *log;
    std::smatch directory;
    ASSERT_TRUE(std::regex_search(*log, directory, std::regex("directory ([^\n]*)\n"))) << *log;
    EXPECT_EQ(std::filesystem::canonical(directory[1].str()),
              std::filesystem::canonical(root.path()));
    EXPECT_NE(log->find("stdin is a terminal"), std::string::npos) << *log;
    EXPECT_NE(log->find("stdout is a terminal"), std::string::npos) << *log;
    // Normal modes: lines edited by the terminal and echoed, signals, newline
    // handling on the way in and out.
    std::vector<std::string> modes = words_of(*log);
    for (const char* mode : {"icanon", "echo", "isig", "icrnl", "opost", "onlcr"}) {
        EXPECT_TRUE(has_word(modes, mode)) << mode << " is off:\n" << *log;
    }

    // The line is typed at the editor, not at our menus; so are the keys
    // after it that the editor leaves unread ("7", Enter would end the run).
    s.type("Typed in the editor");
    s.keys({"Enter", "7", "Enter"});

    std::string packet_path = folder_of(root.path(), layout.networks[0]) + "/P-0-0.NET";
    std::optional<std::string> packet = wait_for_packet_file(packet_path);
    ASSERT_TRUE(packet) << "no packet in " << packet_path;
    std::uint32_t after = now_seconds();
    Header h = header_of(*packet);
    EXPECT_EQ(h.to_node, 12u);
    EXPECT_EQ(h.to_user, 5u);
    EXPECT_EQ(h.from_node, 1u);
    EXPECT_EQ(h.from_user, 1u);
    EXPECT_EQ(h.main_type, 2u);
    EXPECT_EQ(h.minor_type, 0u);
    EXPECT_EQ(h.list_length, 0u);
    EXPECT_GE(h.timestamp, before);
    EXPECT_LE(h.timestamp, after);
    EXPECT_EQ(h.method, 0u);

    const std::string title = std::string("Greetings from the terminal") + '\0';
    const std::string sender = "Kim Sysop #1 @1\r\n";
    const std::string body = "Typed in the editor\r\nSecond line.\r\n";
    ASSERT_EQ(packet->size(), 24 + title.size() + sender.size() + 26 + body.size());
    EXPECT_EQ(h.length, packet->size() - 24);
    std::string text = packet->substr(24);
    EXPECT_EQ(text.substr(0, title.size()), title);
    EXPECT_EQ(text.substr(title.size(), sender.size()), sender);
    std::string date_line = text.substr(title.size() + sender.size(), 26);
    std::smatch m;
    ASSERT_TRUE(
        std::regex_match(date_line, m,
                         std::regex("(Sun|Mon|Tue|Wed|Thu|Fri|Sat) "
                                    "(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
                                    "([0-9]{2}) ([0-9]{2}):([0-9]{2}):([0-9]{2}) ([0-9]{4})\r\n")))
        << date_line;
    // The date line is the time after the editor, in the program's local time.
    std::tm when{};
    std::istringstream(date_line) >> std::get_time(&when, "%a %b %d %H:%M:%S %Y");
    auto dated = static_cast<std::uint32_t>(timegm(&when));
    EXPECT_GE(dated, h.timestamp);
    EXPECT_LE(dated, after);
    EXPECT_EQ(text.substr(title.size() + sender.size() + 26), body);

    EXPECT_FALSE(std::filesystem::exists(root / "VORTX.TMP"));
    // Back on the main screen, painted again from the program's own grid: the
    // editor's prompt is gone and the form's rectangle is put back; the
    // status line's place says what was sent until the next key.
    tty::Painter reported(run.main);
    reported.fill(24, 24, 0, 79, " ", 15, 1);
    reported.text(24, 18, "Sent to #5 @12 on WWIVnet: P-0-0.NET", 14, 1);
    EXPECT_TRUE(shows(s, reported.screen()));
    EXPECT_TRUE(s.wait_until_still());
    EXPECT_EQ(s.exit_code(), std::nullopt);
    EXPECT_TRUE(shows(s, reported.screen()));
    s.keys({"Home"});
    EXPECT_TRUE(shows(s, run.main));
    // And the program ends normally after it.
    s.keys({"Escape"});
    EXPECT_EQ(s.wait_for_exit(), 0);
}

// ---------------------------------------------------------------------------

// A folder for PATH that holds only what the harness's shell needs after the
// program (mv, sleep): no Q, no EDIT, in any letter case.
std::string path_without_editors(const fixture::TempDir& bin) {
    for (const char* tool : {"mv", "sleep"}) {
        for (const char* dir : {"/usr/bin/", "/bin/"}) {
            std::string found = std::string(dir) + tool;
            if (std::filesystem::exists(found)) {
                std::filesystem::create_symlink(found, bin / tool);
                break;
            }
        }
    }
    return bin.path();
}

// No editor to start, one that fails, one that saves nothing: nothing is
// sent, not even a VORTX.TMP left in the BBS folder from before; the form's
// last line says why until a key, and the form goes on with what it holds.
TEST(TtyEmail, AnEditorThatGivesNoTextSendsNothingAndTheFormGoesOn) {
    struct Case {
        const char* what;
        std::vector<std::string> env;
        std::vector<std::string> unset;
        const char* editor_script;  // written to bin/vx-ed when set
        std::string refusal;
    };
    const std::string no_editor = "No editor could be started; set VISUAL or EDITOR.";
    const Case cases[] = {
        {"nothing set: Q, EDIT, sensible-editor, editor", {}, {"EDITOR"}, nullptr, no_editor},
        {"VISUAL and EDITOR name missing programs",
         {"VISUAL=vx-missing-visual", "EDITOR=vx-missing-editor -w"},
         {},
         nullptr,
         no_editor},
        {"EDITOR set but empty", {"EDITOR="}, {}, nullptr, no_editor},
        {"an editor that fails",
         {"EDITOR=vx-ed"},
         {},
         "#!/bin/sh\nprintf 'half\\r\\n' >\"$1\"\nexit 1\n",
         "The editor ended with exit status 1; nothing was sent."},
        {"an editor that saves nothing",
         {"EDITOR=vx-ed"},
         {},
         "#!/bin/sh\n:\n",
         "The editor left no text; nothing was sent."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fixture::TempDir root;
        fixture::TempDir bin;
        fixture::BbsLayout layout = three_networks();
        fixture::make_bbs_tree(root.path(), layout);
        fixture::write_text(root / "VORTX.TMP", "stale text from before\r\n");
        if (c.editor_script != nullptr)
            tty::write_script(bin / "vx-ed", c.editor_script);
        std::vector<std::string> env = c.env;
        env.push_back("PATH=" + path_without_editors(bin));
        Started run;
        ASSERT_TRUE(start(run, root.path(), env, c.unset));
        Session& s = *run.session;

        s.keys({"1", "Enter"});
        ASSERT_TRUE(picker_open(s));
        s.keys({"Enter"});
        ASSERT_TRUE(s.wait_for_text(15, 33, "[ F1 to Save ]"));
        s.keys({"Tab", "Tab"});
        s.type("Kept title");
        s.keys({"F1"});  // the File field is empty: the text is to come from an editor

        // On the form's last line, inside its frame, the form still there.
        ASSERT_TRUE(s.wait_for_text(14, 7, c.refusal)) << s.capture().dump();
        const Screen refused = s.capture();
        EXPECT_TRUE(refused.contains("[ F1 to Save ]")) << refused.dump();
        EXPECT_TRUE(refused.contains("Kept title")) << refused.dump();
        s.keys({"k"});
        ASSERT_TRUE(s.wait_for([&](const Screen& screen) {
            return !screen.contains(c.refusal) && screen.contains("Kept title") &&
                   screen.contains("[ F1 to Save ]");
        })) << s.capture().dump();
        // The run goes on: Esc closes the form, and the main menu is back.
        s.keys({"Esc"});
        EXPECT_TRUE(s.wait_for_text(7, 25, "  1. Email")) << s.capture().dump();

        EXPECT_TRUE(fixture::list_directory(folder_of(root.path(), layout.networks[0])).empty());
        EXPECT_EQ(tty::read_file(root / "VORTX.TMP"), "stale text from before\r\n");
    }
}

// ---------------------------------------------------------------------------

constexpr const char* kStandIn = R"sh(#!/bin/sh
[ -t 0 ] && where=terminal || where=no-terminal
printf '%s|%s|%s|%s\n' "$(basename "$0")" "$#" "$*" "$where" >>"$VX_RUN_LOG"
printf 'STAND-IN %s WAS HERE\n' "$(basename "$0")"
)sh";

// A tree with packets waiting on network 1, local mail on the networks
// given and stand-ins for the processors named, each logging its run to
// log_path; the program started in it.
struct NetworkRun {
    fixture::TempDir root;
    fixture::TempDir logs;
    fixture::BbsLayout layout = three_networks();
    std::string log_path = logs / "run.log";
    Started run;
};

::testing::AssertionResult start_network_run(NetworkRun& net, const std::vector<int>& local_mail,
                                             const std::vector<std::string>& processors) {
    fixture::make_bbs_tree(net.root.path(), net.layout);
    fixture::write_text(folder_of(net.root.path(), net.layout.networks[1]) + "/P-0-3.NET", "x");
    for (int i : local_mail)
        fixture::write_text(folder_of(net.root.path(), net.layout.networks[i]) + "/local.net", "x");
    for (const std::string& name : processors)
        tty::write_script(net.root / name, kStandIn);
    return start(net.run, net.root.path(), {"VX_RUN_LOG=" + net.log_path});
}

TEST(TtyNetworkRun, ProcessorsRunInOrderWithTheirNumbersAndTheScreenComesBack) {
    NetworkRun net;
    // Networks 0 and 2 have local mail.
    ASSERT_TRUE(start_network_run(net, {0, 2}, {"NETWORK1", "NETWORK2"}));
    Session& s = *net.run.session;

    // Item 5 by its hotkey; afterwards the menu is back on item 1 as at the start.
    s.keys({"5", "Enter"});
    std::optional<std::string> log = tty::wait_for_file(net.log_path, [](const std::string& text) {
        return std::count(text.begin(), text.end(), '\n') >= 3;
    });
    ASSERT_TRUE(log) << tty::read_file(net.log_path).value_or("(no log)");
    EXPECT_EQ(*log,
              "NETWORK1|1|.1|terminal\n"
              "NETWORK2|1|.0|terminal\n"
              "NETWORK2|1|.2|terminal\n");
    // The whole main screen is painted again: the stand-ins' lines are gone.
    EXPECT_TRUE(shows(s, net.run.main));
    EXPECT_FALSE(s.capture().contains("STAND-IN"));
    // Nothing runs twice.
    EXPECT_TRUE(s.wait_until_still());
    EXPECT_EQ(tty::read_file(net.log_path), log);
}

}  // namespace

// Without NETWORK1 in the main directory the mail would silently stay where
// it is: the sysop reads that it could not be started, and after a key the
// other processors run as before.
TEST(TtyNetworkRun, AMissingNetwork1IsReportedUntilAKeyAndTheRunGoesOn) {
    NetworkRun net;
    ASSERT_TRUE(start_network_run(net, {2}, {"NETWORK2"}));
    Session& s = *net.run.session;

    s.keys({"5", "Enter"});
    tty::Painter reported(net.run.main);
    reported.text(7, 25, "  1. Email                    ", 11, 1);
    reported.text(11, 25, "  5. Run network files        ", 11, 7);
    reported.fill(24, 24, 0, 79, " ", 15, 1);
    reported.text(24, 18, "NETWORK1 could not be started for TestNet.", 14, 1);
    EXPECT_TRUE(shows(s, reported.screen()));
    // It waits: NETWORK2 has not run yet.
    EXPECT_TRUE(s.wait_until_still(std::chrono::milliseconds(500)));
    EXPECT_FALSE(tty::read_file(net.log_path).has_value());

    s.keys({"Enter"});
    std::optional<std::string> log =
        tty::wait_for_file(net.log_path, [](const std::string& text) { return !text.empty(); });
    ASSERT_TRUE(log);
    EXPECT_EQ(*log, "NETWORK2|1|.2|terminal\n");
    EXPECT_TRUE(shows(s, net.run.main));
    EXPECT_EQ(s.exit_code(), std::nullopt);
}

// Started elsewhere with --bbsdir, the program works in that main directory:
// the packet lands in its network's folder, nothing where it was started.
TEST(TtyCommandLine, BbsdirStartsInThatMainDirectory) {
    fixture::TempDir root;
    fixture::TempDir elsewhere;
    fixture::BbsLayout layout = three_networks();
    fixture::make_bbs_tree(root.path(), layout);
    Session s(tty::SessionOptions{.program = VORTELIX_BINARY,
                                  .args = {"--bbsdir", root.path(), "--ignored"},
                                  .cwd = elsewhere.path()});
    ASSERT_TRUE(s.wait_for_text(24, 18, "Current Network Status Is @1 on WWIVnet"));
    s.keys({"2", "Enter"});
    ASSERT_TRUE(picker_open(s));
    s.keys({"Enter"});
    ASSERT_TRUE(s.wait_for_text(14, 33, "[ F1 to Save ]"));
    s.keys({"Up"});  // from User round to the text field
    s.type("from afar");
    s.keys({"F1"});
    std::optional<std::string> packet =
        wait_for_packet_file(folder_of(root.path(), layout.networks[0]) + "/P-0-0.NET");
    ASSERT_TRUE(packet);
    EXPECT_EQ(packet->substr(24), "from afar");
    EXPECT_TRUE(fixture::list_directory(elsewhere.path()).empty());
    s.keys({"Escape"});  // only the sent report goes
    ASSERT_TRUE(s.wait_for_text(24, 18, "Current Network Status Is @1 on WWIVnet"));
    s.keys({"Escape"});  // the run ends
    EXPECT_EQ(s.wait_for_exit(), 0);
}

// ---------------------------------------------------------------------------

// Opens a form from the main menu ("1" e-mail or "2" SSM) on the first
// network and waits for it.
::testing::AssertionResult open_form(Session& s, const std::string& item) {
    s.keys({item, "Enter"});
    if (!picker_open(s)) {
        return ::testing::AssertionFailure() << "no picker";
    }
    s.keys({"Enter"});
    const int save_row = item == "1" ? 15 : 14;
    Session::Wait form = s.wait_for([&](const Screen& screen) {
        return screen.text(save_row, 33, 14) == "[ F1 to Save ]" && screen.cursor_visible;
    });
    return form ? ::testing::AssertionSuccess()
                : ::testing::AssertionFailure() << "no form\n"
                                                << form.screen.dump();
}

bool nothing_sent(const std::string& root, const fixture::BbsLayout& layout) {
    for (const fixture::NetworkEntry& network : layout.networks) {
        if (!fixture::list_directory(folder_of(root, network)).empty()) {
            return false;
        }
    }
    return !std::filesystem::exists(std::filesystem::path(root) / "VORTX.TMP");
}

// A form opened by mistake is left with Esc from any field: nothing is
// written, no editor runs, and the main menu is back as after a send.
TEST(TtyForms, EscInEachFormWritesNothing) {
    fixture::TempDir root;
    fixture::TempDir bin;
    fixture::BbsLayout layout = three_networks();
    fixture::make_bbs_tree(root.path(), layout);
    const std::string editor_log = bin / "editor.log";
    tty::write_script(bin / "vx-editor", "#!/bin/sh\necho ran >> \"$VX_EDITOR_LOG\"\n");
    Started run;
    ASSERT_TRUE(
        start(run, root.path(), {"EDITOR=" + (bin / "vx-editor"), "VX_EDITOR_LOG=" + editor_log}));
    Session& s = *run.session;

    struct Way {
        const char* what;
        std::string item;
        std::vector<std::string> keys;  // typed before the Esc
    };
    const Way ways[] = {
        {"e-mail, at once", "1", {}},
        {"e-mail, from File with a name typed", "1", {"5", "Tab", "9", "Tab", "T", "Tab", "N"}},
        {"SSM, at once", "2", {}},
        {"SSM, from the text", "2", {"3", "Tab", "7", "Tab", "x", "y"}},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        ASSERT_TRUE(open_form(s, way.item));
        s.keys(way.keys);
        s.keys({"Escape"});
        EXPECT_TRUE(shows(s, run.main));
        EXPECT_TRUE(nothing_sent(root.path(), layout));
    }
    EXPECT_FALSE(std::filesystem::exists(editor_log));
    EXPECT_EQ(s.exit_code(), std::nullopt);
}

// In the User and Node fields ';', 'H' and 'P' are refused characters: each
// beeps and the form stays in its field; nothing goes out until F1.
TEST(TtyForms, SemicolonHAndPInANumberFieldBeepAndSendNothing) {
    InTree tree;
    ASSERT_TRUE(start_in_tree(tree));
    Session& s = *tree.run.session;
    ASSERT_TRUE(open_form(s, "2"));

    int bells = s.bells();
    struct Step {
        std::vector<std::string> keys;
        int row;            // the field that must still have the cursor
        std::string shows;  // and what it shows
    };
    const Step steps[] = {
        {{"4", ";"}, 10, "4____"},        {{"H"}, 10, "4____"}, {{"P", "2"}, 10, "42___"},
        {{"Tab", "7", ";"}, 11, "7____"}, {{"P"}, 11, "7____"}, {{"H"}, 11, "7____"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.keys.back());
        s.keys(step.keys);
        const int now = s.wait_for_bell(bells);
        EXPECT_GT(now, bells) << "no beep";
        bells = now;
        Session::Wait still = s.wait_for([&](const Screen& screen) {
            return screen.text(step.row, 8, 5) == step.shows && screen.cursor_row == step.row;
        });
        EXPECT_TRUE(still) << still.screen.dump();
        EXPECT_TRUE(nothing_sent(tree.root.path(), tree.layout));
    }
    s.keys({"F1"});
    std::optional<std::string> packet = wait_for_packet_file(tree.folder(0) + "/P-0-0.NET");
    ASSERT_TRUE(packet);
    Header h = header_of(*packet);
    EXPECT_EQ(h.to_user, 42u);
    EXPECT_EQ(h.to_node, 7u);
    EXPECT_EQ(h.length, 0u);
}

// What the number fields show is what is sent: after an SSM to #5 @12 the
// next form opens showing both, and the node goes out although its field is
// never entered.
TEST(TtyForms, AKeptNodeIsOnTheScreen) {
    InTree tree;
    ASSERT_TRUE(start_in_tree(tree));
    Session& s = *tree.run.session;
    const std::string folder = tree.folder(0);

    ASSERT_TRUE(open_form(s, "2"));
    s.type("5");
    s.keys({"Tab"});
    s.type("12");
    s.keys({"F1"});
    ASSERT_TRUE(wait_for_packet_file(folder + "/P-0-0.NET"));
    ASSERT_TRUE(s.wait_for_text(24, 18, "Sent to #5 @12 on WWIVnet: P-0-0.NET"));
    s.keys({"x"});  // takes the report away

    ASSERT_TRUE(open_form(s, "2"));
    Session::Wait kept = s.wait_for([](const Screen& screen) {
        return screen.text(10, 8, 5) == "5____" && screen.text(11, 8, 5) == "12___";
    });
    ASSERT_TRUE(kept) << kept.screen.dump();
    EXPECT_EQ(tty::pc_background(kept.screen.at(11, 8)), 1);
    s.keys({"Up"});  // from User round to the text; Node is never entered
    s.type("again");
    s.keys({"F1"});
    std::optional<std::string> packet = wait_for_packet_file(folder + "/P-0-1.NET");
    ASSERT_TRUE(packet);
    Header h = header_of(*packet);
    EXPECT_EQ(h.to_user, 5u);
    EXPECT_EQ(h.to_node, 12u);
    EXPECT_EQ(packet->substr(24), "again");
}

// A post in a real terminal: the sub found on leaving Subtype, F1's refusal
// of an empty title on the form's last line, the text from the editor, and
// the host's packet and this node's copy in one file.
TEST(TtyPost, TheSubIsLookedUpAnEmptyTitleRefusedAndBothPacketsWritten) {
    fixture::TempDir root;
    fixture::TempDir bin;
    fixture::BbsLayout layout = three_networks();
    fixture::make_bbs_tree(root.path(), layout);
    // WWIVnet (network 0, this node @1) carries GENCHAT, hosted by @3.
    fixture::write_text(root / "DATA/subs.json",
                        R"({"subs": [{"name": "General Chat", "filename": "GENCHAT", "nets":
                           [{"stype": "GENCHAT", "net_num": 0, "host": 3}]}]})");
    tty::write_script(bin / "vx-editor", "#!/bin/sh\nprintf 'From the editor\\n' > \"$1\"\n");
    Started run;
    ASSERT_TRUE(start(run, root.path(), {"EDITOR=" + (bin / "vx-editor")}));
    Session& s = *run.session;

    s.keys({"3", "Enter", "1", "Enter"});
    ASSERT_TRUE(s.wait_for_text(15, 33, "[ F1 to Save ]"));
    s.type("genchat");
    s.keys({"Tab"});
    Session::Wait found = s.wait_for_text(14, 7, "General Chat");
    ASSERT_TRUE(found) << found.screen.dump();
    EXPECT_EQ(found.screen.text(11, 14, 1), "3");
    s.keys({"F1"});
    Session::Wait refused = s.wait_for_text(14, 7, "A post needs a title.");
    ASSERT_TRUE(refused) << refused.screen.dump();
    EXPECT_EQ(refused.screen.at(14, 7).bg, refused.screen.at(10, 6).bg);  // the form's blue
    s.keys({"x"});
    // Back in the Title field.
    s.type("Hello from the terminal");
    s.keys({"F1"});

    const std::string packet_path = folder_of(root.path(), layout.networks[0]) + "/P-0-0.NET";
    std::optional<std::string> bytes = tty::wait_for_file(packet_path, [](const std::string& b) {
        return b.size() >= 24 && b.size() > 24 + le32(b, 18) && b.size() == 2 * (24 + le32(b, 18));
    });
    ASSERT_TRUE(bytes) << "no two packets in " << packet_path;
    const std::size_t one = bytes->size() / 2;
    for (std::size_t at : {std::size_t{0}, one}) {
        const std::string packet = bytes->substr(at, one);
        const Header h = header_of(packet);
        EXPECT_EQ(h.to_node, at == 0 ? 3u : 1u);
        EXPECT_EQ(h.to_user, 0u);
        EXPECT_EQ(h.main_type, 26u);
        EXPECT_TRUE(
            packet.substr(24).starts_with(std::string("GENCHAT\0Hello from the terminal\0", 32)));
        EXPECT_TRUE(packet.ends_with("\r\nFrom the editor\r\n"));
    }
    Session::Wait posted = s.wait_for([](const Screen& screen) {
        return screen.row_text(24).find("Posted to GENCHAT @3 on WWIVnet: P-0-0.NET") !=
               std::string::npos;
    });
    EXPECT_TRUE(posted) << posted.screen.dump();
}

namespace {

// An echo post in a real terminal: Post's first item on an FTN network opens
// the echomail form, whose Area shows what is typed in capitals and names
// the sub; an empty title is refused on the form's last line; the gateway's
// packet and this node's copy are written in one file.
TEST(TtyEchomail, TheAreaInCapitalsTheSubNamedAnEmptyTitleRefusedAndBothPacketsWritten) {
    fixture::TempDir root;
    fixture::BbsLayout layout;
    layout.sysop_name = "Kim Sysop";
    layout.networks = {{"FidoNet", "NET\\FIDO\\", 1, 1}};
    fixture::make_bbs_tree(root.path(), layout);
    fixture::write_text(root / "DATA/subs.json",
                        R"({"subs": [{"name": "FSX General", "filename": "FSXGEN", "nets":
                           [{"stype": "FSX_GEN", "net_num": 0, "host": 32765}]}]})");
    const std::string folder = folder_of(root.path(), layout.networks[0]);
    fixture::write_text(folder + "/nFSX_GEN.net", "21:1/200\n");
    fixture::write_text(root / "note.txt", "Bye for now.\n");
    Started run;
    ASSERT_TRUE(start(run, root.path()));
    Session& s = *run.session;

    s.keys({"3", "Enter", "1", "Enter"});
    ASSERT_TRUE(s.wait_for_text(15, 33, "[ F1 to Save ]"));
    EXPECT_EQ(s.wait_until_still().screen.text(10, 6, 4), "Area");
    s.type("fsx_gen");
    ASSERT_TRUE(s.wait_for_text(10, 12, "FSX_GEN"));
    s.keys({"Tab"});
    Session::Wait found = s.wait_for_text(14, 7, "FSX General");
    ASSERT_TRUE(found) << found.screen.dump();
    s.type("Jane Roe");
    s.keys({"F1"});
    Session::Wait refused = s.wait_for_text(14, 7, "A post needs a title.");
    ASSERT_TRUE(refused) << refused.screen.dump();
    s.keys({"x"});
    // Back in the Title field.
    s.type("Hello from the terminal");
    s.keys({"Tab"});
    s.type("note.txt");
    ASSERT_TRUE(s.wait_for_text(13, 12, "note.txt"));
    s.keys({"F1"});

    std::optional<std::string> bytes = tty::wait_for_file(
        folder + "/P-0-0.NET",
        [](const std::string& b) { return b.size() >= 24 && b.size() == 2 * (24 + le32(b, 18)); });
    ASSERT_TRUE(bytes) << "no two packets in " << folder;
    const std::size_t one = bytes->size() / 2;
    for (std::size_t at : {std::size_t{0}, one}) {
        const std::string packet = bytes->substr(at, one);
        const Header h = header_of(packet);
        EXPECT_EQ(h.to_node, at == 0 ? 32765u : 1u);
        EXPECT_EQ(h.to_user, 0u);
        EXPECT_EQ(h.main_type, 26u);
        EXPECT_TRUE(
            packet.substr(24).starts_with(std::string("FSX_GEN\0Hello from the terminal\0", 32)));
        EXPECT_NE(packet.find("\x04"
                              "0FidoAddr: Jane Roe\r\n\x04"
                              "0PID: Vortelix"),
                  std::string::npos);
        EXPECT_TRUE(packet.ends_with("\r\nBye for now.\r\n"));
    }
    Session::Wait posted = s.wait_for([](const Screen& screen) {
        return screen.row_text(24).find("Posted to FSX_GEN on FidoNet: P-0-0.NET") !=
               std::string::npos;
    });
    EXPECT_TRUE(posted) << posted.screen.dump();
}

}  // namespace
