// The e-mail form end to end: keys into the headless screen, the sysop's
// editor as a real child process, packets read back from the tree.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <functional>
#include <regex>

#include "os/heap.h"
#include "support/bbs_fixture.h"
#include "support/form_session.h"
#include "support/screen_probe.h"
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
#include "video/grid.h"
#include "video/headless.h"

namespace {

using namespace form_session;

// "\xE1" is the sharp s of the version text; split so the 3 is not read as hex.
const std::string kDefaultTitle =
    "E-MAIL sent VIA Tarn's Vortelix v0.92\xE1"
    "3 (Registered)";
const std::string kPacketFile = "NET/P-0-0.NET";

struct EmailText {
    std::string title, sender, date, body;
};

// Title up to its 0 byte, the sender line through CR LF, the 26-byte date line, the rest.
EmailText split_email(const std::string& text) {
    EmailText e;
    auto zero = text.find('\0');
    if (zero == std::string::npos) {
        ADD_FAILURE() << "no 0 byte after the title";
        return e;
    }
    e.title = text.substr(0, zero);
    auto crlf = text.find("\r\n", zero + 1);
    if (crlf == std::string::npos || crlf + 2 + 26 > text.size()) {
        ADD_FAILURE() << "no sender and date lines";
        return e;
    }
    e.sender = text.substr(zero + 1, crlf + 2 - zero - 1);
    e.date = text.substr(crlf + 2, 26);
    e.body = text.substr(crlf + 2 + 26);
    return e;
}

// The date line is local time written as "Www Mmm DD hh:mm:ss YYYY\r\n" at
// some second between the two instants.
void expect_date_line(const std::string& line, std::time_t from, std::time_t to) {
    static const std::regex kShape(
        "(Sun|Mon|Tue|Wed|Thu|Fri|Sat) (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
        "[0-3][0-9] [0-2][0-9]:[0-5][0-9]:[0-6][0-9] [0-9]{4}\r\n");
    EXPECT_TRUE(std::regex_match(line, kShape)) << "date line: " << line;
    bool matched = false;
    for (std::time_t t = from; t <= to && !matched; ++t) {
        std::tm local{};
        localtime_r(&t, &local);
        char expected[40];
        std::strftime(expected, sizeof expected, "%a %b %d %H:%M:%S %Y\r\n", &local);
        matched = line == expected;
    }
    EXPECT_TRUE(matched) << "date line " << line << " is not the time of sending";
}

class EmailForm : public FormTest {
  protected:
    // The sysop's editor: writes text into VORTX.TMP and logs its call.
    void editor(const std::string& printf_text, int code = 0) {
        session->script("ed", editor_body("ed", printf_text, code));
        session->set_editor("ed");
    }

