// The post forms through the headless screen: the sub looked up on leaving
// Subtype, F1's checks on the form's last line, and the packets each kind of
// sub gets, all in one file.
#include "ui/post_form.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/form_session.h"
#include "support/screen_probe.h"
#include "ui/forms.h"
#include "ui/post_menu.h"
#include "ui/state.h"
#include "video/headless.h"

namespace {

using namespace form_session;

constexpr int kSubtypeRow = 10;
constexpr int kHostRow = 11;
constexpr int kFieldColumn = 14;  // after "Subtype"
constexpr int kLastLine = 14;
constexpr int kNoticeColumn = 7;

// On testnet (network 0, this node @5): TESTSUB hosted by @2, HostSub
// hosted here with @3 and @7 subscribed, LONELY hosted here with only this
// node in its list, 1234 (numeric) hosted by @3; ELSE is othernet's; TWIN
// two subs' at once.
constexpr const char* kSubs = R"({"subs": [
  {"name": "General", "filename": "GENERAL"},
  {"name": "Test Sub", "filename": "TESTSUB",
   "nets": [{"stype": "TESTSUB", "net_num": 0, "host": 2}]},
  {"name": "Hosted Here", "filename": "HOSTED",
   "nets": [{"stype": "HostSub", "net_num": 0, "host": 0}]},
  {"name": "Lonely", "filename": "LONELY", "nets": [{"stype": "LONELY", "net_num": 0, "host": 0}]},
  {"name": "Numbers", "filename": "NUMBERS", "nets": [{"stype": "1234", "net_num": 0, "host": 3}]},
  {"name": "Elsewhere", "filename": "ELSE", "nets": [{"stype": "ELSE", "net_num": 1, "host": 2}]},
  {"name": "Twin", "filename": "TWIN1", "nets": [{"stype": "TWIN", "net_num": 0, "host": 2}]},
  {"name": "Twin Too", "filename": "TWIN2", "nets": [{"stype": "twin", "net_num": 0, "host": 2}]}
]})";

// The second value decides whether mail can reach the node: 0xFFFF leaves @9 in the list without a
// route. @99 is absent altogether, so the two refusals, unknown node and no route, can be told
// apart.
const std::vector<fixture::NodeEntry> kNodes = {{2, 2}, {3, 3}, {7, 2}, {9, 0xFFFF}};

std::string as_text(const fixture::Bytes& bytes) {
    // Built from the iterator range, so zero bytes inside the binary image are kept and do not end
    // the string.
    return std::string(bytes.begin(), bytes.end());
}

// SUBTYPE\0TITLE\0 at the head of a post's text.
struct PostHead {
    std::string subtype, title, rest;
};
PostHead split_post(const std::string& text) {
    PostHead head;
    const std::size_t first = text.find('\0');
    // The second search runs only if the first found something; otherwise first + 1 would wrap
    // round to 0 and search from the start again. For "TESTSUB\0T\0SYSOP" the zeros are at 7 and
    // 9, so the title is the one character at 8 and the rest starts at 10.
    const std::size_t second = first == std::string::npos ? first : text.find('\0', first + 1);
    if (second == std::string::npos) {
        // The failure is recorded without ending the test, and the caller gets an empty head whose
        // comparisons then fail as well.
        ADD_FAILURE() << "no subtype and title";
        return head;
    }
    head.subtype = text.substr(0, first);
    head.title = text.substr(first + 1, second - first - 1);
    head.rest = text.substr(second + 1);
    return head;
}

