// The built program in a real terminal (tmux at 80x25), on what a sysop
// trips on in daily use: a kept addressee that the first digit replaces, a
// number too large for WWIV, the picker's start, its many networks and its
// keys, the key after "Sent to", the messages of sending inside the form's
// frame, an empty network list, shadows without colours, a LOCAL.NET spelled
// otherwise; and the forms' last line and the notices that stand until a
// key: a notice's key does nothing else, Esc on a refusal closes the form,
// the newer forms keep what was typed after any refusal, a refusal clears
// the line and keeps inside the frame, a line too long for the row is
// shortened in a name keeping its end, and the netmail form keeps its
// addressee.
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

constexpr std::uint8_t kFtn = 1;

fixture::BbsLayout one_ftn_network() {
    fixture::BbsLayout layout;
    layout.networks = {{"FidoNet", "NET\\", 1, kFtn}};
    return layout;
}

std::string net_folder(const fixture::TempDir& root) {
    return fixture::disk_folder(root.path(), "NET\\");
}

// The main menu stands, and the program has not ended.
::testing::AssertionResult at_main_menu(Session& s) {
    const Session::Wait menu = s.wait_for([](const Screen& screen) {
        return screen.text(7, 25, 10) == "  1. Email" && !screen.contains("[ F1 to Save ]");
    });
    if (!menu)
        return ::testing::AssertionFailure() << "no main menu\n" << menu.screen.dump();
    if (!s.wait_until_still() || s.exit_code())
        return ::testing::AssertionFailure() << "the run ended\n" << s.capture().dump();
    return ::testing::AssertionSuccess();
}

// Text from a column to the frame's edge at column 75, trailing blanks dropped.
std::string line_in_frame(const Screen& s, int row, int column) {
    std::string text = s.text(row, column, 75 - column);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

// The netmail form of the first network, the fields typed in order, Tab
// between them.
::testing::AssertionResult open_netmail(Session& s, const std::vector<std::string>& fields) {
    s.keys({"1", "Enter", "Enter"});
    if (!s.wait_for_text(15, 33, "[ F1 to Save ]"))
        return ::testing::AssertionFailure() << "no form\n" << s.capture().dump();
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0)
            s.keys({"Tab"});
        s.type(fields[i]);
    }
    return ::testing::AssertionSuccess();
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

// On a terminal without colours the shadows show as blanks, as they read on
// a colour one (black on black), not as their glyphs: the picker's bottom
// row of π above all.
TEST(TtyMonochrome, TheShadowsShowAsBlanks) {
    fixture::TempDir root;
    fixture::make_bbs_tree(root.path(), one_network());
    Session s(tty::SessionOptions{.program = VORTELIX_BINARY,
                                  .cwd = root.path(),
                                  .env = {"TERM=vt100"},
                                  .unset = {"VISUAL", "EDITOR"}});
    ASSERT_TRUE(s.wait_for_text(7, 25, "  1. Email"));
    s.keys({"6", "Enter"});
    ASSERT_TRUE(s.wait_for_text(5, 37, "TESTNET"));
    const Screen shown = s.wait_until_still().screen;
    EXPECT_FALSE(shown.contains("π")) << shown.dump();
    // The picker's shadow: rows 5 and 6 at column 35, row 7 from 35 to 53;
    // the menu's: column 22 from row 7, row 15 from column 22.
    EXPECT_EQ(shown.text(7, 35, 19), std::string(19, ' ')) << shown.dump();
    EXPECT_EQ(shown.text(5, 35, 1) + shown.text(6, 35, 1), "  ");
    EXPECT_EQ(shown.text(15, 22, 34), std::string(34, ' '));
    EXPECT_EQ(shown.text(10, 22, 1), " ");
    EXPECT_EQ(shown.text(3, 0, 3), "▓▓▓");  // the backdrop keeps its shade
    s.keys({"Enter"});
    EXPECT_TRUE(s.wait_for_text(24, 18, "Current Network Status Is @1 on TESTNET"));
}