    std::vector<Packet> packets_in(const std::string& file = kPacketFile) {
        return parse_packets(session->read(file));
    }
};

TEST_F(EmailForm, F1AtOnceRunsTheEditorAndSendsToUserOneAtTheOwnNode) {
    start();
    editor("Hello there\\r\\n");
    push_keys({kF1});
    std::time_t before = std::time(nullptr);
    ui::email_form();
    std::time_t after = std::time(nullptr);

    EXPECT_EQ(session->read("calls.log"), "ed:1:VORTX.TMP\n");
    auto packets = packets_in();
    ASSERT_EQ(packets.size(), 1u);
    const Packet& p = packets[0];
    EXPECT_EQ(p.to_node, 5);
    EXPECT_EQ(p.to_user, 1);
    EXPECT_EQ(p.from_node, 5);
    EXPECT_EQ(p.from_user, 1);
    EXPECT_EQ(p.main_type, 2);
    EXPECT_EQ(p.minor_type, 0);
    EXPECT_EQ(p.list_length, 0);
    EXPECT_EQ(p.method, 0);
    EXPECT_GE(p.timestamp, static_cast<std::uint32_t>(before));
    EXPECT_LE(p.timestamp, static_cast<std::uint32_t>(after));

    EmailText e = split_email(p.text);
    EXPECT_EQ(kDefaultTitle.size(), 52u);
    EXPECT_EQ(e.title, kDefaultTitle);
    EXPECT_EQ(e.sender, "SYSOP #1 @5\r\n");
    expect_date_line(e.date, before, after);
    EXPECT_EQ(e.body, "Hello there\r\n");
    EXPECT_EQ(p.length, 53u + 13u + 26u + 13u);

    // The temporary file is gone once its packet is written.
    EXPECT_FALSE(session->exists("VORTX.TMP"));
    EXPECT_EQ(ui::dest_user, 1);
    EXPECT_EQ(ui::dest_node, 5);
    EXPECT_EQ(ui::shell_state, ui::ShellState::running);
    EXPECT_EQ(video::headless_pending_keys(), 0u);
}

std::time_t modified(const std::filesystem::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mtime;
}

// The packet file's first choice and the header's time are fixed when F1 is
// pressed, before the editor runs; the date line is the time after it has
// finished.
TEST_F(EmailForm, NameAndTimestampComeBeforeTheEditorTheDateLineAfter) {
    start();
    // The editor's own start and end are the times of two marker files; the
    // file it leaves in NET/ takes the name chosen before it ran.
    session->script("ed",
                    ": > started\n"
                    "printf 'OLD' > NET/P-0-0.NET\n"
                    "/bin/sleep 1\n"
                    "printf 'body' > \"$1\"\n"
                    ": > finished\n");
    session->set_editor("ed");
    push_keys({kF1});
    ui::email_form();
    std::time_t after = std::time(nullptr);

    // The file that took the name meanwhile keeps its bytes; the packet
    // gets the next free name, a file of its own.
    EXPECT_EQ(session->names_in("NET"), (std::vector<std::string>{"P-0-0.NET", "P-0-1.NET"}));
    EXPECT_EQ(session->read(kPacketFile), "OLD");
    auto packets = parse_packets(session->read("NET/P-0-1.NET"));
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_LE(packets[0].timestamp,
              static_cast<std::uint32_t>(modified(session->root() / "started")));
    EmailText e = split_email(packets[0].text);
    expect_date_line(e.date, modified(session->root() / "finished"), after);
    EXPECT_EQ(e.body, "body");
}

TEST_F(EmailForm, TitleAndNamedFileMakeTheDocumentedLength) {
    start();
    editor("never used");
    session->write("NOTE.TXT", std::string(100, 'n'));
    push_keys({kTab, kTab});
    push_text("Hi");
    push_keys({kTab});
    push_text("NOTE.TXT");
    push_keys({kF1});
    ui::email_form();

    auto packets = packets_in();
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0].length, 142u);
    EXPECT_EQ(packets[0].text.substr(0, 3), std::string("Hi\0", 3));
    EXPECT_EQ(split_email(packets[0].text).body, std::string(100, 'n'));
    EXPECT_FALSE(session->exists("calls.log")) << "no editor runs for a named file";
    EXPECT_EQ(session->read("NOTE.TXT"), std::string(100, 'n'));
}

struct SenderCase {
    std::string sysop;
    std::uint16_t own_node;
    std::string sender_line;
};
void PrintTo(const SenderCase& c, std::ostream* os) {
    *os << c.sysop.substr(0, 12) << " @" << c.own_node;
}

class EmailSender : public EmailForm, public ::testing::WithParamInterface<SenderCase> {};

TEST_P(EmailSender, SenderLineUsesFiftyCharactersOfTheNameAndTheUnsignedNode) {
    TreeLayout layout;
    layout.sysop_name = GetParam().sysop;
    layout.networks = {{"bignet", "NET\\", GetParam().own_node}};
    start(layout);
    editor("x");
    push_keys({kF1});
    ui::email_form();
    auto packets = packets_in();
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(split_email(packets[0].text).sender, GetParam().sender_line);
    EXPECT_EQ(packets[0].from_node, GetParam().own_node);
    EXPECT_EQ(packets[0].to_node, GetParam().own_node);
}

INSTANTIATE_TEST_SUITE_P(Names, EmailSender,
                         ::testing::Values(SenderCase{"SYSOP", 5, "SYSOP #1 @5\r\n"},
                                           SenderCase{std::string(50, 'A') + std::string(10, 'B'),
                                                      1, std::string(50, 'A') + " #1 @1\r\n"},
                                           SenderCase{"The Sysop", 40000,
                                                      "The Sysop #1 @40000\r\n"},
                                           SenderCase{"", 65535, " #1 @65535\r\n"}));

struct KeysCase {
    const char* what;
    std::vector<int> keys;
    std::uint16_t to_user, to_node;
    std::string title;       // empty: the default title
    bool from_note = false;  // the keys name NOTE.TXT in the File field
    int beeps = 0;
};
void PrintTo(const KeysCase& c, std::ostream* os) {
    *os << c.what;
}

class EmailKeys : public EmailForm, public ::testing::WithParamInterface<KeysCase> {};