class PostForm : public FormTest {
  protected:
    // Network 1, othernet, carries ELSE.
    void start_tree() {
        TreeLayout layout;
        layout.networks = {{"testnet", "NET\\", 5}, {"othernet", "OTHER\\", 6}};
        start(layout);
        session->write("DATA/subs.json", kSubs);
        session->write("NET/nHostSub.net", "3\n7\n");
        session->write("NET/nLONELY.net", "5\n");
        session->write("NET/bbsdata.net", as_text(fixture::node_list_image(kNodes)));
        session->write("note.txt", "Line one\nLine two\n");
        session->script("ed", editor_body("ed", "typed"));
        session->set_editor("ed");
    }
    // Subtype, Host (as typed; empty leaves it), Title and File, then F1.
    void fill(const std::string& subtype, const std::string& host, const std::string& title,
              const std::string& file = "note.txt") {
        push_text(subtype);
        push_keys({kTab});
        if (!host.empty()) {
            push_keys({kExtended + 79, 8, 8, 8, 8, 8});  // End, Backspace x5
            push_text(host);
        }
        push_keys({kTab});
        push_text(title);
        push_keys({kTab});
        push_text(file);
    }
    std::vector<Packet> packets() { return parse_packets(session->read("NET/P-0-0.NET")); }
};

TEST_F(PostForm, EachKindOfSubGetsItsPacketsInOneFile) {
    struct Case {
        const char* what;
        const ui::Form* form;
        std::string subtype, host;
        std::string sent_subtype;
        std::vector<std::uint16_t> nodes;
    };
    const Case cases[] = {
        {"hosted by @2: the host and this node's own sub",
         &ui::kPostForm,
         "testsub",
         "",
         "TESTSUB",
         {2, 5}},
        {"hosted here: this node, whose network2 sends it on",
         &ui::kPostForm,
         "HOSTSUB",
         "",
         "HostSub",
         {5}},
        {"not carried here: the host typed alone", &ui::kPostForm, "Faraway", "7", "Faraway", {7}},
        {"a numeric subtype hosted by @3", &ui::kNumericPostForm, "1234", "", "1234", {3, 5}},
        {"a numeric subtype carried nowhere here", &ui::kNumericPostForm, "42", "3", "42", {3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start_tree();
        fill(c.subtype, c.host, "A title");
        push_keys({kF1});
        ui::open_form_window(*c.form);

        const std::vector<Packet> sent = packets();
        ASSERT_EQ(sent.size(), c.nodes.size());
        for (std::size_t i = 0; i < sent.size(); ++i) {
            SCOPED_TRACE(i);
            const Packet& p = sent[i];
            EXPECT_EQ(p.to_node, c.nodes[i]);
            EXPECT_EQ(p.to_user, 0);
            EXPECT_EQ(p.from_node, 5);
            EXPECT_EQ(p.from_user, 1);
            EXPECT_EQ(p.main_type, 26);
            EXPECT_EQ(p.minor_type, 0);
            EXPECT_EQ(p.list_length, 0);
            EXPECT_EQ(p.text, sent[0].text);
            const PostHead head = split_post(p.text);
            EXPECT_EQ(head.subtype, c.sent_subtype);
            EXPECT_EQ(head.title, "A title");
            EXPECT_TRUE(head.rest.starts_with("SYSOP #1 @5\r\n")) << head.rest;
            EXPECT_TRUE(head.rest.ends_with("\r\nLine one\r\nLine two\r\n")) << head.rest;
        }
        // The host named, where the first packet goes.
        const std::string report = "Posted to " + c.sent_subtype + " @" +
                                   std::to_string(c.nodes[0]) + " on testnet: P-0-0.NET";
        EXPECT_TRUE(find_on_screen(report)) << screen_dump();
        EXPECT_FALSE(session->exists("calls.log"));  // the file, not the editor
        EXPECT_EQ(video::headless_pending_keys(), 0u);
        session.reset();
    }
}

// Both packets of one post are cut alike at 32755 bytes, and the sysop is told once.
TEST_F(PostForm, ALongTextIsCutInEveryPacketWithTheEmailsNotice) {
    start_tree();
    session->write("BIG.TXT", std::string(40000, 'b'));
    probe::start();
    fill("TESTSUB", "", "T", "BIG.TXT");
    push_keys({kF1});
    // Marks the moment the form waits for a key with the notice on display. A single 'k' is queued
    // to dismiss it, although two packets are written.
    const std::size_t told = probe::mark();
    push_keys({'k'});
    ui::run_form(ui::kPostForm);
    // "TESTSUB\0T\0" (10), "SYSOP #1 @5\r\n" (13), the date line (26).
    const std::size_t kept = 32755 - 49;
    const std::vector<Packet> sent = packets();
    ASSERT_EQ(sent.size(), 2u);
    for (const Packet& p : sent) {
        EXPECT_EQ(p.length, 32755u);
        EXPECT_EQ(p.text.substr(49), std::string(kept, 'b'));
    }
    // On the form's last line inside its frame, as the e-mail's is.
    const std::string note = "Message truncated by " + std::to_string(40000 - kept) + " bytes....";
    const probe::Screen& shown = probe::screen_at(told);
    ASSERT_TRUE(shown.taken);
    EXPECT_EQ(shown.text(kLastLine, kNoticeColumn, static_cast<int>(note.size())), note);
    EXPECT_EQ(video::headless_pending_keys(), 0u);
}

TEST_F(PostForm, LeavingSubtypeShowsTheSubAndItsHostOrSaysItIsNotCarried) {
    struct Case {
        std::string subtype;
        std::string last_line;
        std::string host;  // the Host field's digits afterwards
    };
    const Case cases[] = {
        {"TESTSUB", "Test Sub", "2"},
        {"hostsub", "Hosted Here", "5"},
        {"NOSUCH", "Not a sub of testnet here: the post goes to the host you type.", ""},
        // WWIV files a post only in a sub of the network it came by.
        {"ELSE", "ELSE is carried here on othernet (host @2), not on testnet.", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.subtype);
        start_tree();
        push_text(c.subtype);
        push_keys({kTab, kEsc});
        ui::run_form(ui::kPostForm);
        EXPECT_EQ(video::headless_text(kLastLine, kNoticeColumn, int(c.last_line.size())),
                  c.last_line)
            << screen_dump();
        EXPECT_EQ(video::headless_text(kHostRow, kFieldColumn, 5),
                  c.host + std::string(5 - c.host.size(), '_'))
            << screen_dump();
        session.reset();
    }
}

TEST_F(PostForm, TheHostIsKeptForTheNextPostAndTheTextFieldsAreEmptied) {
    start_tree();
    // Faraway is not carried here, so the lookup has no host of its own to put in the field. That
    // makes the 7 seen by the second post the one kept from the first.
    fill("Faraway", "7", "First");
    push_keys({kF1});
    ui::open_form_window(ui::kPostForm);
    // The second post: Host shows 7 from the start; the subtype is typed again.
    push_text("Faraway");
    // Two Tabs pass over Host without typing in it. The packet for @7 below thus proves that the
    // value was kept, and the title "Second" that nothing of "First" remained in front of it.
    push_keys({kTab, kTab});
    push_text("Second");
    push_keys({kTab});
    push_text("note.txt");
    push_keys({kF1});
    ui::run_form(ui::kPostForm);
    const std::vector<Packet> sent = parse_packets(session->read("NET/P-0-1.NET"));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].to_node, 7);
    EXPECT_EQ(split_post(sent[0].text).title, "Second");
    EXPECT_EQ(ui::post_host, 7);
}

