// The built program in a real terminal (tmux at 80x25) on the trees WWIV 5
// makes: config.json and networks.json, alone or beside the DAT files,
// networks of other kinds than WWIVnet, and a node list in a network's folder.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/bbs_fixture.h"
#include "support/tty_harness.h"
#include "wwiv/tree/config_json.h"
#include "wwiv/tree/little_endian.h"

namespace {

using fixture::BbsLayout;
using fixture::NetworkEntry;
using tty::Screen;
using tty::Session;

// Starts the built program in a terminal against a tree made in a temporary folder, steers it with
// keys, and judges it by the screen and by the packet files it leaves. Sessions come from
// start_in; main_menu_with, open_form, form_open and sent_report then follow the program from
// screen to screen, while wait_for_packet watches the network's folder. The program runs alongside
// the test, so keys are sent after the screen they are meant for has been seen. The refusal tests
// share one tree with two networks, a node list and a logging editor, built by start_refusing.
constexpr std::uint8_t kFtn = 1;
constexpr std::size_t kHeaderSize = 24;
// Empties a number field whether it opens empty or showing its value.
const std::vector<std::string> kClearField = {"End",    "BSpace", "BSpace",
                                              "BSpace", "BSpace", "BSpace"};

// Gives the exact text main_menu_with looks for: node 11 on wwivnet becomes "Current Network
// Status Is @11 on wwivnet". Only the entry's node and name count, so a caller may leave the
// directory empty.
std::string status_of(const NetworkEntry& network) {
    return "Current Network Status Is @" + std::to_string(network.own_node) + " on " + network.name;
}

using wwiv::le16;

std::uint32_t length_of(const std::string& packet) {
    // The text length is a 32-bit little-endian number at offset 18 of the header, so the string
    // must already hold that part of it.
    return wwiv::le32(packet, 18);
}

// The packet file once it holds one whole packet.
std::optional<std::string> wait_for_packet(const std::string& path) {
    return tty::wait_for_file(path, [](const std::string& bytes) {
        // The header's size is tested first because length_of reads inside the header. The
        // equality then turns away a file still being written: an SSM of "Hello there" is complete
        // at 24 + 11 = 35 bytes. A file with a second packet would not match either.
        return bytes.size() >= kHeaderSize && bytes.size() == kHeaderSize + length_of(bytes);
    });
}

std::unique_ptr<Session> start_in(const std::string& root, std::vector<std::string> env = {}) {
    // EDITOR is taken out so that the tester's own setting cannot change the result;
    // start_refusing names its editor through env instead. The session is on the heap so that
    // Refusing can hold an empty pointer until its tree is ready.
    return std::make_unique<Session>(tty::SessionOptions{
        .program = VORTELIX_BINARY, .cwd = root, .env = env, .unset = {"EDITOR"}});
}

// Waits for the main menu with the status line given.
::testing::AssertionResult main_menu_with(Session& s, const std::string& status) {
    Session::Wait wait = s.wait_for([&](const Screen& screen) {
        // Both parts must be on one screen. The status is compared with the whole rest of row 24,
        // 62 cells from column 18, so remains of a longer line fail: "Current Network Status Is @5
        // on TESTNET" has 39 characters and needs 23 blanks after it. A status of more than 62
        // characters must not be passed, since the unsigned subtraction would wrap.
        return screen.text(7, 25, 10) == "  1. Email" &&
               screen.text(24, 18, 80 - 18) == status + std::string(62 - status.size(), ' ');
    });
    return wait ? ::testing::AssertionSuccess()
                : ::testing::AssertionFailure() << "no main menu showing \"" << status << "\"\n"
                                                << wait.screen.dump();
}

// Waits for the status line's report of a packet sent to the own node's
// user 1 ... or whoever `to` names, e.g. "#3 @7".
::testing::AssertionResult sent_report(Session& s, const std::string& to, const std::string& net) {
    // The name P-0-0.NET is that of the first packet in a folder, so this fits a session's first
    // message to a network. A message refused before it does not count, as it leaves no packet.
    const std::string report = "Sent to " + to + " on " + net + ": P-0-0.NET";
    Session::Wait wait = s.wait_for([&](const Screen& screen) {
        return screen.row_text(24).find(report) != std::string::npos;
    });
    return wait ? ::testing::AssertionSuccess()
                : ::testing::AssertionFailure() << "no report \"" << report << "\"\n"
                                                << wait.screen.dump();
}

// Main menu item, then the picker's network (0-based), then the form.
void open_form(Session& s, const std::string& item, int network) {
    s.keys({item, "Enter"});
    // Waits for the corner of the picker's frame, or the Down and Enter keys could reach the menu
    // instead. A failure here leaves just this helper, which is why callers go on to check for the
    // form or the notice themselves.
    ASSERT_TRUE(s.wait_for([](const Screen& screen) { return screen.at(4, 36).glyph == "┌"; }));
    // The picker opens on network 0, so 0 needs no Down and 1 needs one.
    for (int i = 0; i < network; ++i)
        s.keys({"Down"});
    s.keys({"Enter"});
}

::testing::AssertionResult form_open(Session& s, int save_row) {
    // The button's row tells the forms apart: callers pass 14 for the SSM form (item 2) and 15 for
    // the e-mail form (item 1).
    Session::Wait wait = s.wait_for_text(save_row, 33, "[ F1 to Save ]");
    return wait ? ::testing::AssertionSuccess()
                : ::testing::AssertionFailure() << "no form\n"
                                                << wait.screen.dump();
}

// ---------------------------------------------------------------------------

TEST(TtyWwiv5Trees, TheStatusLineAndThePacketsFollowTheFilesWwivReads) {
    struct Case {
        const char* what;
        // Builds the tree under the root and returns the entry it was built from, so the expected
        // node, name and folder cannot drift from the files. It is a function because the last
        // case needs the root's path inside its entry.
        std::function<NetworkEntry(const std::string& root)> make;  // the network 0 expected
    };
    const std::vector<Case> cases = {
        {"config.json and networks.json only, as WWIV 5 sets a tree up",
         [](const std::string& root) {
             NetworkEntry net{"wwivnet", "net/wwivnet/", 11};
             fixture::make_bbs_tree(root, fixture::wwiv5_layout({net}));
             return net;
         }},
        {"the JSON files beside DAT files that name other folders and networks",
         [](const std::string& root) {
             BbsLayout old;
             old.networks = {{"OldNet", "NET\\OLD\\", 9}};
             fixture::make_bbs_tree(root, old);
             NetworkEntry net{"newnet", "net/new", 12};
             // The second call adds the JSON files to the tree that already has the DAT files.
             // Expecting newnet @12 and not OldNet @9 shows that the JSON files win. The directory
             // "net/new" also lacks its final separator.
             fixture::make_bbs_tree(root, fixture::wwiv5_layout({net}));
             return net;
         }},
        {"CONFIG.DAT with networks.json beside NETWORKS.DAT",
         [](const std::string& root) {
             BbsLayout old;
             old.networks = {{"OldNet", "NET\\OLD\\", 9}};
             fixture::make_bbs_tree(root, old);
             NetworkEntry net{"jsonnet", "NET\\JSON\\", 13};
             fixture::write_text(root + "/DATA/networks.json", fixture::networks_json({net}));
             // The tree was built for OldNet alone, so the folder of the network named in
             // networks.json has to be made here for the packet to land in.
             fixture::make_directories(root + "/NET/JSON");
             return net;
         }},
        {"the DAT files only",
         [](const std::string& root) {
             BbsLayout old;
             old.networks = {{"DatNet", "NET\\DAT\\", 3}};
             fixture::make_bbs_tree(root, old);
             return old.networks[0];
         }},
        {"absolute data directory and network folder, no final separators",
         [](const std::string& root) {
             NetworkEntry net{"absnet", root + "/srv/net/abs", 14};
             BbsLayout layout = fixture::wwiv5_layout({net});
             layout.data_directory = root + "/srv/data";
             fixture::make_bbs_tree(root, layout);
             return net;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Declared before the session, so it is destroyed after it: the program is gone before its
        // tree is removed.
        fixture::TempDir root;
        const NetworkEntry net = c.make(root.path());
        auto session = start_in(root.path());
        Session& s = *session;
        ASSERT_TRUE(main_menu_with(s, status_of(net)));

        // An SSM sent at once lands in the network's folder.
        open_form(s, "2", 0);
        ASSERT_TRUE(form_open(s, 14));
        // Nothing is typed first: the form opens addressed to user 1 at the own node, as the
        // report checked below confirms.
        s.keys({"F1"});
        // The entry spells its directory as the tree's files do, with backslashes, as an absolute
        // path or without a final separator; this turns it into the folder on disk.
        const std::string folder = fixture::disk_folder(root.path(), net.directory);
        std::optional<std::string> packet = wait_for_packet(folder + "/P-0-0.NET");
        ASSERT_TRUE(packet) << "no packet in " << folder;
        EXPECT_EQ(le16(*packet, 4), net.own_node);  // from the own node
        ASSERT_TRUE(sent_report(s, "#1 @" + std::to_string(net.own_node), net.name));
        s.keys({"Escape"});  // takes the report away and does nothing else
        // The menu must be back with its plain status line before the next Escape, because that
        // one ends the program.
        ASSERT_TRUE(main_menu_with(s, status_of(net)));
        s.keys({"Escape"});
        EXPECT_EQ(s.wait_for_exit(), 0);
    }
}

TEST(TtyWwiv5Startup, AJsonFileThatCannotBeUsedEndsWithOneLineNamingItAndCode2) {
    const std::string config = fixture::config_json(fixture::wwiv5_layout({}));
    // Half of a good file is broken JSON. The expected message takes its reason from the parser
    // itself, so the test checks how the error is reported and not the parser's wording.
    const std::string cut = config.substr(0, config.size() / 2);
    struct Case {
        const char* what;
        const char* file;
        std::string text;
        std::string message;
        // When false, the colour is simply not checked; it does not claim that the message is
        // plain.
        bool light_red;
    };
    const Case cases[] = {
        {"config.json cut short", "config.json", cut,
         "config.json: " + wwiv::parse_config_json(cut).error + ".", true},
        {"config.json without datadir", "config.json", R"({"version": 1, "config": {}})",
         "config.json: config.datadir is missing.", true},
        {"networks.json entry without sysnum", "data/networks.json",
         R"({"networks": [{"type": "wwivnet", "name": "n", "dir": "n/"}]})",
         "data/networks.json: networks[0].sysnum is missing.", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(c.message.find('\n'), std::string::npos);
        fixture::TempDir root;
        BbsLayout layout = fixture::wwiv5_layout({{"wwivnet", "net/wwivnet/", 1}});
        layout.dat_files = true;  // a good CONFIG.DAT and NETWORKS.DAT do not stand in
        fixture::make_bbs_tree(root.path(), layout);
        // Written after the tree, so that it replaces the good file of the same name.
        fixture::write_text(root / c.file, c.text);
        auto session = start_in(root.path());
        EXPECT_EQ(session->wait_for_exit(), 2);
        // The line, wrapped by the terminal where it is longer than a row, and
        // nothing else: no screen was drawn.
        Session::Wait wait = session->wait_for([&](const Screen& screen) {
            std::string all;
            for (int r = 0; r < screen.rows; ++r)
                all += screen.row_text(r);
            // The rows are joined into one string, so a message that wraps still compares as one
            // piece: 90 characters would fill row 0 and ten cells of row 1. Everything after it
            // must be blank, which rules out any drawn screen.
            return all == c.message + std::string(all.size() - c.message.size(), ' ');
        });
        ASSERT_TRUE(wait) << wait.screen.dump();
        if (c.light_red) {
            for (std::size_t i = 0; i < c.message.size(); ++i) {
                // Finds the cell again after wrapping at 80 columns: character 85 is at row 1,
                // column 5.
                const int row = int(i) / 80, column = int(i) % 80;
                EXPECT_EQ(tty::pc_foreground(wait.screen.at(row, column)), 12)
                    << "row " << row << " column " << column;
            }
        }
    }
}

// ---------------------------------------------------------------------------

// Logs each start, then writes a short text: the editor must not run for a
// message that is refused.
constexpr const char* kEditorScript = R"sh(#!/bin/sh
echo "started with ${1##*/}" >>"$VX_EDITOR_LOG"
printf 'Written in the editor.\r\n' >"$1"
)sh";

// The session is the last member and so is destroyed first, before the folders the program works
// in. start_refusing fills the struct through a reference because ASSERT_TRUE needs a function
// returning void.
struct Refusing {
    fixture::TempDir root;
    fixture::TempDir bin;
    std::string editor_log;
    std::unique_ptr<Session> session;
};

// WWIVnet TESTNET (own node 5, node list with nodes 1 and 7) and FIDONET.
void start_refusing(Refusing& r) {
    const std::vector<NetworkEntry> networks = {{"TESTNET", "net/testnet/", 5},
                                                {"FIDONET", "net/fido/", 0, kFtn}};
    fixture::make_bbs_tree(r.root.path(), fixture::wwiv5_layout(networks));
    // Written once the tree exists, since it goes into the network's folder. The own node 5 is
    // left out of the list on purpose: the e-mail test relies on that.
    fixture::write_bytes(r.root / "net/testnet/bbsdata.net",
                         fixture::node_list_image({{1, 1}, {7, 1}}));
    tty::write_script(r.bin / "vx-editor", kEditorScript);
    r.editor_log = r.bin / "editor.log";
    // The script's folder comes first in PATH, so the bare name vx-editor is found there; the
    // usual PATH follows it.
    r.session = start_in(r.root.path(), {"EDITOR=vx-editor", "VX_EDITOR_LOG=" + r.editor_log,
                                         "PATH=" + r.bin.path() + ":" + std::getenv("PATH")});
    ASSERT_TRUE(main_menu_with(*r.session, status_of(networks[0])));
}

// FTN has no SSM; its e-mail is netmail (tty_mail_test.cpp).
TEST(TtyRefusal, TheSsmFormDoesNotOpenOnAnFtnNetworkAndNothingIsWritten) {
    struct Form {
        const char* item;
        int notice_column;
    };
    for (const Form& form : {Form{"2", 4}}) {
        SCOPED_TRACE(form.item);
        Refusing r;
        // An ASSERT inside start_refusing returns from that function alone. This macro ends the
        // test as well, before a session that may not have been started is used.
        ASSERT_NO_FATAL_FAILURE(start_refusing(r));
        Session& s = *r.session;
        open_form(s, form.item, 1);
        const std::string text = "FIDONET is not a WWIVnet network; nothing was sent.";
        Session::Wait shown = s.wait_for_text(11, form.notice_column, text);
        ASSERT_TRUE(shown) << shown.screen.dump();
        EXPECT_EQ(tty::pc_foreground(shown.screen.at(11, form.notice_column)), 15);
        EXPECT_EQ(tty::pc_background(shown.screen.at(11, form.notice_column)), 1);
        EXPECT_FALSE(shown.screen.contains("[ F1 to Save ]")) << shown.screen.dump();
        // The message waits for a key; the main menu then comes back.
        // The menu stays under the message, so wait for the message to go.
        s.keys({"x"});
        Session::Wait gone = s.wait_for([&](const Screen& now) { return !now.contains(text); });
        EXPECT_TRUE(gone) << gone.screen.dump();
        // The network picked stays the current one even though its form was refused, so the status
        // now reads "@0 on FIDONET".
        ASSERT_TRUE(main_menu_with(s, status_of({"FIDONET", "", 0})));
        EXPECT_TRUE(fixture::list_directory(r.root / "net/fido").empty());
        EXPECT_FALSE(std::filesystem::exists(r.editor_log));
    }
}

TEST(TtyRefusal, AnSsmToANodeOutsideTheNodeListIsHeldInTheFormUntilPutRight) {
    Refusing r;
    ASSERT_NO_FATAL_FAILURE(start_refusing(r));
    Session& s = *r.session;
    open_form(s, "2", 0);
    ASSERT_TRUE(form_open(s, 14));
    // The form opens in the user field; Tab leads to the node and then to the message. The packet
    // read at the end proves where each text went.
    s.type("3");
    s.keys({"Tab"});
    s.type("99");
    s.keys({"Tab"});
    s.type("Hello there");
    ASSERT_TRUE(s.wait_for_text(12, 8, "Hello there"));
    s.keys({"F1"});

    const std::string text = "Node @99 is not in TESTNET's node list; nothing was sent.";
    Session::Wait shown = s.wait_for_text(13, 4, text);
    ASSERT_TRUE(shown) << shown.screen.dump();
    EXPECT_EQ(shown.screen.text(12, 8, 11), "Hello there");
    // The node list is still the folder's one file, so the refusal left no packet behind, not even
    // a partial one.
    EXPECT_TRUE(fixture::list_directory(r.root / "net/testnet") ==
                std::vector<std::string>{"bbsdata.net"});

    // A key takes the message away; the form is still there, in its Node field.
    s.keys({"x"});
    // Waits for the row to be blank and for the cursor to be in the Node field's row, since a key
    // sent too early would be spent on the notice.
    Session::Wait back = s.wait_for([](const Screen& screen) {
        return screen.text(13, 3, 76) == std::string(76, ' ') && screen.cursor_row == 11;
    });
    ASSERT_TRUE(back) << back.screen.dump();
    EXPECT_EQ(back.screen.text(14, 33, 14), "[ F1 to Save ]");
    EXPECT_EQ(back.screen.text(12, 8, 11), "Hello there");
    // End and five BSpace clear up to five digits, enough for any 16-bit node. Without this the 7
    // would be added to the refused 99.
    s.keys(kClearField);
    s.type("7");
    s.keys({"F1"});

    std::optional<std::string> packet = wait_for_packet(r.root / "net/testnet/P-0-0.NET");
    ASSERT_TRUE(packet);
    EXPECT_EQ(le16(*packet, 0), 7u);  // to node 7
    EXPECT_EQ(le16(*packet, 2), 3u);  // to user 3
    EXPECT_EQ(packet->substr(kHeaderSize), "Hello there");
    ASSERT_TRUE(sent_report(s, "#3 @7", "TESTNET"));
}

TEST(TtyRefusal, AnEmailToANodeOutsideTheNodeListIsRefusedBeforeTheEditorRuns) {
    Refusing r;
    ASSERT_NO_FATAL_FAILURE(start_refusing(r));
    Session& s = *r.session;
    open_form(s, "1", 0);
    ASSERT_TRUE(form_open(s, 15));
    s.keys({"Tab"});
    s.type("99");
    s.keys({"Tab"});
    s.type("A title kept");
    ASSERT_TRUE(s.wait_for_text(12, 12, "A title kept"));
    s.keys({"F1"});

    const std::string text = "Node @99 is not in TESTNET's node list; nothing was sent.";
    Session::Wait shown = s.wait_for_text(14, 7, text);
    ASSERT_TRUE(shown) << shown.screen.dump();
    // The script creates its log at its first start, so no log means no start. It is checked once
    // the notice is up, when the program has already decided.
    EXPECT_FALSE(std::filesystem::exists(r.editor_log));
    s.keys({"x"});
    ASSERT_TRUE(s.wait_for([](const Screen& screen) {
        return screen.text(14, 6, 69) == std::string(69, ' ') && screen.cursor_row == 11;
    }));
    // The own node, by an emptied field, is always known, though not in the list.
    s.keys(kClearField);
    s.keys({"F1"});

    std::optional<std::string> packet = wait_for_packet(r.root / "net/testnet/P-0-0.NET");
    ASSERT_TRUE(packet);
    EXPECT_EQ(le16(*packet, 0), 5u);
    // The e-mail's text starts with the title, ended by a zero byte; what the editor wrote comes
    // after it.
    const std::string body = packet->substr(kHeaderSize);
    EXPECT_EQ(body.substr(0, body.find('\0')), "A title kept");
    EXPECT_NE(body.find("Written in the editor.\r\n"), std::string::npos);
    std::optional<std::string> log = tty::read_file(r.editor_log);
    ASSERT_TRUE(log);
    EXPECT_EQ(*log, "started with VORTX.TMP\n");  // once, for the message sent
}

TEST(TtyRefusal, WithoutANodeListAnyNodeIsSentAsBefore) {
    Refusing r;
    ASSERT_NO_FATAL_FAILURE(start_refusing(r));
    // The list goes while the program is already at its main menu. Node 99 is accepted all the
    // same, so the list is consulted after start-up and not remembered from it.
    std::filesystem::remove(r.root / "net/testnet/bbsdata.net");
    Session& s = *r.session;
    open_form(s, "2", 0);
    ASSERT_TRUE(form_open(s, 14));
    s.keys({"Tab"});
    s.type("99");
    s.keys({"F1"});
    std::optional<std::string> packet = wait_for_packet(r.root / "net/testnet/P-0-0.NET");
    ASSERT_TRUE(packet);
    EXPECT_EQ(le16(*packet, 0), 99u);
}

}  // namespace