TEST_P(EmailKeys, KeysEndFieldsAsTheirCodesSay) {
    start();
    editor("body");
    session->write("NOTE.TXT", "note");
    push_keys(GetParam().keys);
    ui::email_form();
    auto packets = packets_in();
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0].to_user, GetParam().to_user);
    EXPECT_EQ(packets[0].to_node, GetParam().to_node);
    std::string title = GetParam().title.empty() ? kDefaultTitle : GetParam().title;
    EXPECT_EQ(split_email(packets[0].text).title, title);
    EXPECT_EQ(split_email(packets[0].text).body, GetParam().from_note ? "note" : "body");
    EXPECT_EQ(video::headless_beep_count(), GetParam().beeps);
    EXPECT_EQ(video::headless_pending_keys(), 0u);
}

const std::string kSixtyX(60, 'x');
std::vector<int> keys_of(std::initializer_list<std::vector<int>> parts) {
    std::vector<int> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}
std::vector<int> text(const std::string& s) {
    return std::vector<int>(s.begin(), s.end());
}

INSTANTIATE_TEST_SUITE_P(
    Quirks, EmailKeys,
    ::testing::Values(
        KeysCase{"user and node typed", keys_of({text("5"), {kTab}, text("12"), {kF1}}), 5, 12, ""},
        KeysCase{"Enter and Down go on",
                 keys_of({text("5"), {kEnter}, text("12"), {kDown}, text("Hey"), {kF1}}), 5, 12,
                 "Hey"},
        KeysCase{"a revisited User field shows its number and keeps it",
                 keys_of({text("5"), {kTab, kShiftTab, kF1}}), 5, 5, ""},
        KeysCase{"Up goes back to User",
                 keys_of({text("5"), {kTab}, text("9"), {kUp}, text("4"), {kF1}}), 4, 9, ""},
        // A character is never the key that shares its code (59 F1, 72 Up, 80 Down).
        KeysCase{"a semicolon in a numeric field beeps", keys_of({text("12;"), {kF1}}), 12, 5, "",
                 false, 1},
        KeysCase{"P and H in a numeric field beep", keys_of({text("7P9H3"), {kF1}}), 793, 5, "",
                 false, 2},
        KeysCase{"a node of 70000 is refused and mended in its field",
                 keys_of({text("2"), {kTab}, text("70000"), {kF1}, {'x'}, text("12"), {kF1}}), 2,
                 12, ""},
        // A kept number is replaced by the first digit typed, edited after an
        // editing key.
        KeysCase{"a kept number replaced by the first digit",
                 keys_of({text("20"), {kTab, kShiftTab}, text("5"), {kF1}}), 5, 5, ""},
        KeysCase{"a kept number replaced, then typed on",
                 keys_of({text("20"), {kTab, kShiftTab}, text("53"), {kF1}}), 53, 5, ""},
        KeysCase{"End first: the digit goes after the kept number",
                 keys_of({text("20"), {kTab, kShiftTab, kExtended + 79}, text("5"), {kF1}}), 205, 5,
                 ""},
        KeysCase{"Right first: the digit overwrites the second",
                 keys_of({text("20"), {kTab, kShiftTab, kExtended + 77}, text("5"), {kF1}}), 25, 5,
                 ""},
        KeysCase{"Del first: the rest is edited",
                 keys_of({text("20"), {kTab, kShiftTab, kExtended + 83}, text("7"), {kF1}}), 7, 5,
                 ""},
        KeysCase{"Ins first: the digit is inserted",
                 keys_of({text("20"), {kTab, kShiftTab, kExtended + 82}, text("1"), {kF1}}), 120, 5,
                 ""},
        KeysCase{"a refused key does not end the replacing",
                 keys_of({text("20"), {kTab, kShiftTab}, text("x3"), {kF1}}), 3, 5, "", false, 1},
        KeysCase{"a revisited Title keeps its text, overwritten from the start",
                 keys_of({{kTab, kTab}, text("ab"), {kTab, kShiftTab}, text("X"), {kF1}}), 1, 5,
                 "Xb"},
        KeysCase{"semicolon, H and P are text in a title",
                 keys_of({{kTab, kTab}, text("a;H P"), {kF1}}), 1, 5, "a;H P"},
        KeysCase{"after a full title P beeps",
                 keys_of({{kTab, kTab}, text(kSixtyX + "P"), {kTab}, text("NOTE.TXT"), {kF1}}), 1,
                 5, kSixtyX, true, 1},
        KeysCase{"Tab after File comes back to User",
                 keys_of({{kTab, kTab, kTab, kTab}, text("8"), {kF1}}), 8, 5, ""},
        KeysCase{"Shift-Tab from User goes to File",
                 keys_of({{kShiftTab, kShiftTab}, text("Back"), {kF1}}), 1, 5, "Back"}));