// Each refusal stands on the last line until a key; the form goes on in its
// field with everything kept, and nothing is written nor the editor run.
TEST_F(PostForm, F1RefusesWhatWwivCouldNotFileOrWouldLose) {
    struct Case {
        const char* what;
        std::string subtype, host, title;
        std::string text;
        int row;  // where the form goes on
    };
    const Case cases[] = {
        {"no title", "TESTSUB", "", "", "A post needs a title.", 12},
        // Over the line saying so, cleared first.
        {"no title to a sub not carried here", "NOSUCH", "7", "", "A post needs a title.", 12},
        {"no subtype", "", "2", "T", "A post needs a subtype.", kSubtypeRow},
        {"hosted here with no other subscriber", "LONELY", "", "T",
         "No node subscribes to LONELY; nothing was sent.", kHostRow},
        {"a host outside the node list", "Faraway", "99", "T",
         "Node @99 is not in testnet's node list; nothing was sent.", kHostRow},
        {"a host without a route", "Faraway", "9", "T",
         "No route to @9 in testnet's node list; nothing was sent.", kHostRow},
        {"not carried here and no host but this node", "Faraway", "5", "T",
         "Faraway is not a sub of testnet: give its host, not @5.", kHostRow},
        {"carried here, another host typed", "TESTSUB", "", "T",
         "TESTSUB is hosted by @2, not @3; nothing was sent.", kHostRow},
        {"carried here on another network", "ELSE", "2", "T",
         "ELSE is carried here on othernet (host @2), not on testnet.", kSubtypeRow},
        {"two subs with one subtype: neither", "TWIN", "", "T",
         "TWIN names two subs: \"Twin\" and \"Twin Too\"; nothing was sent.", kSubtypeRow},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start_tree();
        probe::start();
        fill(c.subtype, c.host, c.title, "");
        if (std::string(c.what).starts_with("carried here, another")) {
            push_keys({kUp, kUp});  // back to Host, after the lookup filled it in
            push_keys({kExtended + 79, 8, 8, 8, 8, 8});
            push_text("3");
        }
        push_keys({kF1});
        const std::size_t refused = probe::mark();
        push_keys({'x'});
        const std::size_t again = probe::mark();
        push_keys({kEsc});
        ui::run_form(ui::kPostForm);

        const probe::Screen& shown = probe::screen_at(refused);
        ASSERT_TRUE(shown.taken);
        // The whole line inside the frame: the refusal, then blanks.
        EXPECT_EQ(shown.text(kLastLine, kNoticeColumn, 68),
                  c.text + std::string(68 - c.text.size(), ' '))
            << screen_dump();
        EXPECT_EQ(probe::screen_at(again).row, c.row);
        EXPECT_FALSE(session->exists("NET/P-0-0.NET"));
        EXPECT_FALSE(session->exists("calls.log"));
        EXPECT_EQ(video::headless_pending_keys(), 0u);
        session.reset();
    }
}

