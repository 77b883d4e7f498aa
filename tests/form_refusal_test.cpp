// The e-mail and SSM forms refuse what WWIV could not deliver: anything on a
// network that is not WWIVnet, and a node that the node list does not give.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/form_session.h"
#include "support/screen_probe.h"
#include "ui/email_form.h"
#include "ui/ssm_form.h"
#include "ui/state.h"
#include "video/headless.h"
#include "wwiv/tree/user_list.h"

namespace {

using namespace form_session;

// Empties a number field whether it opens empty or showing its value.
const std::vector<int> kClearField = {kExtended + 79, 8, 8, 8, 8, 8};  // End, Backspace x5

// Nodes 1 and 7 with routes, 9 without one; the own node 5 is not listed.
const std::vector<fixture::NodeEntry> kNodes = {{1, 1}, {7, 1}, {9, 0xFFFF}};

std::string as_text(const fixture::Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

class FormRefusal : public FormTest {
  protected:
    void node_list(const std::string& name = "NET/bbsdata.net") {
        session->write(name, as_text(fixture::node_list_image(kNodes)));
    }
    // Logs each run to calls.log and writes a text.
    void editor() {
        session->script("ed", editor_body("ed", "the text"));
        session->set_editor("ed");
    }
    std::vector<Packet> packets() { return parse_packets(session->read("NET/P-0-0.NET")); }
};

struct Form {
    const char* what;
    void (*run)();
    int notice_column;  // where the form's notices start
    int free_row;       // the last row inside its frame
    int field_column;   // where its fields start
};
const Form kForms[] = {
    {"e-mail", ui::email_form, 7, 14, 12},
    {"SSM", ui::ssm_form, 4, 13, 8},
};

TEST_F(FormRefusal, ANetworkThatIsNotWwivnetGetsNoFormAndNothingIsWritten) {
    struct Network {
        const char* what;
        std::uint8_t type;
        const char* name;
    };
    const Network networks[] = {
        {"ftn", 1, "FIDONET"},
        {"internet", 2, "Internet"},
        {"news", 3, "news"},
        {"a type WWIV does not have", 7, "oddnet"},
    };
    for (const Form& form : kForms) {
        for (const Network& network : networks) {
            SCOPED_TRACE(std::string(form.what) + " on " + network.what);
            TreeLayout layout;
            layout.networks = {{network.name, "NET\\", 5, network.type}};
            start(layout);
            editor();
            node_list();       // even the own node is refused
            push_keys({kF1});  // answers the message; the form does not open
            form.run();

            const std::string text =
                std::string(network.name) + " is not a WWIVnet network; nothing was sent.";
            EXPECT_EQ(video::headless_text(11, form.notice_column, int(text.size())), text)
                << screen_dump();
            EXPECT_EQ(video::headless_attr(11, form.notice_column), 0x1F);
            EXPECT_FALSE(find_on_screen("[ F1 to Save ]")) << screen_dump();
            EXPECT_EQ(video::headless_pending_keys(), 0u);
            EXPECT_EQ(session->names_in("NET"), std::vector<std::string>{"bbsdata.net"});
            EXPECT_FALSE(session->exists("calls.log"));
            EXPECT_EQ(ui::shell_state, ui::ShellState::running);
            session.reset();
        }
    }
}

TEST_F(FormRefusal, AnSsmToANodeNotInTheListIsPutRightInTheForm) {
    start();
    node_list();
    push_text("3");
    push_keys({kTab});
    push_text("99");
    push_keys({kTab});
    push_text("Kept for the next try");
    push_keys({kF1, 'x'});  // 'x' answers the refusal
    // Back in the Node field with everything kept: node 7 is in the list.
    push_keys(kClearField);
    push_text("7");
    push_keys({kF1});
    ui::ssm_form();

    auto at = find_on_screen("Node @99 is not in testnet's node list; nothing was sent.");
    EXPECT_FALSE(at) << "the row was not put back:\n" << screen_dump();
    std::vector<Packet> sent = packets();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].to_node, 7);
    EXPECT_EQ(sent[0].to_user, 3);
    EXPECT_EQ(sent[0].text, "Kept for the next try");
    EXPECT_EQ(video::headless_pending_keys(), 0u);
    EXPECT_EQ(ui::shell_state, ui::ShellState::running);
}