// Esc closes the form from any field: no editor runs, nothing is written,
// and the addressee kept from the last message is kept.
TEST_F(EmailForm, EscInAnyFieldClosesTheFormAndWritesNothing) {
    const std::vector<std::vector<int>> ways = {
        {kEsc},
        keys_of({text("3"), {kTab}, text("8"), {kEsc}}),
        keys_of({text("3"), {kTab, kTab}, text("a title"), {kEsc}}),
        keys_of({{kShiftTab}, text("NOTE.TXT"), {kEsc}}),
    };
    for (const std::vector<int>& way : ways) {
        SCOPED_TRACE(way.size());
        session.reset();  // the old tree goes before the new one is entered
        start();
        editor("never");
        session->write("NOTE.TXT", "note");
        ui::dest_user = 4;
        ui::dest_node = 11;
        push_keys(way);
        ui::email_form();
        EXPECT_FALSE(session->exists("calls.log"));
        EXPECT_TRUE(session->names_in("NET").empty());
        EXPECT_EQ(ui::dest_user, 4);
        EXPECT_EQ(ui::dest_node, 11);
        EXPECT_EQ(ui::shell_state, ui::ShellState::running);
        EXPECT_EQ(video::headless_beep_count(), 0);
        EXPECT_EQ(video::headless_pending_keys(), 0u);
    }
}

TEST_F(EmailForm, TextFieldsAreEmptiedOnOpeningButTheAddresseeCarriesOver) {
    start();
    editor("second");
    ui::dest_user = 9;
    ui::dest_node = 77;
    // A title and a file typed into a form that was then closed ...
    push_keys({kTab, kTab});
    push_text("stale title\tSTALE.TXT");
    push_keys({kEsc});
    ui::email_form();
    ASSERT_TRUE(packets_in().empty());
    // ... are gone when it opens again.
    push_keys({kF1});
    ui::email_form();
    auto packets = packets_in();
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(split_email(packets[0].text).title, kDefaultTitle);
    EXPECT_EQ(split_email(packets[0].text).body, "second");
    // The User field opens showing the kept number, so it survives its visit.
    EXPECT_EQ(packets[0].to_user, 9);
    EXPECT_EQ(packets[0].to_node, 77);
    EXPECT_EQ(video::headless_text(10, 12, 5), "9____");
    EXPECT_EQ(video::headless_text(11, 12, 5), "77___");
}

TEST_F(EmailForm, ShellStateIsPutBackAsFound) {
    start();
    editor("x");
    ui::shell_state = ui::ShellState::left;
    push_keys({kF1});
    ui::email_form();
    EXPECT_EQ(ui::shell_state, ui::ShellState::left);
}

TEST_F(EmailForm, TheFormIsDrawnAsLaidOut) {
    start();
    editor("x");
    push_text("5");
    push_keys({kTab, kF1});
    ui::email_form();

    // Fields entered show their text over underscores; Title was never entered.
    expect_form_window({9,
                        15,
                        5,
                        75,
                        {{10, 6, "User", 0x1F},
                         {11, 6, "Node", 0x1F},
                         {12, 6, "Title", 0x1F},
                         {13, 6, "File", 0x1F},
                         {15, 33, "[ F1 to Save ]", 0x1B},
                         {10, 12, "5____", 0x1F},
                         {11, 12, "_____"},
                         {12, 12, std::string(60, ' ')}}});
}

struct EditorCase {
    const char* what;
    std::optional<std::string> visual;  // VISUAL, or unset
    std::optional<std::string> editor;  // EDITOR, or unset
    std::vector<std::string> on_path;   // scripts present, each writing its own name
    std::string runs;                   // the one expected to run
    int exit_code;
};
void PrintTo(const EditorCase& c, std::ostream* os) {
    *os << c.what;
}

class EmailEditor : public EmailForm, public ::testing::WithParamInterface<EditorCase> {};

TEST_P(EmailEditor, TheEditorIsChosenAndItsTextSent) {
    start();
    for (const auto& name : GetParam().on_path) {
        session->script(name, editor_body(name, "by " + name, GetParam().exit_code));
    }
    session->set_visual(GetParam().visual);
    session->set_editor(GetParam().editor);
    push_keys({kF1});
    ui::email_form();
    EXPECT_EQ(session->read("calls.log"), GetParam().runs + ":1:VORTX.TMP\n");
    auto packets = packets_in();
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(split_email(packets[0].text).body, "by " + GetParam().runs);
    EXPECT_FALSE(session->exists("VORTX.TMP"));
}

const std::vector<std::string> kEveryEditor = {"vis",   "myed", "Q", "EDIT", "sensible-editor",
                                               "editor"};

