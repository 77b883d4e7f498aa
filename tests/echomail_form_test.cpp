// The echomail form through the headless screen: Post's first item on an FTN
// network, its Area field upper-casing WWIV's tag characters as typed, F1's
// refusals on the form's last line, and the packets of an echo post.
#include "ui/echomail_form.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/form_session.h"
#include "support/screen_probe.h"
#include "ui/current_network.h"
#include "ui/forms.h"
#include "ui/post_form.h"
#include "ui/post_menu.h"
#include "ui/state.h"
#include "video/headless.h"
#include "wwiv/packets/message.h"

namespace {

using namespace form_session;

// Keys are queued first, then the form or the Post menu runs and uses them up, and the screen and
// the packet file are checked after it returns. A probe::mark() between two pushes names that
// point in the keys, and screen_at() later gives the screen as it stood there. probe::start()
// therefore comes before the first mark. The tests share one small tree from start_ftn(), whose
// areas differ in being carried here and in having an uplink.
constexpr std::uint8_t kFtn = 1;
constexpr int kAreaRow = 10;
constexpr int kToRow = 11;
constexpr int kTitleRow = 12;
constexpr int kFieldColumn = 12;  // after "Title"
// Notices and refusals of the open form stand here. Those shown when no form has opened are looked
// for on row 11 instead.
constexpr int kLastLine = 14;
constexpr int kNoticeColumn = 7;
constexpr const char* kPacketFile = "NET/P-0-0.NET";

// FIDONET (network 0, this node @1): FSX_GEN carried here through the
// gateway with an uplink, FREE not carried with one, EMPTY with none.
class EchomailForm : public FormTest {
  protected:
    // The order of the networks matters: FIDONET is number 0, which net_num in subs.json refers
    // to, and testnet is number 1, without the FTN type. start() has to come first, as the files
    // are written into the session it makes.
    void start_ftn() {
        TreeLayout layout;
        layout.networks = {{"FIDONET", "NET\\", 1, kFtn}, {"testnet", "WWIV\\", 5}};
        start(layout);
        // Only FSX_GEN is listed, which is what makes it carried here; its host is the node the
        // first packet goes to.
        session->write("DATA/subs.json", R"({"subs": [
          {"name": "FSX General", "filename": "FSXGEN",
           "nets": [{"stype": "FSX_GEN", "net_num": 0, "host": 32765}]}]})");
        // These files name an area's uplinks. An empty one and a missing one are refused with
        // different words, so EMPTY has a file and NOLINK has none.
        session->write("NET/nFSX_GEN.net", "21:1/200\n");
        session->write("NET/nFREE.net", "21:1/200\n");
        session->write("NET/nEMPTY.net", "");
        session->write("note.txt", "Bye for now.\n");
    }
    // Area, To, Title and File, each as typed.
    void fill(const std::string& area, const std::string& to, const std::string& title,
              const std::string& file = "note.txt") {
        // Begins with the cursor in Area and ends in File without leaving it, so the caller's next
        // key acts there. An empty argument types nothing and leaves its field empty.
        push_text(area);
        push_keys({kTab});
        push_text(to);
        push_keys({kTab});
        push_text(title);
        push_keys({kTab});
        push_text(file);
    }
};