TEST_F(FormRefusal, TheRefusalStandsOnTheFreeRowUntilAKeyAndTheRowComesBack) {
    struct Case {
        std::uint16_t node;
        std::string text;
    };
    const Case cases[] = {
        {99, "Node @99 is not in testnet's node list; nothing was sent."},
        {9, "No route to @9 in testnet's node list; nothing was sent."},
    };
    for (const Form& form : kForms) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(form.what) + " to @" + std::to_string(c.node));
            start();
            probe::start();
            editor();
            node_list();
            push_keys({kTab});
            push_text(std::to_string(c.node));
            const std::size_t sending = probe::mark();
            push_keys({kF1});
            const std::size_t refused = probe::mark();
            push_keys({'x'});
            bool packet_at_refusal = true, editor_at_refusal = true;
            probe::at(refused, [&] {
                packet_at_refusal = session->exists("NET/P-0-0.NET");
                editor_at_refusal = session->exists("calls.log");
            });
            // Back in the Node field, emptied: the own node, always known.
            const std::size_t again = probe::mark();
            push_keys(kClearField);
            push_keys({kF1});
            form.run();

            const probe::Screen& shown = probe::screen_at(refused);
            ASSERT_TRUE(shown.taken);
            EXPECT_EQ(shown.text(form.free_row, form.notice_column, int(c.text.size())), c.text);
            EXPECT_EQ(shown.attr(form.free_row, form.notice_column), 0x1F);
            EXPECT_EQ(shown.row, form.free_row);
            EXPECT_EQ(shown.column, form.notice_column + int(c.text.size()));
            // Nothing was written and, for the e-mail, no editor ran for it.
            EXPECT_FALSE(packet_at_refusal);
            EXPECT_FALSE(editor_at_refusal);
            // The row is as it was before F1, and the cursor is back in Node.
            const probe::Screen& back = probe::screen_at(again);
            EXPECT_TRUE(probe::differences(probe::screen_at(sending), back, form.free_row,
                                           form.free_row, 0, 79)
                            .empty());
            EXPECT_EQ(back.row, 11);

            std::vector<Packet> sent = packets();
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(sent[0].to_node, 5);
            session.reset();
        }
    }
}

// Esc while a refusal stands closes the form as Esc in a field does: nothing
// is written, no editor runs, the addressee is put back as the form found
// it, and no key is left over. A refusal of the plan's and one of the
// form's own checks alike.
TEST_F(FormRefusal, EscOnARefusalClosesTheFormAndPutsTheAddresseeBack) {
    for (const Form& form : kForms) {
        for (const char* node : {"99", "65541"}) {
            SCOPED_TRACE(std::string(form.what) + " to " + node);
            start();
            probe::start();
            editor();
            node_list();
            ui::dest_user = 3;
            ui::dest_node = 7;
            push_keys({kTab});
            push_keys(kClearField);
            push_text(node);
            push_keys({kF1});
            const std::size_t refused = probe::mark();
            push_keys({kEsc});
            const std::size_t after = probe::mark();
            form.run();
            ASSERT_TRUE(probe::screen_at(refused).taken);
            EXPECT_NE(probe::screen_at(refused).text(form.free_row, form.notice_column, 20),
                      std::string(20, ' '));
            EXPECT_FALSE(probe::screen_at(after).taken) << "a key was read after Esc";
            EXPECT_EQ(video::headless_pending_keys(), 0u);
            EXPECT_FALSE(session->exists("NET/P-0-0.NET"));
            EXPECT_FALSE(session->exists("calls.log"));
            EXPECT_EQ(ui::dest_user, 3);
            EXPECT_EQ(ui::dest_node, 7);
            EXPECT_EQ(ui::shell_state, ui::ShellState::running);
            session.reset();
        }
    }
}

// E-mail to a user of this node that user.lst marks deleted, or does not
// hold, is refused before the editor runs, and the form goes on in its User
// field; an inactive user is mailed, as WWIV delivers it. The SSM is not an
// e-mail: it goes as before.
TEST_F(FormRefusal, EmailToAUserHereWwivWouldDiscardGoesOnInTheUserField) {
    struct Case {
        const char* user;
        std::string text;
    };
    const Case cases[] = {
        {"2", "User #2 of this BBS is deleted; WWIV would discard the mail."},
        {"99", "No user #99 on this BBS; WWIV would discard the mail."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user);
        start();
        probe::start();
        editor();
        session->write("DATA/user.lst",
                       fixture::user_list_image({0, wwiv::kUserDeleted, wwiv::kUserInactive}));
        push_text(c.user);
        push_keys({kF1});
        const std::size_t refused = probe::mark();
        push_keys({'x'});
        // Back in the User field: the inactive user 3 is mailed.
        const std::size_t again = probe::mark();
        push_keys(kClearField);
        push_text("3");
        push_keys({kF1});
        ui::email_form();

        const probe::Screen& shown = probe::screen_at(refused);
        ASSERT_TRUE(shown.taken);
        EXPECT_EQ(shown.text(14, 7, int(c.text.size())), c.text);
        EXPECT_EQ(probe::screen_at(again).row, 10);
        EXPECT_EQ(session->read("calls.log"), "ed:1:VORTX.TMP\n");  // once, for user 3
        const std::vector<Packet> sent = packets();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].to_user, 3);
        session.reset();
    }
    start();
    session->write("DATA/user.lst", fixture::user_list_image({0, wwiv::kUserDeleted}));
    push_text("2");
    push_keys({kTab, kTab});
    push_text("hi");
    push_keys({kF1});
    ui::ssm_form();
    ASSERT_EQ(packets().size(), 1u);
    EXPECT_EQ(packets()[0].to_user, 2);
}

