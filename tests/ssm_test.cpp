// The SSM form end to end, and the addressee it shares with the e-mail form.
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>

#include "support/form_session.h"
#include "ui/current_network.h"
#include "ui/email_form.h"
#include "ui/forms.h"
#include "ui/main_menu.h"
#include "ui/message_text.h"
#include "ui/netproc.h"
#include "ui/picker.h"
#include "ui/post_menu.h"
#include "ui/ssm_form.h"
#include "ui/startup.h"
#include "ui/state.h"
#include "video/headless.h"
#include "wwiv/tree/little_endian.h"

namespace {

using namespace form_session;

class SsmForm : public FormTest {
  protected:
    std::vector<Packet> packets_in(const std::string& file = "NET/P-0-0.NET") {
        return parse_packets(session->read(file));
    }
};

std::string le16(unsigned v) {
    return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
}
std::string le32(std::uint32_t v) {
    return le16(v & 0xFFFF) + le16(v >> 16);
}

TEST_F(SsmForm, UserNodeAndTextGiveTheDocumented29Bytes) {
    start();
    push_text("3");
    push_keys({kTab});
    push_text("20");
    push_keys({kTab});
    push_text("Hello");
    push_keys({kF1});
    std::time_t before = std::time(nullptr);
    ui::ssm_form();
    std::time_t after = std::time(nullptr);

    std::string file = session->read("NET/P-0-0.NET");
    ASSERT_EQ(file.size(), 29u);
    const std::uint32_t stamp = wwiv::le32(file, 14);
    EXPECT_GE(stamp, static_cast<std::uint32_t>(before));
    EXPECT_LE(stamp, static_cast<std::uint32_t>(after));
    // to_node 20, to_user 3, from_node 5, from_user 1, type 15, minor 0, list 0,
    // timestamp, length 5, method 0, then the text without a terminator.
    EXPECT_EQ(file, le16(20) + le16(3) + le16(5) + le16(1) + le16(15) + le16(0) + le16(0) +
                        le32(stamp) + le32(5) + le16(0) + "Hello");
    EXPECT_EQ(ui::shell_state, ui::ShellState::running);
}

TEST_F(SsmForm, F1AtOnceSendsTheHeaderAloneToUserOneAtTheOwnNode) {
    start();
    // A text typed into a form that was then closed is not kept.
    push_keys({kTab, kTab});
    push_text("left from last time");
    push_keys({kEsc});
    ui::ssm_form();
    push_keys({kF1});
    ui::ssm_form();
    auto packets = packets_in();
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0].to_user, 1);
    EXPECT_EQ(packets[0].to_node, 5);
    EXPECT_EQ(packets[0].length, 0u);
    EXPECT_EQ(session->read("NET/P-0-0.NET").size(), 24u);
}

TEST_F(SsmForm, TheTextHoldsSeventyCharactersAndNoMore) {
    start();
    push_keys({kTab, kTab});
    push_text(std::string(71, 'z'));
    push_keys({kF1});
    ui::ssm_form();
    EXPECT_EQ(video::headless_beep_count(), 1);
    auto packets = packets_in();
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0].length, 70u);
    EXPECT_EQ(packets[0].text, std::string(70, 'z'));
    EXPECT_EQ(video::headless_text(12, 8, 70), std::string(70, 'z'));
}

struct KeysCase {
    const char* what;
    std::vector<int> keys;
    std::uint16_t to_user, to_node;
    std::string text;
    int beeps = 0;
};
void PrintTo(const KeysCase& c, std::ostream* os) {
    *os << c.what;
}

class SsmKeys : public SsmForm, public ::testing::WithParamInterface<KeysCase> {};

TEST_P(SsmKeys, KeysEndFieldsAsTheirCodesSay) {
    start();
    push_keys(GetParam().keys);
    ui::ssm_form();
    auto packets = packets_in();
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0].to_user, GetParam().to_user);
    EXPECT_EQ(packets[0].to_node, GetParam().to_node);
    EXPECT_EQ(packets[0].text, GetParam().text);
    EXPECT_EQ(video::headless_beep_count(), GetParam().beeps);
    EXPECT_EQ(video::headless_pending_keys(), 0u);
}

std::vector<int> keys(const std::string& s, std::vector<int> tail = {}) {
    std::vector<int> all(s.begin(), s.end());
    all.insert(all.end(), tail.begin(), tail.end());
    return all;
}