// "Run network files" starts NETWORK2 for a LOCAL.NET in any letter case, as
// DOS-era network programs read it; that WWIV 5's network2 reads only
// local.net stands in the status line's place until a key, which does
// nothing else.
TEST(TtyRun, ALocalNetInCapitalsStartsNetwork2AndItsSpellingIsSaid) {
    fixture::TempDir root;
    fixture::make_bbs_tree(root.path(), one_network());
    fixture::write_text(fixture::disk_folder(root.path(), "NET\\") + "/LOCAL.NET", "");
    const std::string marker = root / "network2.ran";
    tty::write_script(root / "NETWORK2", "#!/bin/sh\necho \"$@\" > '" + marker + "'\n");
    auto s = start(root.path());
    s->keys({"5", "Enter"});
    const std::string note = "NET/LOCAL.NET: WWIV 5's network2 reads only local.net.";
    Session::Wait told = s->wait_for_text(24, 18, note);
    ASSERT_TRUE(told) << told.screen.dump();
    EXPECT_EQ(tty::read_file(marker), ".0\n");
    s->keys({"Escape"});
    EXPECT_TRUE(s->wait_for_text(24, 18, "Current Network Status Is @1 on TESTNET"));
    EXPECT_TRUE(s->wait_until_still());
    EXPECT_EQ(s->exit_code(), std::nullopt) << "Esc on the note ended the run";
}