INSTANTIATE_TEST_SUITE_P(
    Choice, EmailEditor,
    ::testing::Values(
        EditorCase{"VISUAL first", "vis", "myed", kEveryEditor, "vis", 0},
        EditorCase{"EDITOR without VISUAL", std::nullopt, "myed", kEveryEditor, "myed", 0},
        EditorCase{"VISUAL that cannot start: EDITOR", "nosuch", "myed", kEveryEditor, "myed", 0},
        EditorCase{"nothing set: Q", std::nullopt, std::nullopt, {"Q", "EDIT"}, "Q", 0},
        EditorCase{"no Q: EDIT", std::nullopt, std::nullopt, {"EDIT", "editor"}, "EDIT", 0},
        EditorCase{"empty values are passed over", "", " ", {"Q", "EDIT"}, "Q", 0},
        EditorCase{"EDITOR that cannot start: the fall-backs",
                   std::nullopt,
                   "nosuch",
                   {"Q", "EDIT"},
                   "Q",
                   0},
        EditorCase{"then Debian's sensible-editor",
                   std::nullopt,
                   std::nullopt,
                   {"sensible-editor", "editor"},
                   "sensible-editor",
                   0},
        EditorCase{"and last its editor", "nosuch", "nosuch", {"editor"}, "editor", 0}));

// "nano -w", "code --wait": the program and its options, split at blanks and
// never given to a shell, with the file last.
TEST_F(EmailForm, AnEditorValueWithBlanksIsTheProgramAndItsOptions) {
    start();
    session->script("ed",
                    "echo \"ed:$#\" >> calls.log\n"
                    "for a in \"$@\"; do echo \"[${a##*/}]\" >> calls.log; last=$a; done\n"
                    "printf 'split' > \"$last\"\n");
    session->set_visual("  ed -w\t'two words' ;touch${IFS}PWNED $(touch PWNED) ");
    push_keys({kF1});
    ui::email_form();
    EXPECT_EQ(session->read("calls.log"),
              "ed:7\n[-w]\n['two]\n[words']\n[;touch${IFS}PWNED]\n[$(touch]\n[PWNED)]\n"
              "[VORTX.TMP]\n");
    EXPECT_FALSE(session->exists("PWNED"));
    auto packets = packets_in();
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(split_email(packets[0].text).body, "split");
}

// A message of the sending stands on the form's last line inside its frame
// (row 14 from column 7), as a refusal does, while its key is awaited.
void expect_on_last_line(const probe::Screen& s, const std::string& text) {
    ASSERT_TRUE(s.taken);
    EXPECT_EQ(s.text(14, 7, static_cast<int>(text.size())), text);
    EXPECT_EQ(s.attr(14, 7), 0x1F);
    EXPECT_EQ(s.text(14, 6, 1), " ");
    EXPECT_EQ(s.ch(14, 5), 0xB3);  // the frame stays whole
    EXPECT_EQ(s.ch(14, 75), 0xB3);
    EXPECT_EQ(s.row, 14);
    EXPECT_EQ(s.column, 7 + static_cast<int>(text.size()));
}