TEST_F(EchomailForm, PostsFirstItemOnAnFtnNetworkSendsToTheGatewayAndKeepsACopyHere) {
    start_ftn();
    push_keys({'1', kEnter});
    fill("fsx_gen", "jane roe", "Hello echo");
    push_keys({kF1});
    ui::post_subtype_menu();

    const std::vector<Packet> sent = parse_packets(session->read(kPacketFile));
    ASSERT_EQ(sent.size(), 2u);
    // The gateway's packet comes first in the file, then the copy for this node; both carry the
    // same text.
    const std::uint16_t nodes[] = {32765, 1};
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sent[i].to_node, nodes[i]);
        EXPECT_EQ(sent[i].to_user, 0);
        EXPECT_EQ(sent[i].from_node, 1);
        EXPECT_EQ(sent[i].main_type, 26);
        EXPECT_EQ(sent[i].text, sent[0].text);
    }
    // The length is given because the text holds 0 bytes: 7 + 1 for the tag, 10 + 1 for the title,
    // 13 for the sender line, 32 in all.
    EXPECT_TRUE(sent[0].text.starts_with(std::string("FSX_GEN\0Hello echo\0SYSOP #1 @1\r\n", 32)))
        << ::testing::PrintToString(sent[0].text);
    // What stands between the head and this tail is not compared. The LF that ends note.txt has
    // become CR LF.
    EXPECT_TRUE(
        sent[0].text.ends_with("\r\n\x04"
                               "0FidoAddr: jane roe\r\n\x04"
                               "0PID: " +
                               wwiv::program_id() + "\r\nBye for now.\r\n"))
        << ::testing::PrintToString(sent[0].text);
    EXPECT_TRUE(find_on_screen("Posted to FSX_GEN on FIDONET: P-0-0.NET")) << screen_dump();
    EXPECT_EQ(ui::shell_state, ui::ShellState::left);
    EXPECT_EQ(video::headless_pending_keys(), 0u);
}

TEST_F(EchomailForm, TheAreaTakesFortyOfWwivsTagCharactersInCapitalsAndNamesTheSub) {
    start_ftn();
    probe::start();
    // A blank and the slashes are refused with a beep; a 41st character too.
    push_text("fsx_gen");
    // The beeps are counted between this mark and the next, so the three refused characters must
    // give exactly 3.
    const std::size_t typed = probe::mark();
    push_text(" /\\");
    push_keys({kTab});
    const std::size_t left = probe::mark();
    // End puts the cursor behind the seven characters already there, so that the x's are added to
    // them.
    push_keys({kShiftTab, kExtended + 79});  // back to Area, End
    // Seven places are taken, so 33 of the 40 fit and the last seven are refused.
    push_text(std::string(40, 'x'));
    const std::size_t full = probe::mark();
    push_keys({kEsc});
    ui::run_form(ui::kEchomailForm);

    EXPECT_EQ(probe::screen_at(typed).text(kAreaRow, kFieldColumn, 8), "FSX_GEN_");
    EXPECT_EQ(probe::screen_at(left).beeps - probe::screen_at(typed).beeps, 3);
    EXPECT_EQ(probe::screen_at(left).text(kLastLine, kNoticeColumn, 11), "FSX General");
    const probe::Screen& at_full = probe::screen_at(full);
    // Reads one column more than the field holds: 7 + 33 characters, then a blank where a 41st
    // would show.
    EXPECT_EQ(at_full.text(kAreaRow, kFieldColumn, 41), "FSX_GEN" + std::string(33, 'X') + " ");
    EXPECT_FALSE(session->exists(kPacketFile));
}

TEST_F(EchomailForm, AnAreaNotCarriedHereGoesToTheUplinksAlone) {
    start_ftn();
    probe::start();
    fill("free", "", "Free post");
    // fill() ended in File, so three steps back pass Title and To. The Tab that follows leaves
    // Area again and brings its notice up for the mark.
    push_keys({kShiftTab, kShiftTab, kShiftTab});  // back to Area: it is looked up on leaving
    push_keys({kTab});
    const std::size_t looked_up = probe::mark();
    push_keys({kF1});
    ui::run_form(ui::kEchomailForm);
    EXPECT_EQ(probe::screen_at(looked_up).text(kLastLine, kNoticeColumn, 50),
              "Not carried here: the uplinks alone get the post. ");
    const std::vector<Packet> sent = parse_packets(session->read(kPacketFile));
    // One packet, to the gateway: with no sub here there is no copy for node 1.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].to_node, 32765);
    // An empty To field is sent as All.
    EXPECT_NE(sent[0].text.find("\x04"
                                "0FidoAddr: All\r\n"),
              std::string::npos);
}

