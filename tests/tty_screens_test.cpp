// The built program in a real terminal (tmux at 80x25), on what a sysop
// trips on in daily use: a kept addressee that the first digit replaces, a
// number too large for WWIV, the picker's start and its many networks, the
// key after "Sent to", the messages of sending inside the form's frame, and
// an empty network list.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/bbs_fixture.h"
#include "support/tty_harness.h"
#include "wwiv/tree/little_endian.h"

namespace {

using tty::Screen;
using tty::Session;

// Starts the program in root (no editor set) and waits for its main screen.
std::unique_ptr<Session> start(const std::string& root) {
    auto session = std::make_unique<Session>(tty::SessionOptions{
        .program = VORTELIX_BINARY, .cwd = root, .unset = {"VISUAL", "EDITOR"}});
    Session::Wait drawn = session->wait_for(
        [](const Screen& s) { return s.text(7, 25, 10) == "  1. Email" && !s.cursor_visible; });
    EXPECT_TRUE(drawn) << "no main screen\n" << drawn.screen.dump();
    return session;
}

fixture::BbsLayout one_network() {
    fixture::BbsLayout layout;
    layout.networks = {{"TESTNET", "NET\\", 1}};
    return layout;
}

using wwiv::le16;

// The packet file once it holds a whole header.
std::optional<std::string> packet(const std::string& path) {
    return tty::wait_for_file(path, [](const std::string& bytes) { return bytes.size() >= 24; });
}

// The SSM form of the only network, its User field waiting.
::testing::AssertionResult open_ssm(Session& s) {
    s.keys({"2"});
    s.keys({"Enter"});
    if (!s.wait_for_text(5, 37, "TESTNET"))
        return ::testing::AssertionFailure() << "no picker\n" << s.capture().dump();
    s.keys({"Enter"});
    if (!s.wait_for_text(14, 33, "[ F1 to Save ]"))
        return ::testing::AssertionFailure() << "no form\n" << s.capture().dump();
    return ::testing::AssertionSuccess();
}

TEST(TtyForms, AKeptNumberIsReplacedByTheFirstDigitTyped) {
    fixture::TempDir root;
    fixture::make_bbs_tree(root.path(), one_network());
    auto s = start(root.path());
    ASSERT_TRUE(open_ssm(*s));
    s->type("20");
    s->keys({"Tab", "Tab"});
    s->type("first");
    s->keys({"F1"});
    ASSERT_TRUE(s->wait_for_text(24, 18, "Sent to #20 @1 on TESTNET: P-0-0.NET"));
    s->keys({"x"});  // takes the notice away

    // The form shows the kept 20; a 5 typed at once gives 5, not 50.
    ASSERT_TRUE(open_ssm(*s));
    ASSERT_TRUE(s->wait_for_text(10, 8, "20___"));
    s->type("5");
    Session::Wait replaced = s->wait_for_text(10, 8, "5____");
    EXPECT_TRUE(replaced) << replaced.screen.dump();
    s->keys({"Tab", "Tab"});
    s->type("second");
    s->keys({"F1"});
    const std::optional<std::string> second =
        packet(fixture::disk_folder(root.path(), "NET\\") + "/P-0-1.NET");
    ASSERT_TRUE(second) << s->capture().dump();
    EXPECT_EQ(le16(*second, 2), 5u);  // to_user
}

TEST(TtyForms, ANodeTooLargeIsRefusedOnTheLastLineAndTheFormGoesOnInIt) {
    fixture::TempDir root;
    fixture::make_bbs_tree(root.path(), one_network());
    auto s = start(root.path());
    ASSERT_TRUE(open_ssm(*s));
    s->keys({"Tab"});
    s->type("65541");
    s->keys({"F1"});
    // The SSM form's last line inside its frame: row 13 from column 4.
    Session::Wait refused = s->wait_for_text(13, 4, "Node 65541 is too large.");
    ASSERT_TRUE(refused) << refused.screen.dump();
    EXPECT_EQ(tty::pc_foreground(refused.screen.at(13, 4)), 15);
    EXPECT_EQ(tty::pc_background(refused.screen.at(13, 4)), 1);
    s->keys({"x"});
    Session::Wait back = s->wait_for([](const Screen& screen) {
        return screen.text(13, 4, 24) == std::string(24, ' ') && screen.cursor_row == 11;
    });
    ASSERT_TRUE(back) << back.screen.dump();
    EXPECT_EQ(back.screen.text(11, 8, 5), "65541");
    EXPECT_EQ(back.screen.cursor_column, 8);
    // Mended there, it goes out to the node typed.
    s->type("7");
    s->keys({"F1"});
    const std::optional<std::string> sent =
        packet(fixture::disk_folder(root.path(), "NET\\") + "/P-0-0.NET");
    ASSERT_TRUE(sent) << s->capture().dump();
    EXPECT_EQ(le16(*sent, 0), 7u);  // to_node
}

TEST(TtySent, TheKeyAfterSentToOnlyTakesTheNoticeAway) {
    fixture::TempDir root;
    fixture::make_bbs_tree(root.path(), one_network());
    auto s = start(root.path());
    ASSERT_TRUE(open_ssm(*s));
    s->type("hello");
    s->keys({"F1"});
    ASSERT_TRUE(s->wait_for_text(24, 18, "Sent to #1 @1 on TESTNET: P-0-0.NET"));
    s->keys({"Escape"});
    Session::Wait back = s->wait_for_text(24, 18, "Current Network Status Is @1 on TESTNET");
    ASSERT_TRUE(back) << back.screen.dump();
    EXPECT_TRUE(s->wait_until_still());
    EXPECT_EQ(s->exit_code(), std::nullopt) << "Esc on the notice ended the run";
    EXPECT_EQ(s->capture().text(7, 25, 10), "  1. Email");
    s->keys({"Escape"});
    EXPECT_EQ(s->wait_for_exit(), 0);
}

TEST(TtyPicker, TheHighlightStartsOnTheCurrentNetwork) {
    fixture::TempDir root;
    fixture::make_bbs_tree(root.path(), fixture::three_networks());
    fixture::write_text(root / "NOTE.TXT", "A note.\r\n");
    auto s = start(root.path());
    s->keys({"6", "Enter"});
    ASSERT_TRUE(s->wait_for_text(6, 37, "TestNet"));
    s->keys({"Down", "Enter"});
    ASSERT_TRUE(s->wait_for_text(24, 18, "Current Network Status Is @42 on TestNet"));

    s->keys({"1", "Enter"});
    Session::Wait picker = s->wait_for_text(6, 37, "TestNet");
    ASSERT_TRUE(picker);
    EXPECT_TRUE(s->wait_until_still());
    const Screen shown = s->capture();
    EXPECT_EQ(tty::pc_background(shown.at(6, 37)), 7) << shown.dump();  // TestNet lit
    EXPECT_EQ(tty::pc_background(shown.at(5, 37)), 1);
    s->keys({"Enter"});
    ASSERT_TRUE(s->wait_for_text(15, 33, "[ F1 to Save ]"));
    s->keys({"BTab"});
    s->type("NOTE.TXT");
    s->keys({"F1"});
    ASSERT_TRUE(packet(fixture::disk_folder(root.path(), "NET\\TESTNET\\") + "/P-0-0.NET"))
        << s->capture().dump();
    EXPECT_TRUE(s->wait_for_text(24, 18, "Sent to #1 @42 on TestNet: P-0-0.NET"));
    EXPECT_TRUE(
        fixture::list_directory(fixture::disk_folder(root.path(), "NET\\WWIVNET\\")).empty());
}

// 25 networks from networks.json with names of 27 characters: the window
// keeps to rows 4..23 (off the status line) and is as wide as the names.
TEST(TtyPicker, ManyLongNamesKeepTheWindowOffTheStatusLine) {
    std::vector<fixture::NetworkEntry> networks;
    for (int i = 0; i < 25; ++i) {
        char name[40];
        std::snprintf(name, sizeof name, "Network number %02d long name", i);
        networks.push_back({name, "net/n" + std::to_string(i) + "/", 1});
    }
    fixture::TempDir root;
    fixture::make_bbs_tree(root.path(), fixture::wwiv5_layout(networks));
    auto s = start(root.path());
    const std::string status = s->capture().row_text(24);
    s->keys({"6", "Enter"});
    Session::Wait open = s->wait_for_text(21, 37, "Network number 16 long name");
    ASSERT_TRUE(open) << open.screen.dump();
    EXPECT_TRUE(s->wait_until_still());
    const Screen shown = s->capture();
    EXPECT_EQ(shown.row_text(24), status);
    EXPECT_EQ(shown.text(5, 37, 28), "Network number 00 long name ");
    EXPECT_EQ(shown.text(22, 36, 1), "└");
    EXPECT_EQ(shown.text(22, 66, 1), "┘");
    EXPECT_EQ(shown.text(5, 66, 1), "│");
    s->keys({"End"});
    EXPECT_TRUE(s->wait_for_text(21, 37, "Network number 24 long name"));
    EXPECT_EQ(s->capture().row_text(24), status);
    s->keys({"Enter"});
    EXPECT_TRUE(s->wait_for_text(24, 18, "Current Network Status Is @1 on Network number "));
}

// The e-mail form's messages of sending stand on its last line (row 14 from
// column 7) inside the frame, not over it from column 0.
TEST(TtyEmail, TheMessagesOfSendingStandInsideTheFrame) {
    struct Case {
        const char* what;
        std::string file, text, message;
        bool sent;
    };
    const Case cases[] = {
        {"a missing file", "nosuch.txt", "", "nosuch.txt not found.", false},
        {"a cut text", "BIG.TXT", std::string(40000, 'a'), "Message truncated by ", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fixture::TempDir root;
        fixture::make_bbs_tree(root.path(), one_network());
        if (!c.text.empty())
            fixture::write_text(root / c.file, c.text);
        auto s = start(root.path());
        s->keys({"1", "Enter"});
        ASSERT_TRUE(s->wait_for_text(5, 37, "TESTNET"));
        s->keys({"Enter"});
        ASSERT_TRUE(s->wait_for_text(15, 33, "[ F1 to Save ]"));
        s->keys({"BTab"});
        s->type(c.file);
        s->keys({"F1"});
        Session::Wait told = s->wait_for_text(14, 7, c.message);
        ASSERT_TRUE(told) << told.screen.dump();
        EXPECT_EQ(told.screen.text(14, 5, 1), "│");
        EXPECT_EQ(told.screen.text(14, 75, 1), "│");
        EXPECT_EQ(told.screen.text(13, 12, static_cast<int>(c.file.size())), c.file);
        s->keys({"x"});
        if (c.sent) {
            EXPECT_TRUE(s->wait_for_text(24, 18, "Sent to #1 @1 on TESTNET: P-0-0.NET"));
        } else {
            EXPECT_TRUE(s->wait_for_text(7, 25, "  1. Email"));
            EXPECT_TRUE(s->wait_until_still());
            EXPECT_TRUE(
                fixture::list_directory(fixture::disk_folder(root.path(), "NET\\")).empty());
        }
    }
}

// An empty networks.json: the status line and the form name the file read,
// and "(null)" is nowhere.
TEST(TtyStatus, AnEmptyNetworkListIsNamedByItsFile) {
    fixture::TempDir root;
    fixture::make_bbs_tree(root.path(), fixture::wwiv5_layout({}));
    auto s = start(root.path());
    Session::Wait status =
        s->wait_for_text(24, 18, "Current Network Status Is: no network in data/networks.json");
    ASSERT_TRUE(status) << status.screen.dump();
    s->keys({"2", "Enter"});
    s->keys({"Enter"});  // the picker has nothing to choose
    Session::Wait form =
        s->wait_for_text(11, 4, "No network in data/networks.json; nothing can be sent.");
    ASSERT_TRUE(form) << form.screen.dump();
    EXPECT_FALSE(form.screen.contains("(null)"));
    s->keys({"x"});
    EXPECT_TRUE(s->wait_for_text(7, 25, "  1. Email"));
    EXPECT_FALSE(s->capture().contains("(null)"));
}

}  // namespace