// An editor that gives no text sends nothing: the form's last line says why
// until a key, and the form goes on in its File field with every value kept,
// so that the next F1 sends them with the editor's text.
TEST_F(EmailForm, AnEditorThatGivesNoTextSendsNothingAndTheFormGoesOn) {
    struct Case {
        const char* what;
        std::optional<std::string> editor;  // none: no editor can be started
        int code;
        const char* refusal;
    };
    const Case cases[] = {
        {"fails", "half a text", 1, "The editor ended with exit status 1; nothing was sent."},
        {"saves nothing", "", 0, "The editor left no text; nothing was sent."},
        {"none to start", std::nullopt, 0, "No editor could be started; set VISUAL or EDITOR."},
        {"saves Latin-1", "Caf\\351", 0, "VORTX.TMP is not UTF-8 at offset 3; nothing was sent."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        session.reset();
        start();
        if (c.editor)
            editor(*c.editor, c.code);
        else
            session->set_editor("nosuch");
        push_keys({kTab, kTab});
        push_text("Kept title");
        push_keys({kF1});
        // Seen on the form's last line, before the key that takes it away.
        bool shown = false;
        bool framed = false;
        video::headless_on_keys_exhausted([&] {
            const auto at = find_on_screen(c.refusal);
            shown = at && at->row == 14 && at->column == 7;
            framed = find_on_screen("[ F1 to Save ]").has_value();
            push_keys({'k'});
            // Back in the File field: Esc closes the form, nothing sent.
            push_keys({kEsc});
            video::headless_on_keys_exhausted(nullptr);
        });
        ui::email_form();
        EXPECT_TRUE(shown) << screen_dump();
        EXPECT_TRUE(framed);
        EXPECT_TRUE(session->names_in("NET").empty());
        EXPECT_EQ(video::headless_pending_keys(), 0u);
        EXPECT_EQ(ui::shell_state, ui::ShellState::running);
    }
    // The values the form kept go out with the next editor's text.
    session.reset();
    start();
    editor("", 1);
    push_keys({kTab, kTab});
    push_text("Kept title");
    push_keys({kF1, 'k'});
    video::headless_on_keys_exhausted([&] {
        editor("the text");
        push_keys({kF1});
        video::headless_on_keys_exhausted(nullptr);
    });
    ui::email_form();
    auto packets = packets_in();
    ASSERT_EQ(packets.size(), 1u);
    EmailText e = split_email(packets[0].text);
    EXPECT_EQ(e.title, "Kept title");
    EXPECT_EQ(e.body, "the text");
}

struct FileCase {
    const char* what;
    std::string typed;
    std::string on_disk_name, on_disk_text;
    bool file_kept;
    bool raw = false;                      // VORTELIX_TEXT=raw
    std::optional<std::string> sent = {};  // the body sent, when it is not on_disk_text
    const char* note = nullptr;            // shown until a key before the packet is written
};
void PrintTo(const FileCase& c, std::ostream* os) {
    *os << c.what;
}

class EmailFile : public EmailForm, public ::testing::WithParamInterface<FileCase> {};

TEST_P(EmailFile, ANamedFileIsReadWithoutTheEditorAndStays) {
    start();
    probe::start();
    editor("editor text");
    if (GetParam().raw)
        session->set_raw_text();
    session->write(GetParam().on_disk_name, GetParam().on_disk_text);
    push_keys({kShiftTab});
    push_text(GetParam().typed);
    push_keys({kF1});
    const std::size_t told = probe::mark();
    if (GetParam().note != nullptr)
        push_keys({'x'});
    ui::email_form();
    if (GetParam().note != nullptr)
        expect_on_last_line(probe::screen_at(told), GetParam().note);
    EXPECT_EQ(video::headless_pending_keys(), 0u);

    EXPECT_FALSE(session->exists("calls.log"));
    auto packets = packets_in();
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(split_email(packets[0].text).body, GetParam().sent.value_or(GetParam().on_disk_text));
    EXPECT_EQ(session->exists(GetParam().on_disk_name), GetParam().file_kept);
}

INSTANTIATE_TEST_SUITE_P(
    Names, EmailFile,
    ::testing::Values(
        FileCase{"another file stays", "NOTE.TXT", "NOTE.TXT", "a note\r\n", true},
        FileCase{"VORTX.TMP typed stays too", "VORTX.TMP", "VORTX.TMP", "left", true},
        FileCase{"vortx.tmp in small letters is read but kept", "vortx.tmp", "VORTX.TMP",
                 "left over", true},
        FileCase{"an empty file is a text of 0 bytes", "EMPTY.TXT", "EMPTY.TXT", "", true},
        FileCase{"with VORTELIX_TEXT=raw bytes pass unchanged", "BIN.DAT", "BIN.DAT",
                 std::string("\x00\x1A\r\n\xFF\n", 6), true, true},
        FileCase{"UTF-8 becomes code page 437, LF CR LF", "UTF8.TXT", "UTF8.TXT",
                 "Caf\xC3\xA9 \xE2\x82\xAC\nok\r\n", true, false, "Caf\x82 ?\r\nok\r\n",
                 "1 character that code page 437 lacks became ?."}));

TEST_F(EmailForm, AMissingNamedFileIsShownUntilAKeyAndNothingIsWritten) {
    start();
    probe::start();
    editor("x");
    push_keys({kShiftTab});
    push_text("MISSING.TXT");
    push_keys({kF1});
    const std::size_t told = probe::mark();
    push_keys({'q'});
    ui::email_form();
    expect_on_last_line(probe::screen_at(told), "MISSING.TXT not found.");
    EXPECT_EQ(video::headless_pending_keys(), 0u);
    EXPECT_TRUE(session->names_in("NET").empty());
    EXPECT_FALSE(session->exists("calls.log"));
}

struct LimitCase {
    const char* what;
    std::size_t body_size;
    std::string message;  // empty: none, and no key is awaited
};
void PrintTo(const LimitCase& c, std::ostream* os) {
    *os << c.what;
}

class EmailLimit : public EmailForm, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(EmailLimit, TheTextStopsAt32760Bytes) {
    start();
    probe::start();
    std::string body;
    for (std::size_t i = 0; i < GetParam().body_size; ++i)
        body.push_back(static_cast<char>('a' + i % 26));
    session->write("BIG.TXT", body);
    push_keys({kShiftTab});
    push_text("BIG.TXT");
    push_keys({kF1});
    const std::size_t told = probe::mark();
    if (!GetParam().message.empty())
        push_keys({'k'});
    ui::email_form();

    // Default title + 0 byte (53), "SYSOP #1 @5\r\n" (13), date line (26).
    const std::size_t overhead = 53 + 13 + 26;
    std::size_t kept = std::min(body.size(), std::size_t{32760} - overhead);
    auto packets = packets_in();
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0].length, overhead + kept);
    EXPECT_EQ(split_email(packets[0].text).body, body.substr(0, kept));
    if (GetParam().message.empty()) {
        EXPECT_FALSE(find_on_screen("Message truncated")) << screen_dump();
    } else {
        expect_on_last_line(probe::screen_at(told), GetParam().message);
    }
    EXPECT_EQ(video::headless_pending_keys(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, EmailLimit,
    ::testing::Values(LimitCase{"exactly the limit", 32760 - 92, ""},
                      LimitCase{"one over", 32760 - 92 + 1, "Message truncated by 1 bytes...."},
                      LimitCase{"far over", 40000, "Message truncated by 7332 bytes...."}));

// A huge file costs no more memory than the packet can carry: with the heap
// held to the 65,500-byte block the tool was made for, a 6 GiB file (sparse)
// still goes out cut to the limit, the cut reckoned from the file's size.
TEST_F(EmailForm, AHugeNamedFileIsReadOnlyAsFarAsCanBeSent) {
    constexpr std::uint64_t kSize = std::uint64_t{6} << 30;
    start();
    probe::start();
    session->write("HUGE.TXT", "");
    ASSERT_EQ(::truncate((session->root() / "HUGE.TXT").c_str(), static_cast<off_t>(kSize)), 0);
    os::heap_set_test_limit(65500);
    push_keys({kShiftTab});
    push_text("HUGE.TXT");
    push_keys({kF1});
    const std::size_t told = probe::mark();
    push_keys({'k'});
    ui::email_form();
    os::heap_set_test_limit(0);

    const std::size_t overhead = 53 + 13 + 26;  // title and 0 byte, sender, date
    const std::string message =
        "Message truncated by " + std::to_string(overhead + kSize - 32760) + " bytes....";
    expect_on_last_line(probe::screen_at(told), message);
    auto packets = packets_in();
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0].length, 32760u);
    EXPECT_EQ(split_email(packets[0].text).body, std::string(32760 - overhead, '\0'));
    EXPECT_EQ(video::headless_pending_keys(), 0u);
}