// A file that cannot be read is refused on the last line like the plan's
// refusals: the form keeps all that was typed and goes on in File, where the
// file put right sends the post; Esc on the refusal closes the form unsent.
TEST_F(PostForm, AFileNotFoundKeepsWhatWasTypedAndGoesOnInFile) {
    for (const bool esc : {false, true}) {
        SCOPED_TRACE(esc ? "Esc on the refusal" : "a key, then the file put right");
        start_tree();
        probe::start();
        fill("testsub", "", "Kept", "nosuch.txt");
        push_keys({kF1});
        const std::size_t refused = probe::mark();
        push_keys({esc ? kEsc : 'x'});
        const std::size_t again = probe::mark();
        if (!esc) {
            push_keys({kExtended + 79});  // End
            push_keys(std::vector<int>(10, 8));
            push_text("note.txt");
            push_keys({kF1});
        }
        ui::run_form(ui::kPostForm);
        const probe::Screen& shown = probe::screen_at(refused);
        ASSERT_TRUE(shown.taken);
        EXPECT_EQ(probe::last_line_refusal(shown, kLastLine, kNoticeColumn),
                  "nosuch.txt not found.");
        EXPECT_EQ(video::headless_pending_keys(), 0u);
        if (esc) {
            EXPECT_FALSE(probe::screen_at(again).taken);
            EXPECT_FALSE(session->exists("NET/P-0-0.NET"));
            session.reset();
            continue;
        }
        const probe::Screen& back = probe::screen_at(again);
        EXPECT_EQ(back.row, 13);  // File
        EXPECT_EQ(back.text(10, kFieldColumn, 7), "testsub");
        EXPECT_EQ(back.text(12, kFieldColumn, 4), "Kept");
        EXPECT_EQ(back.text(13, kFieldColumn, 10), "nosuch.txt");
        EXPECT_EQ(back.text(kLastLine, kNoticeColumn, 8), "Test Sub");  // the line under it
        const std::vector<Packet> sent = packets();
        ASSERT_EQ(sent.size(), 2u) << screen_dump();
        EXPECT_EQ(split_post(sent[0].text).title, "Kept");
        session.reset();
    }
}