INSTANTIATE_TEST_SUITE_P(
    Quirks, SsmKeys,
    ::testing::Values(
        // A character is never the key that shares its code (59 F1, 72 Up, 80 Down).
        KeysCase{"semicolon, H and P in User beep", keys("4;H1P", {kF1}), 41, 5, "", 3},
        KeysCase{"semicolon in Node beeps", keys("4\t9;", {kF1}), 4, 9, "", 1},
        KeysCase{"Up goes back from Node to User, which shows its number",
                 keys("1", {kDown, '2', kUp, '6', kF1}), 6, 2, ""},
        KeysCase{"semicolon is text in the SSM field", keys("\t\ta;b", {kF1}), 1, 5, "a;b"},
        KeysCase{"after a full text P beeps",
                 keys("\t\t" + std::string(70, 'y') + "P", {kTab, '8', kF1}), 8, 5,
                 std::string(70, 'y'), 1},
        KeysCase{"a revisited SSM field keeps its text", keys("\t\tab\t", {kUp, 'X', kF1}), 1, 5,
                 "Xb"},
        KeysCase{"Up from User goes round to SSM", keys("", {kUp, 'u', kF1}), 1, 5, "u"},
        KeysCase{"Tab after SSM comes back to User", keys("\t\t\t7", {kF1}), 7, 5, ""},
        // A number above 65535 is refused in its field, which the next digit
        // typed there replaces.
        KeysCase{"a node of 70000 is refused", keys("2\t70000", {kF1, 'x', '9', kF1}), 2, 9, ""},
        KeysCase{"each number too large in turn",
                 keys("99999\t65536", {kF1, 'x', '7', kF1, 'x', '8', kF1}), 7, 8, ""},
        KeysCase{"65535 is the largest", keys("65535\t65535", {kF1}), 65535, 65535, ""}));

// Esc in any field closes the form: nothing is written and the addressee
// kept from the last message is kept, whatever was typed before the Esc.
TEST_F(SsmForm, EscInAnyFieldClosesTheFormAndWritesNothing) {
    const std::vector<std::vector<int>> ways = {
        {kEsc},
        keys("3\t", {kEsc}),
        keys("3\t8\tnot sent", {kEsc}),
        keys("", {kUp, 'x', kDown, kEsc}),
    };
    for (const std::vector<int>& way : ways) {
        SCOPED_TRACE(way.size());
        session.reset();  // the old tree goes before the new one is entered
        start();
        ui::dest_user = 2;
        ui::dest_node = 9;
        ui::shell_state = ui::ShellState::left;
        push_keys(way);
        ui::ssm_form();
        EXPECT_TRUE(session->names_in("NET").empty());
        EXPECT_EQ(ui::dest_user, 2);
        EXPECT_EQ(ui::dest_node, 9);
        EXPECT_EQ(ui::shell_state, ui::ShellState::left);
        EXPECT_EQ(video::headless_beep_count(), 0);
        EXPECT_EQ(video::headless_pending_keys(), 0u);
    }
}

// The kept addressee is what goes out when its field is left alone, so the
// form shows it from the start.
TEST_F(SsmForm, TheKeptAddresseeIsOnTheScreenAndIsWhatGoesOut) {
    start();
    session->script("ed", editor_body("ed", "text"));
    session->set_editor("ed");
    // An e-mail to #5 @1, then an SSM that reaches its text with Up from User.
    push_text("5\t1");
    push_keys({kF1});
    ui::email_form();
    // The "Sent to" notice goes with a key of its own; closed at once, the
    // form still stands on the screen as it opened.
    push_keys({'k', kEsc});
    ui::ssm_form();
    EXPECT_EQ(video::headless_text(10, 8, 5), "5____") << screen_dump();
    EXPECT_EQ(video::headless_text(11, 8, 5), "1____") << screen_dump();
    push_keys({kUp});
    push_text("hi");
    push_keys({kF1});
    ui::ssm_form();
    auto ssm = packets_in("NET/P-0-1.NET");
    ASSERT_EQ(ssm.size(), 1u);
    EXPECT_EQ(ssm[0].to_user, 5);
    EXPECT_EQ(ssm[0].to_node, 1);
    EXPECT_EQ(ssm[0].text, "hi");
}