// Another account can write the BBS folder: a VORTX.TMP it made there (a
// link to a private file, a FIFO, a folder) is not the editor's file, which
// lives in a private folder; typed in the File field, it is refused.
TEST_F(EmailForm, AVortxTmpPlantedInTheBbsFolderIsNeverTheEditorsNorSent) {
    struct Case {
        const char* what;
        const char* typed;  // in the File field; empty: the editor's turn
        std::function<void(const std::filesystem::path&)> plant;
    };
    const Case cases[] = {
        {"a link to a private file", "",
         [](const std::filesystem::path& at) {
             std::filesystem::create_symlink("bin/secret", at);
         }},
        {"a dangling link", "",
         [](const std::filesystem::path& at) { std::filesystem::create_symlink("nowhere", at); }},
        {"a FIFO", "", [](const std::filesystem::path& at) { ::mkfifo(at.c_str(), 0644); }},
        {"a folder", "",
         [](const std::filesystem::path& at) { std::filesystem::create_directory(at); }},
        {"a link typed in the File field", "VORTX.TMP",
         [](const std::filesystem::path& at) {
             std::filesystem::create_symlink("bin/secret", at);
         }},
        {"a link in small letters typed", "vortx.tmp",
         [](const std::filesystem::path& at) {
             std::filesystem::create_symlink("bin/secret", at.parent_path() / "vortx.tmp");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        session.reset();  // a session ends before the next begins
        start();
        editor("from the editor");
        session->write("bin/secret", "the sysop's password");
        c.plant(session->root() / "VORTX.TMP");
        const bool typed = *c.typed != '\0';
        if (typed) {
            push_keys({kShiftTab});
            push_text(c.typed);
            push_keys({kF1, 'k'});
        } else {
            push_keys({kF1});
        }
        ui::email_form();

        EXPECT_EQ(session->read("bin/secret"), "the sysop's password");
        EXPECT_EQ(video::headless_pending_keys(), 0u);
        if (typed) {
            EXPECT_TRUE(
                find_on_screen(std::string(c.typed) + " is not a regular file; nothing was sent."))
                << screen_dump();
            EXPECT_FALSE(session->exists("calls.log")) << "the editor ran";
            EXPECT_TRUE(session->names_in("NET").empty());
            continue;
        }
        EXPECT_EQ(session->read("calls.log"), "ed:1:VORTX.TMP\n");
        EXPECT_NE(session->read("folders.log"), (session->root() / "").string() + "\n");
        auto packets = packets_in();
        ASSERT_EQ(packets.size(), 1u);
        EXPECT_EQ(split_email(packets[0].text).body, "from the editor");
    }
}

TEST_F(EmailForm, NoMemoryForTheTextIsShownUntilAKeyAndNothingIsSent) {
    start();
    editor(std::string(5000, 'm'));
    os::heap_set_test_limit(5000);  // the text needs 5001 bytes
    push_keys({kF1, kEnter});
    ui::email_form();
    os::heap_set_test_limit(0);

    EXPECT_TRUE(find_on_screen("Not enough memory!Not enough memory!")) << screen_dump();
    EXPECT_EQ(video::headless_pending_keys(), 0u);
    EXPECT_TRUE(session->names_in("NET").empty());
    EXPECT_FALSE(session->exists("VORTX.TMP"));
}

// A packet that cannot be written loses no text: the editor's next file
// starts with it.
TEST_F(EmailForm, AnUnwritablePacketKeepsTheTextForTheNextTry) {
    TreeLayout layout;
    layout.make_network_directories = false;  // NET/ is missing
    start(layout);
    // Reports whether it found the earlier text, then writes its own.
    session->script("ed",
                    "if [ -s \"$1\" ]; then echo found >> calls.log; fi\n"
                    "printf 'draft' > \"$1\"\n");
    session->set_editor("ed");
    push_keys({kF1, kEnter});
    ui::email_form();

    auto at = find_on_screen("Unable to write ");
    ASSERT_TRUE(at) << screen_dump();
    EXPECT_NE(video::headless_row(at->row).find("P-0-0.NET: No such file or directory."),
              std::string::npos)
        << screen_dump();
    EXPECT_EQ(video::headless_pending_keys(), 0u);
    EXPECT_FALSE(session->exists("calls.log"));

    std::filesystem::create_directories(session->root() / "NET");
    push_keys({kF1});
    ui::email_form();
    EXPECT_EQ(session->read("calls.log"), "found\n");
    auto packets = packets_in();
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(split_email(packets[0].text).body, "draft");

    // Sent, it is forgotten: the next editor starts empty. The first key only
    // takes the "Sent to" notice away.
    push_keys({'x', kF1});
    ui::email_form();
    EXPECT_EQ(session->read("calls.log"), "found\n");
    EXPECT_EQ(session->names_in("NET"), (std::vector<std::string>{"P-0-0.NET", "P-0-1.NET"}));
}

// The text kept is the sysop's own, not its code page 437: the editor gets
// back the UTF-8 it saved.
TEST_F(EmailForm, TheKeptTextIsWhatTheEditorSavedBeforeConversion) {
    TreeLayout layout;
    layout.make_network_directories = false;  // NET/ is missing
    start(layout);
    // Keeps a copy of the file it was given, then saves "Café" when it was empty.
    session->script("ed",
                    "IFS= read -r line < \"$1\"; printf '%s' \"$line\" > given.txt\n"
                    "if [ ! -s \"$1\" ]; then printf 'Caf\\303\\251' > \"$1\"; fi\n");
    session->set_editor("ed");
    push_keys({kF1, kEnter});
    ui::email_form();
    ASSERT_TRUE(find_on_screen("Unable to write ")) << screen_dump();

    std::filesystem::create_directories(session->root() / "NET");
    push_keys({kF1});
    ui::email_form();
    EXPECT_EQ(session->read("given.txt"), "Caf\xC3\xA9");
    auto packets = packets_in();
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(split_email(packets[0].text).body, "Caf\x82");
}

TEST_F(EmailForm, WithoutANetworkNothingIsSentAndTheSysopIsTold) {
    TreeLayout layout;
    layout.networks = {};
    start(layout);
    editor("x");
    ASSERT_FALSE(ui::network_is_current());
    push_keys({kF1});  // answers the message; the form does not open
    ui::email_form();

    EXPECT_TRUE(find_on_screen("No network in DATA/NETWORKS.DAT; nothing can be sent."))
        << screen_dump();
    EXPECT_EQ(video::headless_pending_keys(), 0u);
    EXPECT_FALSE(session->exists("calls.log"));
    EXPECT_FALSE(find_on_screen("[ F1 to Save ]"));
    EXPECT_EQ(session->names_in(""),
              (std::vector<std::string>{"CONFIG.DAT", "DATA", "VORTX.CFG", "bin"}));
    EXPECT_EQ(ui::shell_state, ui::ShellState::running);
}

}  // namespace