// The picker with many networks: PgDn goes a page down, and a name's first
// letters typed move to it.
TEST(TtyPicker, PgDnAndTypedFirstLettersMoveThroughManyNetworks) {
    std::vector<fixture::NetworkEntry> networks;
    for (int i = 0; i < 40; ++i) {
        char name[24];
        std::snprintf(name, sizeof name, "Net %02d", i);
        networks.push_back({name, "net/n" + std::to_string(i) + "/", 1});
    }
    networks.push_back({"Zeta", "net/zeta/", 7});
    fixture::TempDir root;
    fixture::make_bbs_tree(root.path(), fixture::wwiv5_layout(networks));
    auto s = start(root.path());
    s->keys({"6", "Enter"});
    ASSERT_TRUE(s->wait_for_text(5, 37, "Net 00"));
    s->keys({"PageDown"});
    Session::Wait paged = s->wait_for_text(5, 37, "Net 17");
    ASSERT_TRUE(paged) << paged.screen.dump();
    EXPECT_EQ(tty::pc_background(paged.screen.at(5, 37)), 7);  // Net 17 lit
    EXPECT_EQ(s->bells(), 0);
    s->type("ze");
    Session::Wait typed = s->wait_for_text(21, 37, "Zeta");
    ASSERT_TRUE(typed) << typed.screen.dump();
    s->keys({"Enter"});
    EXPECT_TRUE(s->wait_for_text(24, 18, "Current Network Status Is @7 on Zeta"));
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

// "No active user" is a refusal of the form's like any other: it stands on
// the last line until a key, which only takes it away, and the form goes on
// in Title with what was typed; Esc then closes the form and the run goes
// on. (It once stood on the status line, the form closed, and its key went
// to the main menu: Enter opened E-mail, Esc ended the run.)
TEST(TtyNotices, NoActiveUserStandsOnTheFormsLastLineAndItsKeyDoesNothingElse) {
    for (const char* answer : {"Enter", "Escape"}) {
        SCOPED_TRACE(answer);
        fixture::TempDir root;
        fixture::make_bbs_tree(root.path(), one_network());
        fixture::write_text(root / "DATA/user.lst", fixture::user_list_image({}));
        auto s = start(root.path());
        s->keys({"4", "Enter", "1", "Enter"});
        ASSERT_TRUE(s->wait_for_text(13, 33, "[ F1 to Save ]"));
        s->type("To everyone");
        s->keys({"F1"});
        const std::string said = "DATA/user.lst holds no active user; nothing was sent.";
        Session::Wait refused = s->wait_for_text(12, 7, said);
        ASSERT_TRUE(refused) << refused.screen.dump();
        s->keys({answer});
        if (std::string(answer) == "Escape") {
            EXPECT_TRUE(at_main_menu(*s));
            continue;
        }
        Session::Wait back = s->wait_for([](const Screen& screen) {
            return screen.text(12, 7, 20) == std::string(20, ' ') && screen.cursor_row == 10;
        });
        ASSERT_TRUE(back) << back.screen.dump();
        EXPECT_EQ(back.screen.text(10, 12, 11), "To everyone");
        s->keys({"Escape"});
        EXPECT_TRUE(at_main_menu(*s));
        EXPECT_TRUE(fixture::list_directory(net_folder(root)).empty());
    }
}

// Esc closes a form, nothing sent, also while a refusal stands on its last
// line: one of the form's own checks (a number too large) and one of the
// sending (a post without a title). The addressee goes back as it was.
TEST(TtyForms, EscOnARefusalClosesTheFormWithNothingSent) {
    struct Case {
        const char* what;
        std::vector<std::string> open;
        std::string save_row_text;  // "[ F1 to Save ]" at its row and column 33
        int save_row;
        std::vector<std::string> keys;
        std::string typed;
        int refusal_row, refusal_column;
        std::string refusal;
    };
    const Case cases[] = {
        {"the SSM form's number too large",
         {"2", "Enter", "Enter"},
         "[ F1 to Save ]",
         14,
         {"Tab"},
         "65541",
         13,
         4,
         "Node 65541 is too large."},
        {"the post form's missing title",
         {"3", "Enter", "1", "Enter"},
         "[ F1 to Save ]",
         15,
         {},
         "GEN",
         14,
         7,
         "A post needs a title."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fixture::TempDir root;
        fixture::make_bbs_tree(root.path(), one_network());
        auto s = start(root.path());
        s->keys(c.open);
        ASSERT_TRUE(s->wait_for_text(c.save_row, 33, c.save_row_text));
        s->keys(c.keys);
        s->type(c.typed);
        s->keys({"F1"});
        Session::Wait refused = s->wait_for_text(c.refusal_row, c.refusal_column, c.refusal);
        ASSERT_TRUE(refused) << refused.screen.dump();
        s->keys({"Escape"});
        EXPECT_TRUE(at_main_menu(*s));
        EXPECT_TRUE(fixture::list_directory(net_folder(root)).empty());
    }
    // The SSM form again: the node typed was not kept.
    fixture::TempDir root;
    fixture::make_bbs_tree(root.path(), one_network());
    auto s = start(root.path());
    s->keys({"2", "Enter", "Enter"});
    ASSERT_TRUE(s->wait_for_text(14, 33, "[ F1 to Save ]"));
    s->keys({"Tab"});
    s->type("65541");
    s->keys({"F1"});
    ASSERT_TRUE(s->wait_for_text(13, 4, "Node 65541 is too large."));
    s->keys({"Escape"});
    ASSERT_TRUE(at_main_menu(*s));
    s->keys({"2", "Enter", "Enter"});
    ASSERT_TRUE(s->wait_for_text(14, 33, "[ F1 to Save ]"));
    EXPECT_EQ(s->wait_until_still().screen.text(11, 8, 5), "     ");
}

// The newer forms keep what was typed after a refusal of their text, as
// after the plan's, and go on in File: a file that is not there, then put
// right, goes out with the To, Address and Title typed before.
TEST(TtyForms, TheNetmailFormKeepsWhatWasTypedAfterAFileNotFound) {
    fixture::TempDir root;
    fixture::make_bbs_tree(root.path(), one_ftn_network());
    fixture::write_text(root / "note.txt", "Hello there.\r\n");
    auto s = start(root.path());
    ASSERT_TRUE(open_netmail(*s, {"Jane Roe", "21:2/200", "Kept", "nosuch.txt"}));
    s->keys({"F1"});
    Session::Wait refused = s->wait_for_text(14, 7, "nosuch.txt not found.");
    ASSERT_TRUE(refused) << refused.screen.dump();
    s->keys({"x"});
    Session::Wait back = s->wait_for([](const Screen& screen) {
        return screen.text(14, 7, 21) == std::string(21, ' ') && screen.cursor_row == 13;
    });
    ASSERT_TRUE(back) << back.screen.dump();
    EXPECT_EQ(back.screen.text(10, 14, 8), "Jane Roe");
    EXPECT_EQ(back.screen.text(11, 14, 8), "21:2/200");
    EXPECT_EQ(back.screen.text(12, 14, 4), "Kept");
    EXPECT_EQ(back.screen.text(13, 14, 10), "nosuch.txt");
    s->keys({"End"});
    s->keys(std::vector<std::string>(10, "BSpace"));
    s->type("note.txt");
    s->keys({"F1"});
    const std::optional<std::string> sent = packet(net_folder(root) + "/P-0-0.NET");
    ASSERT_TRUE(sent) << s->capture().dump();
    EXPECT_NE(sent->find(std::string("Jane Roe (21:2/200)\0Kept\0", 25)), std::string::npos);
}

// A refusal clears the last line before it stands there, and one too long
// for it takes the line above as well, inside the frame; the line under it
// comes back with the next key.
TEST(TtyForms, ARefusalClearsTheLastLineAndALongOneKeepsInsideTheFrame) {
    {
        SCOPED_TRACE("a post's missing title over the sub's line");
        fixture::TempDir root;
        fixture::make_bbs_tree(root.path(), one_network());
        auto s = start(root.path());
        s->keys({"3", "Enter", "1", "Enter"});
        ASSERT_TRUE(s->wait_for_text(15, 33, "[ F1 to Save ]"));
        s->type("NOSUCH");
        s->keys({"Tab"});
        const std::string sub_line =
            "Not a sub of TESTNET here: the post goes to the host you type.";
        ASSERT_TRUE(s->wait_for_text(14, 7, sub_line));
        s->keys({"F1"});
        Session::Wait refused = s->wait_for_text(14, 7, "A post needs a title.");
        ASSERT_TRUE(refused) << refused.screen.dump();
        EXPECT_EQ(line_in_frame(refused.screen, 14, 7), "A post needs a title.");
        s->keys({"x"});
        EXPECT_TRUE(s->wait_for_text(14, 7, sub_line));
    }
    {
        SCOPED_TRACE("an echo post's area without uplinks");
        fixture::TempDir root;
        fixture::make_bbs_tree(root.path(), one_ftn_network());
        auto s = start(root.path());
        s->keys({"3", "Enter", "1", "Enter"});
        ASSERT_TRUE(s->wait_for_text(15, 33, "[ F1 to Save ]"));
        s->type("NOLINK");
        s->keys({"Tab", "Tab"});
        s->type("T");
        s->keys({"F1"});
        Session::Wait refused = s->wait_for_text(13, 7, "No uplink for NOLINK: ");
        ASSERT_TRUE(refused) << refused.screen.dump();
        const Screen& shown = refused.screen;
        const std::string said = line_in_frame(shown, 13, 7) + " " + line_in_frame(shown, 14, 7);
        EXPECT_TRUE(said.ends_with("; networkf would send it nowhere; nothing was sent.")) << said;
        for (int row : {13, 14}) {
            EXPECT_EQ(shown.text(row, 5, 2), "│ ");
            EXPECT_EQ(shown.text(row, 74, 2), " │");
        }
        s->keys({"x"});
        // The Area field's line comes back with it.
        Session::Wait back = s->wait_for_text(13, 6, "File");
        EXPECT_TRUE(back) << back.screen.dump();
    }
}

// A line too long for the row is shortened in the name it holds, keeping
// its end: here the addressee's name, so that the file stays; and the
// netmail form keeps To and Address for the next message.
TEST(TtyForms, SentToALongNameKeepsTheFileAndTheNextNetmailTheAddressee) {
    fixture::TempDir root;
    fixture::make_bbs_tree(root.path(), one_ftn_network());
    fixture::write_text(root / "note.txt", "Hello there.\r\n");
    auto s = start(root.path());
    const std::string name = "Bartholomew Quincy Featherstonehaugh";  // 36, the most
    ASSERT_TRUE(open_netmail(*s, {name, "32767:32767/32767.1", "First", "note.txt"}));
    s->keys({"F1"});
    const std::string sent =
        "Sent to Bartholo...Featherstonehaugh (32767:32767/32767.1) on FidoNet: P-0-0.NET";
    Session::Wait told = s->wait_for_text(24, 0, sent);
    ASSERT_TRUE(told) << told.screen.dump();
    s->keys({"x"});
    ASSERT_TRUE(at_main_menu(*s));

    s->keys({"1", "Enter", "Enter"});
    ASSERT_TRUE(s->wait_for_text(15, 33, "[ F1 to Save ]"));
    Session::Wait kept = s->wait_for_text(11, 14, "32767:32767/32767.1");
    ASSERT_TRUE(kept) << kept.screen.dump();
    EXPECT_EQ(kept.screen.text(10, 14, 36), name);
    s->keys({"Tab", "Tab"});
    s->type("Second");
    s->keys({"Tab"});
    s->type("note.txt");
    s->keys({"F1"});
    const std::optional<std::string> again = packet(net_folder(root) + "/P-0-1.NET");
    ASSERT_TRUE(again) << s->capture().dump();
    EXPECT_NE(again->find(name + " (32767:32767/32767.1)"), std::string::npos);
}

}  // namespace