// Clearing a shown number stores 0, which still means the default.
TEST_F(SsmForm, AClearedNumberIsTheDefaultAgain) {
    start();
    ui::dest_user = 123;
    ui::dest_node = 77;
    push_keys({kExtended + 83, kExtended + 83, kExtended + 83, kTab, kExtended + 83, kExtended + 83,
               kF1});
    ui::ssm_form();
    auto packets = packets_in();
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0].to_user, 1);
    EXPECT_EQ(packets[0].to_node, 5);
}

TEST_F(SsmForm, EachMessageGetsAFileOfItsOwn) {
    start();
    for (int i = 0; i < 3; ++i) {
        // From the second on, the first key takes the last one's notice away.
        push_keys(i == 0 ? std::vector<int>{kF1} : std::vector<int>{'k', kF1});
        ui::ssm_form();
    }
    EXPECT_EQ(session->names_in("NET"),
              (std::vector<std::string>{"P-0-0.NET", "P-0-1.NET", "P-0-2.NET"}));
}

TEST_F(SsmForm, TheAddresseeCarriesOverBetweenSsmAndEmail) {
    start();
    session->script("ed", editor_body("ed", "text"));
    session->set_editor("ed");

    // SSM to user 2 at node 7, then an e-mail whose Node field is never entered.
    push_text("2\t7");
    push_keys({kF1});
    ui::ssm_form();
    push_keys({'k'});  // takes the "Sent to" notice away
    push_text("5");
    push_keys({kF1});
    ui::email_form();
    auto email = packets_in("NET/P-0-1.NET");
    ASSERT_EQ(email.size(), 1u);
    EXPECT_EQ(email[0].main_type, 2);
    EXPECT_EQ(email[0].to_user, 5);
    EXPECT_EQ(email[0].to_node, 7);

    // An e-mail to node 12, then an SSM with only the User field filled in.
    push_keys({'k'});
    push_text("1\t12");
    push_keys({kF1});
    ui::email_form();
    push_keys({'k'});
    push_text("9");
    push_keys({kF1});
    ui::ssm_form();
    auto ssm = packets_in("NET/P-0-3.NET");
    ASSERT_EQ(ssm.size(), 1u);
    EXPECT_EQ(ssm[0].main_type, 15);
    EXPECT_EQ(ssm[0].to_user, 9);
    EXPECT_EQ(ssm[0].to_node, 12);
}

TEST_F(SsmForm, TheFormIsDrawnAsLaidOut) {
    start();
    push_text("3\t");
    push_keys({kF1});
    ui::ssm_form();
    expect_form_window({9,
                        14,
                        2,
                        79,
                        {{10, 3, "User", 0x1F},
                         {11, 3, "Node", 0x1F},
                         {12, 3, "SSM", 0x1F},
                         {14, 33, "[ F1 to Save ]", 0x1B},
                         {10, 8, "3____"},
                         {11, 8, "_____"},
                         {12, 8, std::string(70, ' ')}}});
}

TEST_F(SsmForm, AnUnwritablePacketIsReportedUntilAKey) {
    TreeLayout layout;
    layout.make_network_directories = false;
    start(layout);
    push_text("\t\tlost?");
    push_keys({kF1, kEnter});
    ui::ssm_form();
    auto at = find_on_screen("Unable to write ");
    ASSERT_TRUE(at) << screen_dump();
    // With the system's reason: the folder is not there.
    EXPECT_NE(video::headless_row(at->row).find("P-0-0.NET: No such file or directory."),
              std::string::npos)
        << screen_dump();
    EXPECT_EQ(video::headless_pending_keys(), 0u);
    EXPECT_FALSE(session->exists("NET"));
}

TEST_F(SsmForm, WithoutANetworkNothingIsSentAndTheSysopIsTold) {
    TreeLayout layout;
    layout.networks = {};
    start(layout);
    ASSERT_FALSE(ui::network_is_current());
    push_keys({'x'});
    ui::ssm_form();
    EXPECT_TRUE(find_on_screen("No network in DATA/NETWORKS.DAT; nothing can be sent."))
        << screen_dump();
    EXPECT_FALSE(find_on_screen("[ F1 to Save ]"));
    EXPECT_EQ(video::headless_pending_keys(), 0u);
    EXPECT_EQ(session->names_in(""),
              (std::vector<std::string>{"CONFIG.DAT", "DATA", "VORTX.CFG", "bin"}));
    EXPECT_EQ(ui::dest_user, 0);
    EXPECT_EQ(ui::dest_node, 0);
}

}  // namespace