TEST_F(PostForm, ASubsJsonThatCannotBeUsedOpensNoForm) {
    start_tree();
    // The file is well formed apart from the repeated name, which leaves open which of the two
    // values counts. The form refuses the whole file rather than choosing one.
    session->write("DATA/subs.json", R"({"subs": [{"name": "A", "name": "B", "filename": "C"}]})");
    push_keys({kF1});
    ui::run_form(ui::kPostForm);
    const std::string text = "DATA/subs.json: subs[0].name is given twice; nothing was sent.";
    EXPECT_TRUE(find_on_screen(text)) << screen_dump();
    // The form's save label must be missing, which shows that the refusal came instead of the form
    // and not on top of it. The directory listing then shows that NET holds just the files the
    // set-up wrote.
    EXPECT_FALSE(find_on_screen("[ F1 to Save ]"));
    EXPECT_EQ(session->names_in("NET"),
              (std::vector<std::string>{"bbsdata.net", "nHostSub.net", "nLONELY.net"}));
}

TEST_F(PostForm, ASubsJsonSpoiltWhileTheFormIsOpenIsRefusedOnF1) {
    start_tree();
    probe::start();
    fill("TESTSUB", "", "T");
    const std::size_t sending = probe::mark();
    push_keys({kF1});
    const std::size_t refused = probe::mark();
    push_keys({'x', kEsc});
    probe::at(sending, [&] { session->write("DATA/subs.json", "{"); });
    ui::run_form(ui::kPostForm);
    const probe::Screen& shown = probe::screen_at(refused);
    ASSERT_TRUE(shown.taken);
    const std::string said = probe::last_line_refusal(shown, kLastLine, kNoticeColumn);
    EXPECT_TRUE(said.starts_with("DATA/subs.json: parse error")) << screen_dump();
    EXPECT_TRUE(said.ends_with("; nothing was sent.")) << said;
    EXPECT_FALSE(session->exists("NET/P-0-0.NET"));
}

// The numeric form's Subtype takes digits only; the menu's items 1 and 2
// open the two forms.
TEST_F(PostForm, TheMenuOpensTheFormOfEachKindOfSubtype) {
    start_tree();
    push_keys({'2', kEnter});
    // The letters are dropped as they are typed, leaving 1234, a sub hosted by @3. The two Tabs
    // that follow keep the host the lookup filled in.
    push_text("12ab34");
    push_keys({kTab, kTab});
    push_text("Numbers");
    push_keys({kTab});
    push_text("note.txt");
    push_keys({kF1});
    ui::post_subtype_menu();
    // Queued after the first menu call has returned, so these keys belong to the second form
    // alone. Host may still hold 3 from the numeric post; leaving Subtype must replace it with 2,
    // as the first packet's address shows.
    push_keys({'1', kEnter});
    push_text("TESTSUB");
    push_keys({kTab, kTab});
    push_text("Letters");
    push_keys({kTab});
    push_text("note.txt");
    push_keys({kF1});
    ui::post_subtype_menu();

    const std::vector<Packet> numeric = packets();
    ASSERT_EQ(numeric.size(), 2u);
    EXPECT_EQ(split_post(numeric[0].text).subtype, "1234");
    EXPECT_EQ(numeric[0].to_node, 3);
    EXPECT_EQ(split_post(numeric[0].text).title, "Numbers");
    // Both forms share one naming sequence: the second post gets the next file and does not add to
    // the first, which still holds exactly its own two packets.
    const std::vector<Packet> letters = parse_packets(session->read("NET/P-0-1.NET"));
    ASSERT_EQ(letters.size(), 2u);
    EXPECT_EQ(split_post(letters[0].text).subtype, "TESTSUB");
    EXPECT_EQ(letters[0].to_node, 2);
    EXPECT_EQ(letters[1].to_node, 5);
    EXPECT_EQ(ui::shell_state, ui::ShellState::left);
}

}  // namespace