// Each refusal stands on the last line until a key; the form goes on in its
// field, and nothing is written.
TEST_F(EchomailForm, F1RefusesWhatNetworkfWouldSendNowhereInTheFieldToPutRight) {
    struct Case {
        const char* what;
        std::string area, to, title;
        std::string text;
        int row;
        // Empty keeps the subs.json that start_ftn() wrote; the one row that sets it puts a lone
        // brace there, which cannot be parsed.
        std::string subs_json = {};  // in place of the tree's
    };
    // A text may be just the start of the refusal, as only its own length is compared; the parse
    // error's row stops before the line number.
    const Case cases[] = {
        {"no area", "", "", "T", "A post needs an area.", kAreaRow},
        {"a subs.json that cannot be used", "FSX_GEN", "", "T",
         "DATA/subs.json: parse error at line ", kAreaRow, "{"},
        {"no uplinks' file", "NOLINK", "", "T",
         "No uplink for NOLINK: there is no NET/nNOLINK.net; networkf would send it nowhere; "
         "nothing was sent.",
         kAreaRow},
        {"no uplink in it", "EMPTY", "", "T",
         "No uplink for EMPTY: NET/nEMPTY.net lists none; networkf would send it nowhere; nothing "
         "was sent.",
         kAreaRow},
        {"a name networkf would cut", "FSX_GEN", "Bob (1:2/3)", "T",
         "The addressee's name is 1 to 36 characters, without a '(' or a line break; nothing "
         "was sent.",
         kToRow},
        {"no title", "FSX_GEN", "", "", "A post needs a title.", kTitleRow},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start_ftn();
        if (!c.subs_json.empty())
            session->write("DATA/subs.json", c.subs_json);
        probe::start();
        fill(c.area, c.to, c.title, "");
        push_keys({kF1});
        const std::size_t refused = probe::mark();
        // This key only takes the refusal away. The next mark then shows which field the cursor
        // went back to.
        push_keys({'x'});
        const std::size_t again = probe::mark();
        push_keys({kEsc});
        ui::run_form(ui::kEchomailForm);
        const probe::Screen& shown = probe::screen_at(refused);
        // Without a screen taken at the mark, the comparisons below would say nothing about the
        // refusal.
        ASSERT_TRUE(shown.taken);
        // Too long for one line, it takes the one above as well, whole.
        EXPECT_EQ(
            probe::last_line_refusal(shown, kLastLine, kNoticeColumn).substr(0, c.text.size()),
            c.text)
            << screen_dump();
        EXPECT_EQ(probe::screen_at(again).row, c.row);
        EXPECT_FALSE(session->exists(kPacketFile));
        // The session ends here so that the next row starts with a new tree, free of this row's
        // subs.json.
        session.reset();
    }
}

TEST_F(EchomailForm, OnAnFtnNetworkTheNumericItemSaysWhyAndAWwivnetOneRefusesTheForm) {
    start_ftn();
    probe::start();
    // The second item asks for a numeric subtype, which an FTN area lacks, so a message comes
    // instead of a form and the 'x' answers it.
    push_keys({'2', kEnter});
    const std::size_t numeric = probe::mark();
    push_keys({'x'});
    ui::post_subtype_menu();
    const std::string why = "FIDONET's areas have tags, not numbers; nothing was sent.";
    EXPECT_EQ(probe::screen_at(numeric).text(11, kNoticeColumn, int(why.size())), why);

    // From here on testnet is current. run_form is called directly, since the menu would open the
    // post form on this network.
    ui::select_network(1);
    const std::size_t refused = probe::mark();
    push_keys({'x'});
    ui::run_form(ui::kEchomailForm);
    const std::string wwivnet = "testnet is not an FTN network; nothing was sent.";
    EXPECT_EQ(probe::screen_at(refused).text(11, kNoticeColumn, int(wwivnet.size())), wwivnet);
    // On a WWIVnet network the first item is the post form, as before.
    push_keys({'1', kEnter});
    const std::size_t post_form = probe::mark();
    push_keys({kEsc});
    ui::post_subtype_menu();
    // The label tells the forms apart: the post form has Subtype on the row where the echomail
    // form has its Area field.
    EXPECT_EQ(probe::screen_at(post_form).text(kAreaRow, 6, 7), "Subtype");
    EXPECT_FALSE(session->exists(kPacketFile));
}

}  // namespace