// A number above 65535 would wrap to another addressee (70000 is 4464): it
// is refused on the last line until a key, before the node list is asked,
// and the form goes on in that field with the digits as typed, the kept
// addressee untouched.
TEST_F(FormRefusal, ANumberTooLargeIsRefusedInItsField) {
    struct Case {
        const char* what;
        std::string user, node;  // typed
        std::string text;        // the refusal
        int field_row;           // where the form goes on
    };
    const Case cases[] = {
        {"node", "2", "65541", "Node 65541 is too large.", 11},
        {"user", "70000", "7", "User 70000 is too large.", 10},
        {"both: the user first", "99999", "65536", "User 99999 is too large.", 10},
    };
    for (const Form& form : kForms) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(form.what) + ": " + c.what);
            start();
            probe::start();
            editor();
            node_list();  // node 7 is listed; 4464 and 5 (65541) are not
            ui::dest_user = 0;
            ui::dest_node = 0;
            push_text(c.user);
            push_keys({kTab});
            push_text(c.node);
            push_keys({kF1});
            const std::size_t refused = probe::mark();
            push_keys({'x'});
            const std::size_t again = probe::mark();
            push_keys({kEsc});  // closes the form unsent
            form.run();

            const probe::Screen& shown = probe::screen_at(refused);
            ASSERT_TRUE(shown.taken);
            EXPECT_EQ(shown.text(form.free_row, form.notice_column, int(c.text.size())), c.text)
                << screen_dump();
            EXPECT_EQ(shown.attr(form.free_row, form.notice_column), 0x1F);
            const probe::Screen& back = probe::screen_at(again);
            EXPECT_EQ(back.row, c.field_row);
            EXPECT_EQ(back.column, form.field_column);
            // The field shows what was typed, to be mended.
            const std::string typed = c.field_row == 10 ? c.user : c.node;
            EXPECT_EQ(back.text(c.field_row, back.column, 5), typed);
            EXPECT_FALSE(back.text(form.free_row, form.notice_column, 79 - form.notice_column)
                             .starts_with(c.text));
            EXPECT_FALSE(session->exists("NET/P-0-0.NET"));
            EXPECT_FALSE(session->exists("calls.log"));
            EXPECT_EQ(ui::dest_user, 0);
            EXPECT_EQ(ui::dest_node, 0);
            EXPECT_EQ(video::headless_pending_keys(), 0u);
            session.reset();
        }
    }
}

TEST_F(FormRefusal, KnownNodesTheOwnNodeAndNetworksWithoutAListAreSentAsBefore) {
    struct Case {
        const char* what;
        bool list;
        std::string node;  // typed; empty: the own node
    };
    const Case cases[] = {
        {"a listed node", true, "7"},
        {"the own node, not listed", true, "5"},
        {"the own node by default", true, ""},
        {"any node without a list", false, "12345"},
    };
    for (const Form& form : kForms) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(form.what) + ": " + c.what);
            start();
            editor();
            if (c.list)
                node_list();
            push_keys({kTab});
            push_text(c.node);
            push_keys({kF1});
            form.run();
            std::vector<Packet> sent = packets();
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(sent[0].to_node, c.node.empty() ? 5 : std::stoi(c.node));
            EXPECT_EQ(video::headless_pending_keys(), 0u);
            session.reset();
        }
    }
}

TEST_F(FormRefusal, AnEmailToANodeNotInTheListKeepsItsTitleAndRunsTheEditorOnceOnly) {
    start();
    editor();
    node_list();
    push_text("3");
    push_keys({kTab});
    push_text("99");
    push_keys({kTab});
    push_text("Kept title");
    push_keys({kF1, 'x'});
    push_keys(kClearField);
    push_text("1");
    push_keys({kF1});
    ui::email_form();

    EXPECT_EQ(session->read("calls.log"), "ed:1:VORTX.TMP\n");
    std::vector<Packet> sent = packets();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].to_node, 1);
    EXPECT_EQ(sent[0].to_user, 3);
    EXPECT_EQ(sent[0].text.substr(0, sent[0].text.find('\0')), "Kept title");
    EXPECT_EQ(video::headless_pending_keys(), 0u);
}

}  // namespace
