// vxnet run as a child process in temporary BBS trees: what it sends, what it
// refuses (writing nothing), what it shows, what it runs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "support/bbs_fixture.h"
#include "support/second_account.h"
#include "support/tool_run.h"
#include "wwiv/packets/message.h"
#include "wwiv/packets/packet.h"

namespace {

namespace fs = std::filesystem;
using fixture::lines_of;
using fixture::read_text;
using tool_run::RunOptions;
using tool_run::RunResult;

// Three networks: a plain WWIVnet one, an FTN one, and one with a node list
// that knows @5 (with a route) and @9 (without).
fixture::BbsLayout three_networks() {
    // The position in the list is the network's number, so TestNet is 0, FidoNet 1 and Listed 2,
    // and each entry gives name, folder, own node and type, where 1 is the FTN type. The folders
    // are spelled three ways, with backslashes, with a final slash and without one; the tests
    // expect packet paths printed with plain slashes for all of them.
    fixture::BbsLayout layout;
    layout.sysop_name = "The Sysop";
    layout.networks = {{"TestNet", "net\\testnet\\", 1, 0},
                       {"FidoNet", "net/fido/", 2, 1},
                       {"Listed", "net/listed", 7, 0}};
    return layout;
}

// A BBS tree that lives as long as the object. The node list is written only if net/listed exists
// after the tree is made, so a test with another layout gets none. In the list's pairs the second
// number is the route: @5 goes through 5, this node 7 through itself, and 65535 marks @9 as having
// no route.
struct Bbs {
    fixture::TempDir root;
    explicit Bbs(const fixture::BbsLayout& layout = three_networks()) {
        fixture::make_bbs_tree(root.path(), layout);
        if (fs::is_directory(root / "net/listed")) {
            fixture::write_bytes(root / "net/listed/bbsdata.net",
                                 fixture::node_list_image({{7, 7}, {5, 5}, {9, 65535}}));
        }
    }
    std::string operator/(std::string_view relative) const { return root / relative; }
};

RunResult vxnet(const std::string& cwd, std::vector<std::string> args, RunOptions options = {}) {
    options.cwd = cwd;
    // Fixes what would otherwise vary from machine to machine: dates are printed in UTC and the
    // terminal type is known. These go behind the caller's own settings in the list.
    options.set_env.insert(options.set_env.end(), {"TZ=UTC", "TERM=xterm"});
    // UTF-8 is the default locale, added only when the caller has no LC_ALL entry of its own. The
    // search matches the prefix at position 0, so another variable whose value contains the text
    // does not count. Tests of the code page 437 path pass LC_ALL=C and keep it.
    if (std::none_of(options.set_env.begin(), options.set_env.end(),
                     [](const std::string& e) { return e.rfind("LC_ALL=", 0) == 0; })) {
        options.set_env.push_back("LC_ALL=C.UTF-8");
    }
    // Removes variables of the surrounding shell that could change a result. WWIV_DIR is among
    // them and some tests also set it, so they depend on a variable that is both unset and set
    // ending up set.
    options.unset_env.insert(options.unset_env.end(),
                             {"WWIV_DIR", "VISUAL", "EDITOR", "NO_COLOR", "LANG"});
    return tool_run::run(VXNET_BINARY, args, options);
}

// Every file below root with its bytes.
std::map<std::string, std::string> snapshot(const std::string& root) {
    // The map takes relative paths as keys, so two snapshots of one tree compare equal when the
    // same names hold the same bytes. Anything that is not a regular file is entered with a fixed
    // word, which still catches its appearance or removal. Permissions and times are not recorded.
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string relative = fs::relative(entry.path(), root).string();
        if (entry.is_regular_file()) {
            const auto bytes = tool_run::read_bytes(entry.path().string());
            files[relative] = std::string(bytes.begin(), bytes.end());
        } else {
            files[relative] = "<folder>";
        }
    }
    return files;
}

// The bytes go into a string the caller provides, and the packets are read from it. Keep that
// string alive and unchanged while using the result; several tests reuse one string for the next
// file and by then are done with the packets of the one before.
wwiv::PacketFile read_file(const std::string& path, std::string& bytes) {
    bytes = read_text(path);
    return wwiv::read_packets(bytes);
}

// Narrowed to 32 bits to match the timestamp field it is compared with. A test takes one value
// before the run and one after it, and the packet's time must lie between them.
std::uint32_t now() {
    return static_cast<std::uint32_t>(std::time(nullptr));
}

// Writes the header as it is given: its length is not derived from the text. That allows files
// that contradict themselves, and it lets a test place a node list ahead of the text, which the
// length does not count.
std::string packet_bytes(const wwiv::PacketHeader& header, std::string_view text) {
    const auto head = wwiv::encode_header(header);
    return std::string(head.begin(), head.end()) + std::string(text);
}

// With the header's length set to length.
std::string packet_bytes(wwiv::PacketHeader header, std::string_view text, std::uint32_t length) {
    // The header arrives by value, so a shared one can be reused after this. A length larger than
    // the text makes a packet cut short: Hel with length 5 lacks 2 bytes.
    header.length = length;
    return packet_bytes(header, text);
}

// ---------------------------------------------------------------------------
// Sending

TEST(VxnetSsm, OnePacketPerAddresseeInOneFreshFile) {
    Bbs bbs;
    // Two addressees give two packets in one file, in the order of the --to options. The words of
    // the text are joined with one blank, so Hello there is 11 bytes, and with the 24-byte header
    // each packet is the 35 bytes reported. The network's name matches in capitals, and the user
    // may be written with or without the # sign.
    const std::uint32_t before = now();
    RunResult run = vxnet(bbs.root.path(), {"ssm", "--net", "LISTED", "--to", "3@5", "--to", "#1@7",
                                            "Hello", "there"});
    const std::uint32_t after = now();
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out,
              "net/listed/P-0-0.NET: SSM to #3 @5 on Listed (35 bytes)\n"
              "net/listed/P-0-0.NET: SSM to #1 @7 on Listed (35 bytes)\n");

    std::string bytes;
    const wwiv::PacketFile file = read_file(bbs / "net/listed/P-0-0.NET", bytes);
    // Whole means the reading reached the end of the file without damage. The count is fatal
    // because the loop below indexes both packets.
    ASSERT_TRUE(file.whole());
    ASSERT_EQ(file.packets.size(), 2u);
    const std::uint16_t users[] = {3, 1};
    const std::uint16_t nodes[] = {5, 7};
    for (std::size_t i = 0; i < 2; ++i) {
        const wwiv::PacketHeader& h = file.packets[i].header;
        EXPECT_EQ(h.to_user, users[i]);
        EXPECT_EQ(h.to_node, nodes[i]);
        EXPECT_EQ(h.from_node, 7);
        EXPECT_EQ(h.from_user, 1);
        EXPECT_EQ(h.main_type, wwiv::kMainTypeSsm);
        EXPECT_EQ(h.minor_type, 0);
        EXPECT_EQ(h.list_length, 0);
        EXPECT_EQ(h.method, 0);
        EXPECT_GE(h.timestamp, before);
        EXPECT_LE(h.timestamp, after);
        EXPECT_EQ(file.packets[i].text, "Hello there");
    }

    // The next send takes the next free name; network 0 without --net.
    run = vxnet(bbs.root.path(), {"ssm", "--net", "2", "--to", "1@5", "again"});
    EXPECT_EQ(run.out, "net/listed/P-0-1.NET: SSM to #1 @5 on Listed (29 bytes)\n");
    run = vxnet(bbs.root.path(), {"ssm", "--to", "1@3", "on network 0"});
    EXPECT_EQ(run.out, "net/testnet/P-0-0.NET: SSM to #1 @3 on TestNet (36 bytes)\n");
}

TEST(VxnetSsm, SeventyCharactersFitAndUtf8BecomesCodePage437) {
    Bbs bbs;
    // Exactly the limit: 70 characters pass, while 71 are refused in the test of refusals. Each
    // send below takes the next free name, so the three files P-0-0 to P-0-2 belong to the three
    // runs in order.
    const std::string seventy(70, 's');
    RunResult run = vxnet(bbs.root.path(), {"ssm", "--to", "1@2", seventy});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    // "Grüße": u-umlaut is 0x81 and the sharp s 0xE1 in code page 437.
    run = vxnet(bbs.root.path(), {"ssm", "--to", "1@2", "Grüße"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    std::string bytes;
    EXPECT_EQ(read_file(bbs / "net/testnet/P-0-0.NET", bytes).packets.at(0).text, seventy);
    // The expected text is split after the sharp s because a hex escape takes as many hex digits
    // as follow, and the letter e is one. Five characters of UTF-8 input become five bytes.
    EXPECT_EQ(read_file(bbs / "net/testnet/P-0-1.NET", bytes).packets.at(0).text,
              "Gr\x81\xE1"
              "e");
    // Outside a UTF-8 locale the bytes are taken as they come.
    run = vxnet(bbs.root.path(), {"ssm", "--to", "1@2", "\x81"}, {.set_env = {"LC_ALL=C"}});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(read_file(bbs / "net/testnet/P-0-2.NET", bytes).packets.at(0).text, "\x81");
}

// title, 0 byte, sender line, date line, text: as the e-mail form writes it.
void expect_email(const wwiv::ReadPacket& packet, std::string_view title, std::string_view text,
                  std::uint16_t to_user, std::uint16_t to_node, std::uint16_t own_node) {
    // Checks a packet against the parts it should be made of, from front to back, ending with an
    // exact comparison of the remaining text. The sender's name is fixed to the one in
    // three_networks, so packets from a tree with another sysop would fail here.
    const wwiv::PacketHeader& h = packet.header;
    EXPECT_EQ(h.main_type, wwiv::kMainTypeEmail);
    EXPECT_EQ(h.to_user, to_user);
    EXPECT_EQ(h.to_node, to_node);
    EXPECT_EQ(h.from_node, own_node);
    EXPECT_EQ(h.from_user, 1);
    const std::string sender = "The Sysop #1 @" + std::to_string(own_node) + "\r\n";
    // The appended character is a real NUL that parts the title from the sender line. The
    // concatenation of std::string and a char keeps it, where a literal ending in \0 would lose
    // it.
    const std::string head = std::string(title) + '\0' + sender;
    // The date line is 24 characters and CR LF, 26 in all. Without this fatal check a short text
    // would make substr throw for a start beyond the end, and the test would end in an exception
    // instead of a readable failure.
    ASSERT_GE(packet.text.size(), head.size() + 26);
    EXPECT_EQ(packet.text.substr(0, head.size()), head);
    const std::string date(packet.text.substr(head.size(), 26));
    // Only the shape is checked, since the moment of sending is not known. regex_match wants the
    // whole 26 characters to fit, so stray bytes before or after are caught too.
    EXPECT_TRUE(std::regex_match(
        date, std::regex("[A-Z][a-z]{2} [A-Z][a-z]{2} \\d\\d \\d\\d:\\d\\d:\\d\\d \\d{4}\r\n")))
        << date;
    EXPECT_EQ(packet.text.substr(head.size() + 26), text);
    // The length field counts all that follows the header: title with its NUL, sender line, date
    // line and text. The 24 bytes of the header itself are not in it, though the sizes printed for
    // the user include them.
    EXPECT_EQ(h.length, head.size() + 26 + text.size());
}

TEST(VxnetEmail, TheFormsPacketWithItsTextFromAFileOrStandardInput) {
    Bbs bbs;
    // Started elsewhere: the file is found from there, the BBS by --bbsdir.
    fixture::TempDir elsewhere;
    // Split behind the colour code because the digit 3 would otherwise be read as part of the hex
    // escape. The lines already end in CR LF, and the packet must hold them unchanged, without a
    // second CR.
    const std::string text =
        "Hello,\r\n\x03"
        "3coloured\r\n";
    tool_run::write_text(elsewhere / "note.txt", text);
    RunResult run = vxnet(elsewhere.path(), {"--bbsdir", bbs.root.path(), "email", "--to", "2@5",
                                             "--title", "Hi", "--file", "note.txt"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    // The size is put together from the header (24), Hi with its NUL (3), the sender line (17),
    // the date line (26) and the text, so it stays right if the text is edited. The same four
    // overheads come back in later tests.
    EXPECT_EQ(run.out, "net/testnet/P-0-0.NET: e-mail to #2 @5 on TestNet (" +
                           std::to_string(24 + 3 + 17 + 26 + text.size()) + " bytes)\n");
    std::string bytes;
    wwiv::PacketFile file = read_file(bbs / "net/testnet/P-0-0.NET", bytes);
    ASSERT_EQ(file.packets.size(), 1u);
    expect_email(file.packets[0], "Hi", text, 2, 5, 1);
    EXPECT_EQ(read_text(elsewhere / "note.txt"), text);  // never deleted

    // Standard input, named with - or because it is not a terminal; the
    // default title without --title.
    tool_run::write_text(elsewhere / "stdin.txt", "From a pipe.\n");
    // The two rounds must behave alike: naming - explicitly, and giving no --file while standard
    // input is a file. Here --bbsdir stands behind the command, in the run above ahead of it, so
    // both positions are covered. The two packets land in P-0-1 and P-0-2 because the first send's
    // file still waits.
    for (const std::vector<std::string>& extra :
         {std::vector<std::string>{"--file", "-"}, std::vector<std::string>{}}) {
        std::vector<std::string> args = {"email", "--to", "1@2", "--bbsdir", bbs.root.path()};
        args.insert(args.end(), extra.begin(), extra.end());
        run = vxnet(elsewhere.path(), args, {.stdin_path = elsewhere / "stdin.txt"});
        ASSERT_EQ(run.exit_code, 0) << run.err;
    }
    for (const char* name : {"P-0-1.NET", "P-0-2.NET"}) {
        file = read_file(bbs / "net/testnet/" + name, bytes);
        ASSERT_EQ(file.packets.size(), 1u) << name;
        expect_email(file.packets[0], wwiv::default_email_title(), "From a pipe.\r\n", 1, 2, 1);
    }
}

// A text from a file, a pipe or the command line goes out as WWIV stores
// it: code page 437 from a UTF-8 locale, each line ending in CR LF; with
// --raw or VORTELIX_TEXT=raw, byte for byte.
TEST(VxnetEmail, TextsAreSentInCodePage437WithCrLfUnlessRaw) {
    struct Case {
        const char* what;
        std::string file;  // the text's file
        std::vector<std::string> extra;
        std::vector<std::string> env;
        std::string title;  // as sent
        std::string body;   // as sent
        std::string err;
    };
    // The warning counts characters, not bytes: the euro sign is three bytes of UTF-8 but one
    // character, becomes a single question mark and is reported as 1.
    const std::string lacks_one = "vxnet: warning: 1 character that code page 437 lacks became ?\n";
    // Conversion and raw sending are set against each other. A final ^Z stays, although the test
    // of refusals has one in the middle of a text turned down. With --raw or VORTELIX_TEXT=raw
    // even ESC, BEL and a byte that is not UTF-8 pass, a bare LF remains bare, and no warning is
    // given.
    const std::vector<Case> cases = {
        {"UTF-8",
         "Caf\xC3\xA9 \xE2\x82\xAC 5\nZ\xC3\xBCrich\n",
         {},
         {},
         "Hi",
         "Caf\x82 ? 5\r\nZ\x81rich\r\n",
         lacks_one},
        {"a title in UTF-8",
         "x",
         {"--title", "R\xC3\xA9sum\xC3\xA9 \xE2\x82\xAC"},
         {},
         "R\x82sum\x82 ?",
         "x",
         lacks_one},
        {"WWIV's own codes and CR LF stay",
         "\x03"
         "3red\r\n\x04"
         "0PID: 1\n\tend\x1a",
         {},
         {},
         "Hi",
         "\x03"
         "3red\r\n\x04"
         "0PID: 1\r\n\tend\x1a",
         ""},
        {"a byte order mark is dropped", "\xEF\xBB\xBFHi\n", {}, {}, "Hi", "Hi\r\n", ""},
        {"outside a UTF-8 locale bytes are code page 437",
         "Caf\x82\n",
         {},
         {"LC_ALL=C"},
         "Hi",
         "Caf\x82\r\n",
         ""},
        {"--raw", "Caf\xC3\xA9\n\x1b[1m\xff", {"--raw"}, {}, "Hi", "Caf\xC3\xA9\n\x1b[1m\xff", ""},
        {"VORTELIX_TEXT=raw", "a\nb\x07", {}, {"VORTELIX_TEXT=raw"}, "Hi", "a\nb\x07", ""},
        {"--allow-empty", "", {"--allow-empty"}, {}, "Hi", "", ""},
    };
    for (const Case& c : cases) {
        Bbs bbs;
        tool_run::write_text(bbs / "text.txt", c.file);
        std::vector<std::string> args = {"email", "--to", "1@5", "--file", "text.txt"};
        // The title Hi is supplied unless the case brings its own, so that option never appears
        // twice on the command line. A case that sets --title must put the converted form into its
        // title field.
        if (std::find(c.extra.begin(), c.extra.end(), "--title") == c.extra.end())
            args.insert(args.end(), {"--title", "Hi"});
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const RunResult run = vxnet(bbs.root.path(), args, {.set_env = c.env});
        ASSERT_EQ(run.exit_code, 0) << c.what << "\n" << run.err;
        EXPECT_EQ(run.err, c.err) << c.what;
        std::string bytes;
        const wwiv::PacketFile file = read_file(bbs / "net/testnet/P-0-0.NET", bytes);
        ASSERT_EQ(file.packets.size(), 1u) << c.what;
        SCOPED_TRACE(c.what);
        expect_email(file.packets[0], c.title, c.body, 1, 5, 1);
    }

    // An SSM's text likewise; its controls go out only with --raw.
    Bbs bbs;
    // The same warning appears for an SSM, and the second text ends with BEL, which needs --raw to
    // be sent. Each run writes its own file, so the results are read back from P-0-0 and P-0-1.
    RunResult run = vxnet(bbs.root.path(), {"ssm", "--to", "1@5", "costs 5 \xE2\x82\xAC"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err, lacks_one);
    run = vxnet(bbs.root.path(), {"ssm", "--raw", "--to", "1@5", "ring\a"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    std::string bytes;
    EXPECT_EQ(read_file(bbs / "net/testnet/P-0-0.NET", bytes).packets.at(0).text, "costs 5 ?");
    EXPECT_EQ(read_file(bbs / "net/testnet/P-0-1.NET", bytes).packets.at(0).text, "ring\a");
}

// The cut is told whole, from a file (known size, read no further than what
// can be sent) and from standard input (read to its end and counted), past
// the bytes held in memory as well as within them.
TEST(VxnetEmail, ALongTextIsCutToTheLimitAndSaysHowMuch) {
    // The smaller size is a little over the limit of one packet, the larger far over it. Each is
    // sent once from a file and once from standard input, where the size is not known before the
    // end, and all four runs must report the exact number of bytes cut.
    for (const std::size_t size : {40000, 200000}) {
        for (const bool from_stdin : {false, true}) {
            SCOPED_TRACE(std::to_string(size) + (from_stdin ? " on standard input" : " in a file"));
            Bbs bbs;
            const std::string text(size, 'x');
            tool_run::write_text(bbs / "long.txt", text);
            RunOptions options;
            // Two addressees share one text, and the expected message appears once, not once for
            // each packet. The second --to also stands behind --title, so the options need not be
            // grouped.
            std::vector<std::string> args = {"email", "--to", "1@2", "--title",
                                             "Hi",    "--to", "1@3"};
            if (from_stdin) {
                options.stdin_path = bbs / "long.txt";
                args.insert(args.end(), {"--file", "-"});
            } else {
                args.insert(args.end(), {"--file", "long.txt"});
            }
            RunResult run = vxnet(bbs.root.path(), args, options);
            ASSERT_EQ(run.exit_code, 0) << run.err;
            // Title, sender and date lines ahead of the text.
            const std::size_t whole = 3 + 17 + 26 + text.size();
            EXPECT_EQ(run.err, "vxnet: the text was cut by " + std::to_string(whole - 32760) +
                                   " bytes to fit a packet (32760 bytes at most)\n");
            std::string bytes;
            const wwiv::PacketFile file = read_file(bbs / "net/testnet/P-0-0.NET", bytes);
            ASSERT_EQ(file.packets.size(), 2u);
            for (const wwiv::ReadPacket& packet : file.packets) {
                EXPECT_EQ(packet.header.length, 32760u);
                // The node is taken from the packet itself, so this call does not check it; the
                // two addressees differ only there.
                expect_email(packet, "Hi", text.substr(0, 32760 - 46), 1, packet.header.to_node, 1);
            }
        }
    }
}

TEST(VxnetSend, DryRunShowsThePacketsAndWritesNothing) {
    Bbs bbs;
    tool_run::write_text(bbs / "note.txt", "Line one\r\nLine two\r\n");
    const auto before = snapshot(bbs.root.path());
    RunResult run = vxnet(bbs.root.path(), {"email", "--dry-run", "--net", "listed", "--to", "1@5",
                                            "--to", "4@7", "--title", "Hi", "--file", "note.txt"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(snapshot(bbs.root.path()), before);
    const std::vector<std::string> lines = lines_of(run.out);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0],
              "would write 2 packets to net/listed/P-0-0.NET on Listed; nothing was written");
    EXPECT_EQ(lines[1], "  packet 1 at offset 0: email (main type 2)");
    // The numbers follow from the input: the two lines are 20 bytes, with title, sender and date
    // 66, and with its 24-byte header the first packet ends at 90, where the second begins. Each
    // expected text must equal a complete line, but the order of the lines is not checked beyond
    // the first two.
    for (const char* expected :
         {"    to_node      5", "    to_user      1", "    from_node    7", "    from_user    1",
          "    main_type    2 (email)", "    minor_type   0", "    list_length  0",
          "    length       66", "    method       0", "    title        Hi",
          "    sender       The Sysop #1 @7", "    text         20 bytes", "      | Line one",
          "      | Line two", "  packet 2 at offset 90: email (main type 2)",
          "    to_user      4"}) {
        EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end()) << expected << "\n"
                                                                                << run.out;
    }

    // The short form of the option, with an SSM: its text is the whole of the packet, so the dump
    // shows no title or sender ahead of it.
    run = vxnet(bbs.root.path(), {"ssm", "-n", "--to", "1@5", "Hi"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(snapshot(bbs.root.path()), before);
    EXPECT_NE(run.out.find("    text         2 bytes\n      | Hi\n"), std::string::npos) << run.out;
}

// An option given empty with "=" takes no further word, a value that begins
// with "-" is taken only when written with "=", and a flag takes no value:
// a dry run asked for is never a send.
TEST(VxnetSend, AnOptionsValueIsNeverTheNextOption) {
    Bbs bbs;
    tool_run::write_text(bbs / "note.txt", "To all.\n");
    // The list has active users, so mail to all users would really produce packets if one of these
    // command lines were misread. Without it a wrongly accepted line could still fail for lack of
    // users and hide the mistake.
    tool_run::write_text(bbs / "DATA/user.lst", fixture::user_list_image({0, 1, 0, 2, 0}));
    const auto before = snapshot(bbs.root.path());
    // In each entry the words can be read in a wrong way that would swallow or ignore the dry run.
    // An empty --title= must not take --dry-run as its value: the complaint is then about the
    // missing title. A bare --title followed by an option is an error in itself, for the long and
    // the short form, and --dry-run=no is refused, not taken as a wish to send.
    const std::vector<std::pair<std::vector<std::string>, std::string>> refused = {
        {{"email", "--all-users", "--title=", "--dry-run", "--file", "note.txt"},
         "vxnet: mail to every user needs a title (--title)\n"},
        {{"email", "--all-users", "--title", "--dry-run", "--file", "note.txt"},
         "vxnet: --title needs a value, not the option --dry-run; a value that begins with - is "
         "written --title=--dry-run (vxnet --help tells more)\n"},
        {{"email", "--to", "1@5", "--title", "-n", "--file", "note.txt"},
         "vxnet: --title needs a value, not the option -n; a value that begins with - is written "
         "--title=-n (vxnet --help tells more)\n"},
        {{"email", "--to=", "--dry-run", "--file", "note.txt"},
         "vxnet: --to : not USER@NODE or NAME@NODE, with a user and a node number from 1 to "
         "65535\n"},
        {{"email", "--to", "1@5", "--dry-run=no", "--file", "note.txt"},
         "vxnet: --dry-run takes no value (vxnet --help tells more)\n"},
    };
    for (const auto& [args, err] : refused) {
        SCOPED_TRACE(::testing::PrintToString(args));
        const RunResult run = vxnet(bbs.root.path(), args);
        EXPECT_EQ(run.exit_code, 2) << run.out;
        EXPECT_EQ(run.err, err);
        EXPECT_EQ(snapshot(bbs.root.path()), before);
    }
    // Written with "=", a value may begin with "-"; "-" alone is standard input.
    RunResult run = vxnet(bbs.root.path(), {"email", "--to", "1@5", "--title=--x", "--dry-run",
                                            "--file", "note.txt"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(run.out.find("    title        --x\n"), std::string::npos) << run.out;
    EXPECT_EQ(snapshot(bbs.root.path()), before);
    RunOptions from_stdin;
    from_stdin.stdin_path = bbs / "note.txt";
    run = vxnet(bbs.root.path(), {"email", "--to", "1@5", "--file", "-", "-n"}, from_stdin);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(run.out.find("      | To all.\n"), std::string::npos) << run.out;
    EXPECT_EQ(snapshot(bbs.root.path()), before);
}

// Every refusal says why on standard error, with its exit code, and leaves
// every file of the tree as it was.
TEST(VxnetSend, RefusalsWriteNothing) {
    Bbs bbs;
    // One file for each way a text can be unfit: a control character, an end-of-file mark with
    // text behind it, a byte that is not UTF-8, and nothing at all. note.txt is the good text for
    // cases where something else is wrong.
    tool_run::write_text(bbs / "note.txt", "text");
    tool_run::write_text(bbs / "escape.txt", "Hello \x1b[2J\r\n");
    tool_run::write_text(bbs / "early_end.txt", "Text\x1a more");
    tool_run::write_text(bbs / "latin1.txt", "Caf\xe9\n");
    tool_run::write_text(bbs / "empty.txt", "");
    struct Case {
        std::vector<std::string> args;
        int exit_code;
        std::string message;
    };
    // Each is one over its limit, 70 for an SSM and 60 for a title, so together with the accepted
    // lengths elsewhere they pin the exact boundary.
    const std::string seventy_one(71, 'x');
    const std::string sixty_one(61, 't');
    // The exit code tells the two kinds of refusal apart. A command line that cannot be right,
    // such as a malformed address, a control character or an overlong title, gives 2; a line that
    // is well formed but meets an obstacle in this BBS, such as an unknown node, a missing file or
    // an empty text, gives 1. Messages that offer --force, --raw or --allow-empty name the option
    // that lifts that check.
    const std::vector<Case> cases = {
        {{"ssm", "--net", "nosuch", "--to", "1@1", "hi"},
         2,
         "vxnet: there is no network named nosuch; vxnet networks lists them\n"},
        {{"ssm", "--net", "3", "--to", "1@1", "hi"},
         2,
         "vxnet: there is no network 3; the network list has 3 networks, numbered from 0\n"},
        {{"ssm", "--net", "listed", "--to", "1@99", "hi"},
         1,
         "vxnet: node @99 is not in Listed's node list; nothing was sent (--force sends anyway)\n"},
        {{"email", "--net", "listed", "--to", "1@9", "--file", "note.txt"},
         1,
         "vxnet: no route to @9 in Listed's node list; nothing was sent (--force sends anyway)\n"},
        // One addressee refused: the others are not sent either.
        {{"ssm", "--net", "listed", "--to", "1@5", "--to", "2@99", "--to", "3@7", "hi"},
         1,
         "vxnet: node @99 is not in Listed's node list; nothing was sent (--force sends anyway)\n"},
        {{"email", "--net", "fidonet", "--to", "1@5", "--to", "1@6", "--file", "note.txt"},
         1,
         "vxnet: --to 1@5: FidoNet is an FTN network, where e-mail is netmail to a name at a "
         "FidoNet address (NAME@ZONE:NET/NODE); nothing was sent (--force sends anyway)\n"},
        // Netmail is an FTN network's alone.
        {{"email", "--to", "Bob@1:2/3", "--file", "note.txt"},
         1,
         "vxnet: --to Bob@1:2/3: a FidoNet address, and TestNet is not an FTN network; nothing "
         "was sent\n"},
        {{"email", "--net", "fidonet", "--to", "Bob@1:2", "--file", "note.txt"},
         2,
         "vxnet: --to Bob@1:2: not NAME@ZONE:NET/NODE or NAME@ZONE:NET/NODE.POINT\n"},
        {{"email", "--net", "fidonet", "--to", "Bob (x)@1:2/3", "--file", "note.txt"},
         2,
         "vxnet: --to Bob (x)@1:2/3: a netmail's name is 1 to 36 characters, without a '(' or a "
         "line break\n"},
        {{"email", "--to", std::string(31, 'N') + "@5", "--file", "note.txt"},
         2,
         "vxnet: --to " + std::string(31, 'N') +
             "@5: a name is 1 to 30 characters without a line break, as WWIV matches it\n"},
        {{"email", "--to", "Bob@", "--file", "note.txt"},
         2,
         "vxnet: --to Bob@: not USER@NODE or NAME@NODE, with a user and a node number from 1 to "
         "65535\n"},
        {{"email", "--all-users", "--to", "1@5", "--file", "note.txt"},
         2,
         "vxnet: --all-users and --all-sysops take no --to (vxnet --help tells more)\n"},
        {{"email", "--all-users", "--all-sysops", "--file", "note.txt"},
         2,
         "vxnet: --all-users and --all-sysops go alone\n"},
        {{"email", "--file", "note.txt"},
         2,
         "vxnet: --to is needed, or for e-mail --all-users or --all-sysops (vxnet --help tells "
         "more)\n"},
        // Mail to many: no title (the default title, an advertisement, would
        // go to every mailbox), nobody to mail, no node list, nobody routed.
        {{"email", "--all-users", "--file", "note.txt"},
         2,
         "vxnet: mail to every user needs a title (--title)\n"},
        {{"email", "--all-sysops", "--title", "", "--file", "note.txt"},
         2,
         "vxnet: mail to every sysop needs a title (--title)\n"},
        {{"email", "--all-users", "--title", "T", "--file", "note.txt"},
         1,
         "vxnet: DATA/user.lst is missing; nothing was sent\n"},
        {{"email", "--all-sysops", "--title", "T", "--file", "note.txt"},
         1,
         "vxnet: TestNet has no node list (bbsdata.net); nothing was sent\n"},
        {{"email", "--all-sysops", "--title", "T", "--net", "fidonet", "--file", "note.txt"},
         1,
         "vxnet: FidoNet is not a WWIVnet network; nothing was sent (--force sends anyway)\n"},
        {{"ssm", "--to", "1@5", seventy_one},
         2,
         "vxnet: the SSM text has 71 characters; at most 70 fit, and it is not cut\n"},
        // Eight words of eight letters and the blanks between them.
        {{"ssm", "--to", "1@5", "abcdefgh", "abcdefgh", "abcdefgh", "abcdefgh", "abcdefgh",
          "abcdefgh", "abcdefgh", "abcdefgh"},
         2,
         "vxnet: the SSM text has 71 characters; at most 70 fit, and it is not cut\n"},
        // Controls, CSI as UTF-8 among them: shown, never sent to the terminal.
        {{"ssm", "--to", "1@5",
          "\xc2\x9b"
          "2J"},
         2,
         "vxnet: the SSM text holds the control character \\u009B at offset 0; nothing was sent "
         "(--raw sends it as it is)\n"},
        {{"ssm", "--to", "1@5", "ring\a"},
         2,
         "vxnet: the SSM text holds the control character ^G at offset 4; nothing was sent (--raw "
         "sends it as it is)\n"},
        {{"email", "--to", "1@5", "--title", "Hi \x1b]2;owned\a", "--file", "note.txt"},
         2,
         "vxnet: the title holds the control character ^[ at offset 3; nothing was sent (--raw "
         "sends it as it is)\n"},
        {{"email", "--to", "1@5", "--title", "Hi\tthere", "--file", "note.txt"},
         2,
         "vxnet: the title holds the control character ^I at offset 2; nothing was sent (--raw "
         "sends it as it is)\n"},
        {{"email", "--to", "1@5", "--file", "escape.txt"},
         2,
         "vxnet: escape.txt holds the control character ^[ at offset 6; nothing was sent (--raw "
         "sends it as it is)\n"},
        {{"email", "--to", "1@5", "--file", "early_end.txt"},
         2,
         "vxnet: early_end.txt holds the control character ^Z at offset 4; nothing was sent "
         "(--raw sends it as it is)\n"},
        {{"email", "--to", "1@5", "--file", "latin1.txt"},
         2,
         "vxnet: latin1.txt is not UTF-8 at offset 3; nothing was sent (--raw sends it as it "
         "is)\n"},
        {{"email", "--to", "1@5", "--title", "Caf\xe9", "--file", "note.txt"},
         2,
         "vxnet: the title is not UTF-8 at offset 3; nothing was sent (--raw sends it as it is)\n"},
        // An empty text is what a failed first command of a pipeline leaves.
        {{"email", "--to", "1@5", "--file", "empty.txt"},
         1,
         "vxnet: the text is empty; nothing was sent (--allow-empty sends it)\n"},
        {{"email", "--to", "1@5"},
         1,
         "vxnet: the text is empty; nothing was sent (--allow-empty sends it)\n"},
        {{"email", "--to", "1@5", "--file", "/dev/null"},
         1,
         "vxnet: the text is empty; nothing was sent (--allow-empty sends it)\n"},
        {{"ssm", "--to", "1@5", ""},
         1,
         "vxnet: the text is empty; nothing was sent (--allow-empty sends it)\n"},
        {{"email", "--to", "1@5", "--title", sixty_one, "--file", "note.txt"},
         2,
         "vxnet: the title has 61 characters; at most 60 fit\n"},
        {{"email", "--to", "1@5", "--title", "two\nlines", "--file", "note.txt"},
         2,
         "vxnet: the title is one line; it may not hold a line break (^J at offset 3)\n"},
        // Even sent raw: WWIV would read the rest as the sender line.
        {{"email", "--raw", "--to", "1@5", "--title", "two\rlines", "--file", "note.txt"},
         2,
         "vxnet: the title is one line; it may not hold a line break (^M at offset 3)\n"},
        {{"email", "--to", "1@5", "--file", "missing.txt"},
         1,
         "vxnet: missing.txt cannot be opened for reading: No such file or directory; nothing "
         "was sent\n"},
        {{"email", "--to", "1@5", "--file", "net"},
         1,
         "vxnet: net cannot be opened for reading: Is a directory; nothing was sent\n"},
        {{"ssm", "--to", "5", "hi"},
         2,
         "vxnet: --to 5: not USER@NODE, with a user and a node number from 1 to 65535\n"},
        {{"ssm", "--to", "0@5", "hi"},
         2,
         "vxnet: --to 0@5: not USER@NODE, with a user and a node number from 1 to 65535\n"},
        {{"ssm", "--to", "1@65536", "hi"},
         2,
         "vxnet: --to 1@65536: not USER@NODE, with a user and a node number from 1 to 65535\n"},
    };
    // Taken once, after the input files are in place, and compared after each case in the same
    // tree. The cases must therefore all refuse: one that wrote a file would also fail the
    // comparison in those that follow it.
    const auto before = snapshot(bbs.root.path());
    for (const Case& c : cases) {
        const RunResult run = vxnet(bbs.root.path(), c.args);
        // Uses the first three words of the command line as a label, so a new case needs at least
        // three arguments. The checks are not fatal, which lets the remaining cases run after a
        // failure.
        const std::string what = c.args[0] + " " + c.args[1] + " " + c.args[2];
        EXPECT_EQ(run.exit_code, c.exit_code) << what << "\n" << run.err;
        EXPECT_EQ(run.err, c.message) << what;
        EXPECT_EQ(run.out, "") << what;
        EXPECT_EQ(snapshot(bbs.root.path()), before) << what;
    }
}

TEST(VxnetSend, ForceSendsWhatTheChecksRefuseAndSaysSo) {
    Bbs bbs;
    // Neither node would be accepted without --force, one being unknown and the other without a
    // route. Each gets its own warning, the exit code is 0, and both packets are in the file.
    RunResult run = vxnet(bbs.root.path(), {"ssm", "--force", "--net", "listed", "--to", "1@99",
                                            "--to", "1@9", "hi"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err,
              "vxnet: warning: node @99 is not in Listed's node list; sent anyway (--force)\n"
              "vxnet: warning: no route to @9 in Listed's node list; sent anyway (--force)\n");
    std::string bytes;
    EXPECT_EQ(read_file(bbs / "net/listed/P-0-0.NET", bytes).packets.size(), 2u);

    // The same option passes the check that an SSM belongs on a WWIVnet network. The text goes
    // into the FTN network's own folder; other tests show sends that --force does not let through.
    run = vxnet(bbs.root.path(), {"ssm", "--force", "--net", "FIDONET", "--to", "1@5", "hi"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err, "vxnet: warning: FidoNet is not a WWIVnet network; sent anyway (--force)\n");
    EXPECT_TRUE(fs::exists(bbs / "net/fido/P-0-0.NET"));
}

// A packet addresses users up to #65535: those past it are said before
// anything is sent, the dry run's count and the packets being the others'.
TEST(VxnetMailing, UsersPastWhatAPacketAddressesAreSaidAndLeftOut) {
    Bbs bbs;
    tool_run::write_text(bbs / "note.txt", "To all.\n");
    const std::string file = bbs / "DATA/user.lst";
    tool_run::write_text(file, fixture::user_list_image({0}));
    // Grows the file to 65538 records of 1024 bytes, numbered 0 to 65537, without writing the gap,
    // which reads as zeros. The expected result counts one user, so the zero records between are
    // not taken for active ones.
    ASSERT_EQ(::truncate(file.c_str(), 65538 * 1024), 0);
    const int fd = ::open(file.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    // Cuts user 1's record out of a one-user image: record 0 is skipped, and what remains is the
    // 1024 bytes that pwrite must report. Written at 65536 and 65537, it makes two active users
    // just above the largest number a packet can carry.
    const std::string named = fixture::user_list_image({0}).substr(1024);
    for (const off_t number : {65536, 65537})
        ASSERT_EQ(::pwrite(fd, named.data(), named.size(), number * 1024), 1024);
    ::close(fd);
    RunResult run = vxnet(bbs.root.path(), {"email", "--all-users", "--title", "All", "--file",
                                            "note.txt", "--dry-run"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    // The warning is expected in a dry run as well, since it comes before any sending. The count
    // of mail on standard output is then 1, without the two left out.
    EXPECT_EQ(run.err,
              "vxnet: warning: 2 active users past #65535 get nothing: a packet addresses users "
              "up to #65535\n");
    EXPECT_NE(run.out.find("e-mail to 1 user of TestNet ("), std::string::npos) << run.out;
}

TEST(VxnetMailing, EveryActiveUserInOneFileAndEveryRoutedNodeInOnePacket) {
    Bbs bbs;
    tool_run::write_text(bbs / "note.txt", "To all.\n");
    // The five values stand for users 1 to 5, and those with 0 are active: 1, 3 and 5. They are
    // the addressees expected below, each on this node, @1.
    tool_run::write_text(bbs / "DATA/user.lst", fixture::user_list_image({0, 1, 0, 2, 0}));
    RunResult run =
        vxnet(bbs.root.path(), {"email", "--all-users", "--title", "All", "--file", "note.txt"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    // The text's LF goes out as CR LF.
    const std::size_t each = 24 + 4 + 17 + 26 + 9;
    EXPECT_EQ(run.out, "net/testnet/P-0-0.NET: e-mail to 3 users of TestNet (" +
                           std::to_string(3 * each) + " bytes)\n");
    std::string bytes;
    wwiv::PacketFile file = read_file(bbs / "net/testnet/P-0-0.NET", bytes);
    ASSERT_TRUE(file.whole());
    ASSERT_EQ(file.packets.size(), 3u);
    const std::uint16_t users[] = {1, 3, 5};
    for (std::size_t i = 0; i < 3; ++i)
        expect_email(file.packets[i], "All", "To all.\r\n", users[i], 1, 1);

    // The dry run tells the count and shows the first; it writes nothing.
    const auto before = snapshot(bbs.root.path());
    run = vxnet(bbs.root.path(),
                {"email", "--all-users", "--title", "All", "--file", "note.txt", "--dry-run"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    // Compared with position 0, the search demands that the output begin with these words. The
    // file name is P-0-1 because the real send above left P-0-0 waiting, and the dry run tells the
    // name a send would take.
    EXPECT_EQ(run.out.find("would write 3 packets to net/testnet/P-0-1.NET on TestNet; nothing "
                           "was written\ne-mail to 3 users of TestNet ("),
              0u)
        << run.out;
    EXPECT_NE(run.out.find("packet 1 at offset 0"), std::string::npos);
    EXPECT_EQ(run.out.find("packet 2"), std::string::npos) << run.out;
    EXPECT_EQ(snapshot(bbs.root.path()), before);

    // Listed's node list routes to @7 (this node) and @5: @5 alone, as a
    // listed packet.
    run = vxnet(bbs.root.path(), {"email", "--net", "listed", "--all-sysops", "--title", "Sysops",
                                  "--file", "note.txt", "--dry-run"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(run.out.find("    list         @5\n"), std::string::npos) << run.out;
    run = vxnet(bbs.root.path(), {"email", "--net", "listed", "--all-sysops", "--title", "Sysops",
                                  "--file", "note.txt"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    // A single packet serves all nodes. Its list takes 2 bytes for each node, here one, so the
    // size is 24 + 2 + 7 for Sysops with its NUL + 17 + 26 + 9, which is 85.
    EXPECT_EQ(run.out, "net/listed/P-0-0.NET: e-mail to the sysops of 1 node on Listed (" +
                           std::to_string(24 + 2 + 7 + 17 + 26 + 9) + " bytes)\n");
    file = read_file(bbs / "net/listed/P-0-0.NET", bytes);
    ASSERT_EQ(file.packets.size(), 1u);
    // With a node list the header's own destination is 0 and the nodes stand in the list instead.
    // @9 is left out because it has no route, and @7 because it is this node.
    EXPECT_EQ(file.packets[0].header.to_node, 0);
    EXPECT_EQ(file.packets[0].header.to_user, 1);
    EXPECT_EQ(file.packets[0].list, std::vector<std::uint16_t>{5});
}

TEST(VxnetEmail, ByNameAndNetmailOnAnFtnNetwork) {
    Bbs bbs;
    tool_run::write_text(bbs / "note.txt", "Text.\n");
    // An addressee by name and one by number go into the same file but as different main types, 7
    // and 2. By name the user number is 0 and the name stands at the front of the text, ahead of
    // the title. Blanks around it are removed before it is written.
    RunResult run = vxnet(bbs.root.path(), {"email", "--net", "listed", "--to", "  Anne Bee @5",
                                            "--to", "2@5", "--file", "note.txt"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    std::string bytes;
    wwiv::PacketFile file = read_file(bbs / "net/listed/P-0-0.NET", bytes);
    ASSERT_EQ(file.packets.size(), 2u);
    EXPECT_EQ(file.packets[0].header.main_type, 7);
    EXPECT_EQ(file.packets[0].header.to_user, 0);
    EXPECT_EQ(file.packets[0].header.to_node, 5);
    // Trimmed: WWIV's match is exact in length.
    EXPECT_TRUE(file.packets[0].text.starts_with(std::string("Anne Bee\0", 9)));
    EXPECT_EQ(file.packets[1].header.main_type, 2);
    EXPECT_EQ(run.out.substr(0, run.out.find('(')),
              "net/listed/P-0-0.NET: e-mail to Anne Bee @5 on Listed ");
    // dump shows the name.
    run = vxnet(bbs.root.path(), {"dump", "net/listed/P-0-0.NET"});
    EXPECT_NE(run.out.find("    to           Anne Bee\n"), std::string::npos) << run.out;

    // On the FTN network: to the gateway node, user 0, from user 1 of its node.
    run = vxnet(bbs.root.path(), {"email", "--net", "fidonet", "--to", "Jo Fido@21:2/200.1",
                                  "--title", "Fido", "--file", "note.txt"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    // The address is itself in parentheses, so the search for the size's opening parenthesis
    // starts after the first closing one. Cutting there leaves the byte count out of the
    // comparison.
    EXPECT_EQ(run.out.substr(0, run.out.find('(', run.out.find(')') + 1)),
              "net/fido/P-0-0.NET: netmail to Jo Fido (21:2/200.1) on FidoNet ");
    file = read_file(bbs / "net/fido/P-0-0.NET", bytes);
    ASSERT_EQ(file.packets.size(), 1u);
    const wwiv::PacketHeader& h = file.packets[0].header;
    EXPECT_EQ(h.main_type, 7);
    // Netmail is addressed to the network's gateway node, not to the FidoNet address; that goes
    // into the text after the name. The explicit length of the expected text below is needed
    // because it contains NULs.
    EXPECT_EQ(h.to_node, 32765);
    EXPECT_EQ(h.to_user, 0);
    EXPECT_EQ(h.from_node, 2);
    EXPECT_EQ(h.from_user, 1);
    EXPECT_TRUE(file.packets[0].text.starts_with(
        std::string("Jo Fido (21:2/200.1)\0Fido\0The Sysop #1 @2\r\n", 42)))
        << ::testing::PrintToString(std::string(file.packets[0].text));

    // A netmail's name may be longer than a BBS user's: 36 characters.
    const std::string long_name(36, 'N');
    run = vxnet(bbs.root.path(),
                {"email", "--net", "fidonet", "--to", long_name + "@1:2/3", "--file", "note.txt"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    file = read_file(bbs / "net/fido/P-0-1.NET", bytes);
    ASSERT_EQ(file.packets.size(), 1u);
    EXPECT_TRUE(file.packets[0].text.starts_with(long_name + " (1:2/3)"));
}

// Every kind of traffic takes its texts as an e-mail does: converted to
// code page 437 with CR LF line ends, an empty one refused unless allowed,
// controls refused in a title, a name and a body, and all of it byte for byte
// with --raw.
// A FidoNet address refused says which number is wrong; e-mail by number
// on an FTN network says how netmail is addressed; and nothing of WWIVnet's
// goes to the FTN gateway, --force or not.
TEST(VxnetEmail, OnAnFtnNetworkEachRefusalSaysWhatIsWrong) {
    Bbs bbs;
    tool_run::write_text(bbs / "note.txt", "Text.\n");
    // As network3 compiles an FTN network's list: this node and the gateway.
    fixture::write_bytes(bbs / "net/fido/bbsdata.net",
                         fixture::node_list_image({{2, 2}, {32765, 32765}}));
    // The node list includes the gateway, so the refusals to send to it cannot come from an
    // unknown node. They hold with --force too, for e-mail and for an SSM.
    const auto before = snapshot(bbs.root.path());
    const std::string gateway =
        "vxnet: @32765 is FidoNet's FTN gateway, which takes only netmail and echo posts; nothing "
        "was sent\n";
    // The first seven entries differ in a single part of the address, and the message names that
    // part, its value and the range or rule it breaks. Zone and net begin at 1, a node may be 0,
    // and a point of 0 is to be left out. In the last entry the list holds just this node and the
    // gateway, so nobody remains to be mailed.
    const std::vector<std::tuple<std::vector<std::string>, int, std::string>> cases = {
        {{"email", "--to", "Bob@0:2/3"},
         2,
         "vxnet: --to Bob@0:2/3: zone 0: zones run from 1 to 32767\n"},
        {{"email", "--to", "Bob@21:0/3"},
         2,
         "vxnet: --to Bob@21:0/3: net 0: nets run from 1 to 32767\n"},
        {{"email", "--to", "Bob@21:2/40000"},
         2,
         "vxnet: --to Bob@21:2/40000: node 40000: nodes run from 0 to 32767\n"},
        {{"email", "--to", "Bob@21:2/3.0"},
         2,
         "vxnet: --to Bob@21:2/3.0: point 0: leave the point out\n"},
        {{"email", "--to", "Bob@21:2/3.99999"},
         2,
         "vxnet: --to Bob@21:2/3.99999: point 99999: points run from 1 to 32767\n"},
        {{"email", "--to", "Bob@21:02/3"},
         2,
         "vxnet: --to Bob@21:02/3: net 02: written without a leading zero\n"},
        {{"email", "--to", "Bob@21:2/3x"},
         2,
         "vxnet: --to Bob@21:2/3x: not NAME@ZONE:NET/NODE or NAME@ZONE:NET/NODE.POINT\n"},
        {{"email", "--to", "1@1"},
         1,
         "vxnet: --to 1@1: FidoNet is an FTN network, where e-mail is netmail to a name at a "
         "FidoNet address (NAME@ZONE:NET/NODE); nothing was sent (--force sends anyway)\n"},
        {{"email", "--to", "1@32765", "--force"}, 1, gateway},
        {{"ssm", "--to", "1@32765", "--force", "hi"}, 1, gateway},
        {{"email", "--all-sysops", "--title", "T", "--force"},
         1,
         "vxnet: FidoNet's node list gives no other node a route; nothing was sent\n"},
    };
    for (const auto& [args, exit_code, err] : cases) {
        SCOPED_TRACE(::testing::PrintToString(args));
        // The network goes in directly after the command, then the case's other words, and for
        // e-mail a text file. An SSM carries its text as words, so it gets none.
        std::vector<std::string> line = {args[0], "--net", "fidonet"};
        line.insert(line.end(), args.begin() + 1, args.end());
        if (args[0] == "email")
            line.insert(line.end(), {"--file", "note.txt"});
        const RunResult run = vxnet(bbs.root.path(), line);
        EXPECT_EQ(run.exit_code, exit_code);
        EXPECT_EQ(run.err, err);
        EXPECT_EQ(snapshot(bbs.root.path()), before);
    }
}

TEST(VxnetSend, PostsMailingsByNameAndNetmailTakeTheirTextsAsAnEmailDoes) {
    struct Kind {
        const char* what;
        std::vector<std::string> args;  // the addressing, without --title or --file
        std::string folder;
    };
    // Five ways of addressing are each run with the six texts below, thirty sends in fresh trees.
    // The folder tells where that kind's file must appear, or, after a refusal, must not.
    const Kind kinds[] = {
        {"a post", {"post", "--net", "listed", "--sub", "Faraway", "--host", "5"}, "net/listed"},
        {"mail to every user", {"email", "--all-users"}, "net/testnet"},
        {"mail to every sysop", {"email", "--net", "listed", "--all-sysops"}, "net/listed"},
        {"an e-mail by name", {"email", "--net", "listed", "--to", "Anne Bee@5"}, "net/listed"},
        {"netmail", {"email", "--net", "fidonet", "--to", "Jo Fido@21:2/200"}, "net/fido"},
    };
    struct Case {
        const char* what;
        std::string file;
        std::vector<std::string> extra;
        int exit_code;
        // The field has two uses, chosen by exit_code: with 0 it is the end of the text in each
        // packet, otherwise the beginning of the error message. Comparing just the end leaves out
        // the headings, which differ from kind to kind.
        std::string body;  // how the sent text ends; the error's start when refused
    };
    const Case cases[] = {
        {"UTF-8 with a bare LF", "Caf\xC3\xA9\n", {}, 0, "Caf\x82\r\n"},
        {"--raw", "Caf\xC3\xA9\n", {"--raw"}, 0, "Caf\xC3\xA9\n"},
        {"an empty text", "", {}, 1, "vxnet: the text is empty; nothing was sent"},
        // The date line's CR LF ends it.
        {"--allow-empty", "", {"--allow-empty"}, 0, "\r\n"},
        {"ESC in the text", "a\x1b[1m", {}, 2, "vxnet: text.txt holds the control character"},
        {"BEL in the title",
         "x",
         {"--title", "ring\a"},
         2,
         "vxnet: the title holds the control character"},
    };
    for (const Kind& kind : kinds) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(kind.what) + ", " + c.what);
            Bbs bbs;
            // Two active users, so mail to every user yields more than one packet and the loop
            // below checks the text in each of them.
            tool_run::write_text(bbs / "DATA/user.lst", fixture::user_list_image({0, 0}));
            tool_run::write_text(bbs / "text.txt", c.file);
            std::vector<std::string> args = kind.args;
            args.insert(args.end(), {"--file", "text.txt"});
            if (std::find(c.extra.begin(), c.extra.end(), "--title") == c.extra.end())
                args.insert(args.end(), {"--title", "Hi"});
            args.insert(args.end(), c.extra.begin(), c.extra.end());
            const RunResult run = vxnet(bbs.root.path(), args);
            ASSERT_EQ(run.exit_code, c.exit_code) << run.err;
            if (c.exit_code != 0) {
                EXPECT_TRUE(run.err.starts_with(c.body)) << run.err;
                EXPECT_FALSE(fs::exists(bbs / (kind.folder + "/P-0-0.NET")));
                continue;
            }
            std::string bytes;
            const wwiv::PacketFile file = read_file(bbs / (kind.folder + "/P-0-0.NET"), bytes);
            ASSERT_FALSE(file.packets.empty());
            for (const wwiv::ReadPacket& packet : file.packets) {
                const std::string_view text = packet.text;
                EXPECT_TRUE(text.ends_with(c.body)) << ::testing::PrintToString(std::string(text));
            }
        }
    }

    // A name is a title: no control, however it is addressed.
    for (const std::string to : {"Ann\x1b"
                                 "e@5",
                                 "Jo\aFido@21:2/200"}) {
        // The first name's literal is split because the letter e would be taken into the hex
        // escape. The colon in the address picks the network: a FidoNet address goes to fidonet, a
        // node number to listed. Both kinds must refuse the name with exit code 2.
        SCOPED_TRACE(to);
        Bbs bbs;
        tool_run::write_text(bbs / "text.txt", "x");
        const RunResult run =
            vxnet(bbs.root.path(),
                  {"email", "--net", to.find(':') != std::string::npos ? "fidonet" : "listed",
                   "--to", to, "--file", "text.txt"});
        EXPECT_EQ(run.exit_code, 2) << run.err;
        EXPECT_TRUE(run.err.starts_with("vxnet: the name holds the control character")) << run.err;
    }
}

// A write that fails part-way (here at the file size limit, in the second
// packet) leaves no packet at all, and the files already there as they were.
TEST(VxnetSend, AFailedWriteSendsNoneOfThePackets) {
    Bbs bbs;
    // A bare 24-byte header standing for mail sent before. It makes the new file P-0-1, and its
    // bytes are part of the snapshot, so the test also shows that the failed send did not touch
    // it.
    const std::string earlier = packet_bytes({}, "");
    tool_run::write_text(bbs / "net/testnet/P-0-0.NET", earlier);
    const auto before = snapshot(bbs.root.path());
    // Each packet is 24 + 60 bytes; the limit stops the write in the second.
    // (It holds for standard error too, which needs less.)
    const std::string text(60, 't');
    // The two packets need 168 bytes. At 120 the first is complete and the second is begun, so a
    // file with one good packet would remain if the send did not take it back.
    RunResult run = vxnet(bbs.root.path(), {"ssm", "--to", "1@5", "--to", "2@5", text},
                          {.file_size_limit = 120});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.err,
              "vxnet: net/testnet/P-0-1.NET could not be written: File too large; nothing was "
              "sent\n");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(snapshot(bbs.root.path()), before);

    // The limit set to exactly 168 must succeed, which shows that the failure above comes from the
    // missing bytes and not from the limit as such. The name is free again after the failed
    // attempt.
    run = vxnet(bbs.root.path(), {"ssm", "--to", "1@5", "--to", "2@5", text},
                {.file_size_limit = 168});
    EXPECT_EQ(run.exit_code, 0) << run.err;
}

TEST(VxnetSend, AFolderThatCannotBeWrittenSendsNothing) {
    Bbs bbs;
    ::chmod((bbs / "net/testnet").c_str(), 0555);
    const auto before = snapshot(bbs.root.path());
    // As root the folder's mode would not hold: run as nobody then.
    const RunResult run =
        vxnet(bbs.root.path(), {"ssm", "--to", "1@5", "Hello"}, {.as_unprivileged = true});
    EXPECT_EQ(run.exit_code, 1) << run.out;
    EXPECT_EQ(run.err,
              "vxnet: net/testnet/P-0-0.NET could not be written: Permission denied; nothing was "
              "sent\n");
    EXPECT_EQ(snapshot(bbs.root.path()), before);
}

// ---------------------------------------------------------------------------
// Posting

// On Listed (network 2, this node @7): TESTSUB hosted by @5, HostSub hosted
// here with @5 subscribed, LONELY hosted here with only this node listed.
void add_subs(const Bbs& bbs) {
    // net_num is the position in the network list, so 2 is Listed and 0 is TestNet. A host of 0
    // means the sub is hosted on this node; the commands show it as here, and in JSON as this
    // node's own number.
    tool_run::write_text(bbs / "DATA/subs.json", R"({"subs": [
      {"name": "Test Sub", "filename": "TESTSUB",
       "nets": [{"stype": "TESTSUB", "net_num": 2, "host": 5}]},
      {"name": "Hosted Here", "filename": "HOSTED",
       "nets": [{"stype": "HostSub", "net_num": 2, "host": 0}]},
      {"name": "Lonely", "filename": "LONELY", "nets": [{"stype": "LONELY", "net_num": 2, "host": 0}]},
      {"name": "On TestNet", "filename": "ONTEST", "nets": [{"stype": "ONTEST", "net_num": 0, "host": 3}]}
    ]})");
    // The subscriber files are named after the subtype. Both list this node, @7, which does not
    // count as a subscriber: HostSub has one, @5, and LONELY none.
    tool_run::write_text(bbs / "net/listed/nHostSub.net", "5\n7\n");
    tool_run::write_text(bbs / "net/listed/nLONELY.net", "7\n");
    tool_run::write_text(bbs / "note.txt", "Line one\nLine two\n");
}

TEST(VxnetPost, TheFormsPacketsForEachKindOfSubInOneFile) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string out;
        std::vector<std::uint16_t> nodes;
        std::string subtype;
    };
    // Which nodes get a packet depends on the sub. Hosted elsewhere and carried here, it goes to
    // the host and to this node; hosted here, to this node alone; not carried here, just to the
    // host given. The 105 bytes are 24 + 8 for the subtype with its NUL + 10 for the title + 17 +
    // 26 + 20 for the text with CR LF.
    const Case cases[] = {
        {"hosted by @5: to the host and this node",
         {"--sub", "testsub"},
         "net/listed/P-0-0.NET: post to TESTSUB @5 on Listed (105 bytes)\n"
         "net/listed/P-0-0.NET: post to TESTSUB @7 on Listed (105 bytes)\n",
         {5, 7},
         "TESTSUB"},
        {"hosted here: to this node alone",
         {"--sub", "HostSub", "--host", "7"},
         "net/listed/P-0-0.NET: post to HostSub @7 on Listed (105 bytes)\n",
         {7},
         "HostSub"},
        {"not carried here: to the host given",
         {"--sub", "Faraway", "--host", "5"},
         "net/listed/P-0-0.NET: post to Faraway @5 on Listed (105 bytes)\n",
         {5},
         "Faraway"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bbs bbs;
        add_subs(bbs);
        std::vector<std::string> args = {"post",      "--net",  "listed",  "--title",
                                         "Hello all", "--file", "note.txt"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const RunResult run = vxnet(bbs.root.path(), args);
        ASSERT_EQ(run.exit_code, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.out, c.out);
        std::string bytes;
        const wwiv::PacketFile file = read_file(bbs / "net/listed/P-0-0.NET", bytes);
        ASSERT_TRUE(file.whole());
        // The count must match before the loop, which runs over the expected nodes and indexes the
        // packets with the same number.
        ASSERT_EQ(file.packets.size(), c.nodes.size());
        for (std::size_t i = 0; i < c.nodes.size(); ++i) {
            const wwiv::PacketHeader& h = file.packets[i].header;
            EXPECT_EQ(h.to_node, c.nodes[i]);
            EXPECT_EQ(h.to_user, 0);
            EXPECT_EQ(h.from_node, 7);
            EXPECT_EQ(h.from_user, 1);
            EXPECT_EQ(h.main_type, 26);
            EXPECT_EQ(h.minor_type, 0);
            const std::string_view text = file.packets[i].text;
            // The middle literal carries a NUL at each end, 1 + 9 + 1 bytes, hence the 11. The
            // subtype is expected as subs.json spells it, although the first case asks for it in
            // small letters.
            const std::string head =
                c.subtype + std::string("\0Hello all\0", 11) + "The Sysop #1 @7\r\n";
            EXPECT_TRUE(text.starts_with(head)) << ::testing::PrintToString(std::string(text));
            EXPECT_TRUE(text.ends_with("\r\nLine one\r\nLine two\r\n"));
        }
    }
}

// The dump reads a post apart: subtype, title and sender.
TEST(VxnetPost, DryRunAndDumpShowTheSubtypeTitleAndSender) {
    Bbs bbs;
    add_subs(bbs);
    tool_run::write_text(bbs / "body.txt", "Body\n");
    const auto before = snapshot(bbs.root.path());
    // The dry run reads its text from standard input and leaves no file, so the real send further
    // down still gets the name P-0-0. The dump of that file must show the same fields the dry run
    // promised.
    RunResult run =
        vxnet(bbs.root.path(),
              {"post", "-n", "--net", "listed", "--sub", "TESTSUB", "--title", "Hi", "--file", "-"},
              {.stdin_path = bbs / "body.txt"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(snapshot(bbs.root.path()), before);
    for (const char* expected :
         {"would write 2 packets to net/listed/P-0-0.NET on Listed; nothing was written",
          "    main_type    26 (new_post)", "    subtype      TESTSUB", "    title        Hi",
          "    sender       The Sysop #1 @7", "      | Body"}) {
        EXPECT_NE(run.out.find(std::string(expected) + "\n"), std::string::npos) << expected << "\n"
                                                                                 << run.out;
    }
    // Written, the file's dump shows the same.
    run = vxnet(bbs.root.path(), {"post", "--net", "listed", "--sub", "TESTSUB", "--title", "Hi",
                                  "--file", "body.txt"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const RunResult dump = vxnet(bbs.root.path(), {"dump", "net/listed/P-0-0.NET"});
    EXPECT_EQ(dump.exit_code, 0) << dump.err;
    for (const char* expected : {"    subtype      TESTSUB", "    title        Hi",
                                 "    sender       The Sysop #1 @7", "      | Body"})
        EXPECT_NE(dump.out.find(std::string(expected) + "\n"), std::string::npos) << dump.out;
}

TEST(VxnetPost, RefusalsWriteNothing) {
    struct Case {
        std::vector<std::string> args;
        int exit_code;
        std::string message;
    };
    // Some checks need the BBS and some do not: a malformed subtype, host or an empty title gives
    // 2, a sub that cannot be posted to gives 1. For a sub not carried here the host must be named
    // and may not be this node. The last case shows that --force does not get past a sub without
    // subscribers.
    const std::vector<Case> cases = {
        {{"--sub", "LONELY", "--title", "T"},
         1,
         "vxnet: no node subscribes to LONELY; nothing was sent\n"},
        {{"--sub", "TESTSUB", "--host", "9", "--title", "T"},
         1,
         "vxnet: TESTSUB is hosted by @5, not @9; nothing was sent\n"},
        {{"--sub", "Faraway", "--title", "T"},
         1,
         "vxnet: Faraway is not a sub of Listed: give its host; nothing was sent\n"},
        // Its host given as this node's own number: said so.
        {{"--sub", "Faraway", "--host", "7", "--title", "T"},
         1,
         "vxnet: Faraway is not a sub of Listed: give its host, not @7; nothing was sent\n"},
        {{"--sub", "Faraway", "--host", "99", "--title", "T"},
         1,
         "vxnet: node @99 is not in Listed's node list; nothing was sent (--force sends anyway)\n"},
        {{"--sub", "TESTSUB", "--title", ""}, 2, "vxnet: a post needs a title (--title)\n"},
        {{"--sub", "TEST_SUB", "--title", "T"},
         2,
         "vxnet: --sub TEST_SUB: not a subtype, 1 to 7 letters and digits\n"},
        {{"--sub", "TESTSUBS", "--title", "T"},
         2,
         "vxnet: --sub TESTSUBS: not a subtype, 1 to 7 letters and digits\n"},
        {{"--sub", "Faraway", "--host", "0", "--title", "T"},
         2,
         "vxnet: --host 0: not a node number from 1 to 65535\n"},
        // A sub not to be forced past: network2 would send it round for ever.
        {{"--sub", "LONELY", "--title", "T", "--force"},
         1,
         "vxnet: no node subscribes to LONELY; nothing was sent\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        Bbs bbs;
        add_subs(bbs);
        const auto before = snapshot(bbs.root.path());
        std::vector<std::string> args = {"post", "--net", "listed", "--file", "note.txt"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const RunResult run = vxnet(bbs.root.path(), args);
        EXPECT_EQ(run.exit_code, c.exit_code);
        EXPECT_EQ(run.err, c.message);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(snapshot(bbs.root.path()), before);
    }

    // An unusable subs.json, as every JSON file: named with what is wrong;
    // and a subtype two subs carry on the network names both.
    const std::string sub = R"({"name": "Test Sub", "filename": "TESTSUB", "nets": [)";
    // Each text is broken in one respect: a name given twice, a host outside its range, a
    // byte-order mark at the front, and two subs with the same subtype. In the last one the
    // spelling differs in letter case, which does not make them different subtypes.
    const std::vector<std::pair<std::string, std::string>> files = {
        {R"({"subs": [{"name": "A", "name": "B"}]})",
         "DATA/subs.json: subs[0].name is given twice"},
        {R"({"subs": [)" + sub + R"({"stype": "TESTSUB", "net_num": 2, "host": -1}]}]})",
         "DATA/subs.json: subs[0].nets[0].host is -1, not 0..65535 (the sub \"Test Sub\")"},
        {"\xEF\xBB\xBF{\"subs\": []}",
         "DATA/subs.json: begins with a byte-order mark, which WWIV 5 does not read; save it "
         "without one"},
        {R"({"subs": [)" + sub + R"({"stype": "TESTSUB", "net_num": 2, "host": 5}]},)" +
             R"({"name": "Copy", "filename": "COPY", "nets": [)" +
             R"({"stype": "testsub", "net_num": 2, "host": 5}]}]})",
         "TESTSUB names two subs: \"Test Sub\" and \"Copy\""},
    };
    for (const auto& [text, said] : files) {
        SCOPED_TRACE(said);
        Bbs bbs;
        add_subs(bbs);
        tool_run::write_text(bbs / "DATA/subs.json", text);
        const auto before = snapshot(bbs.root.path());
        const RunResult run = vxnet(bbs.root.path(), {"post", "--net", "listed", "--sub", "TESTSUB",
                                                      "--title", "T", "--file", "note.txt"});
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_EQ(run.err, "vxnet: " + said + "; nothing was sent\n");
        EXPECT_EQ(snapshot(bbs.root.path()), before);
    }
}

TEST(VxnetPost, ForceSendsToAHostTheNodeListDoesNotKnow) {
    Bbs bbs;
    add_subs(bbs);
    const RunResult run =
        vxnet(bbs.root.path(), {"post", "--net", "listed", "--sub", "Faraway", "--host", "99",
                                "--title", "T", "--file", "note.txt", "--force"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err,
              "vxnet: warning: node @99 is not in Listed's node list; sent anyway (--force)\n");
    // 24 + 8 for Faraway with its NUL + 2 for the title + 17 + 26 + 20 for the text make 97. There
    // is one packet, as the sub is not carried here.
    EXPECT_EQ(run.out, "net/listed/P-0-0.NET: post to Faraway @99 on Listed (97 bytes)\n");
}

TEST(VxnetSubs, EverySubOfTheNetworkWithItsHostAndSubscribers) {
    Bbs bbs;
    add_subs(bbs);
    // The list is limited to one network, so ONTEST is absent here and appears alone in the next
    // run, which takes network 0 by default. Hosted subs show their subscribers without counting
    // this node.
    RunResult run = vxnet(bbs.root.path(), {"subs", "--net", "listed"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out,
              "TESTSUB  @5                   Test Sub\n"
              "HostSub  here, 1 subscriber   Hosted Here\n"
              "LONELY   here, 0 subscribers  Lonely\n");
    run = vxnet(bbs.root.path(), {"subs", "--json"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    // Both sides are parsed before the comparison, so blanks and the order of the keys do not
    // matter, but a missing or extra key does.
    EXPECT_EQ(nlohmann::json::parse(run.out),
              nlohmann::json::parse(R"([{"subtype": "ONTEST", "name": "On TestNet", "host": 3,
                                         "hosted_here": false}])"));
    run = vxnet(bbs.root.path(), {"subs", "--net", "listed", "--json"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const nlohmann::json subs = nlohmann::json::parse(run.out);
    ASSERT_EQ(subs.size(), 3u);
    // subs.json has host 0 for this sub; the JSON output gives the real node number instead, with
    // hosted_here telling the two cases apart.
    EXPECT_EQ(subs[1]["host"], 7);
    EXPECT_EQ(subs[1]["hosted_here"], true);
    EXPECT_EQ(subs[1]["subscribers"], 1);

    // No subs.json: no subs.
    fs::remove(bbs / "DATA/subs.json");
    run = vxnet(bbs.root.path(), {"subs"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out, "");
}

// A subs.json of any size WWIV reads, here 36,000 subs in 21 MB laid out as
// WWIV writes them (past the 16 MiB once refused), is listed and posted to
// in memory that does not grow with it.
TEST(VxnetSubs, AnySizeIsReadInBoundedMemory) {
#ifdef VORTELIX_SANITIZED
    // The sanitizer's build reads some ten times slower: a file of 4.7 MB
    // there, held to the same ceiling.
    constexpr int kSubs = 8000;
#else
    constexpr int kSubs = 36000;
#endif
    // The ceiling is for the memory beyond what the program needs for --version. The file is
    // larger than 16 MiB in the normal build, so a reader that held it whole would exceed the 8
    // MiB at once.
    constexpr long kMemoryCeilingKb = 8 * 1024;
    Bbs bbs;
    add_subs(bbs);
    std::string text = "{\n    \"version\": 1,\n    \"subs\": [\n";
    for (int i = 0; i < kSubs; ++i) {
        // The number goes into the name, the file name and the subtype, which keeps them unique;
        // two equal subtypes on one network would be an error. The last entry gets no comma, since
        // JSON does not allow one before the closing bracket.
        const std::string n = std::to_string(i);
        text += R"(        {
            "name": "Sub number )" +
                n + R"(",
            "filename": "SUB)" +
                n + R"(",
            "key": 0,
            "read_acs": "user.sl >= 10",
            "post_acs": "user.sl >= 20",
            "anony": 0,
            "maxmsgs": 50,
            "storage_type": 2,
            "nets": [
                {
                    "stype": "S)" +
                n + R"(",
                    "flags": 0,
                    "net_num": 2,
                    "host": 5,
                    "category": 0
                }
            ],
            "conf": "",
            "colorize_text": false
        })" + (i + 1 < kSubs ? ",\n" : "\n");
    }
    text += "    ]\n}\n";
#ifndef VORTELIX_SANITIZED
    ASSERT_GT(text.size(), 16u * 1024 * 1024);  // past what was once refused
#endif
    tool_run::write_text(bbs / "DATA/subs.json", text);

    RunOptions measured{.measure_peak_memory = true};
    // The baseline: the program started and ended without reading a BBS. It is subtracted from the
    // peaks below, so that the limit measures what the file costs.
    long runtime_kb = vxnet(bbs.root.path(), {"--version"}, measured).peak_memory_kb;
#ifdef VORTELIX_SANITIZED
    // As for the packet files above: the sanitizer's own memory is taken off.
    measured.set_env = {"ASAN_OPTIONS=detect_leaks=0:quarantine_size_mb=0"};
    runtime_kb = vxnet(bbs.root.path(), {"--version"}, measured).peak_memory_kb;
#endif
    // The last sub in the file, so finding it takes a reading to the very end. With 36000 subs it
    // is S35999, six characters, padded to the eight of the subtype column.
    const std::string last = "S" + std::to_string(kSubs - 1);
    RunResult run = vxnet(bbs.root.path(), {"subs", "--net", "listed"}, measured);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_LT(run.peak_memory_kb - runtime_kb, kMemoryCeilingKb);
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), kSubs);
    const std::string subtype_column = last + std::string(8 - last.size(), ' ');
    // The search for a line break starts two characters before the end to skip the final one, and
    // so finds the end of the line before last. What follows it is the last line of the list.
    EXPECT_EQ(
        run.out.substr(run.out.rfind('\n', run.out.size() - 2) + 1),
        subtype_column + " @5                   Sub number " + std::to_string(kSubs - 1) + "\n");

    // The dry run posts to the last sub and must find its host, @5, there. Two packets are
    // expected because the sub is carried here: one for the host and one for this node.
    run = vxnet(bbs.root.path(),
                {"post", "--dry-run", "--net", "listed", "--sub", last, "--title", "T", "--file",
                 bbs / "note.txt"},
                measured);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_LT(run.peak_memory_kb - runtime_kb, kMemoryCeilingKb);
    EXPECT_NE(run.out.find("would write 2 packets"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("to_node      5"), std::string::npos) << run.out;
}

// Nested without end (16 MiB of '[', the most config.json and networks.json
// may be), each file is refused with its name and where it goes too deep,
// by every program that reads it, in memory that does not grow with it.
TEST(VxnetConfiguration, ADeepFileIsRefusedWithItsNameAndOffsetInBoundedMemory) {
    constexpr long kMemoryCeilingKb = 8 * 1024;
    const std::string deep(16 * 1024 * 1024, '[');
    // Offsets count from 0, so 64 brackets stand at 0 to 63 and the one at 64 opens the 65th
    // level. The refusal comes that early, while more than 16 million bytes are still unread.
    const std::string why = "the text nests deeper than 64 levels at offset 64.";
    RunOptions measured{.measure_peak_memory = true};
#ifdef VORTELIX_SANITIZED
    measured.set_env = {"ASAN_OPTIONS=detect_leaks=0:quarantine_size_mb=0"};
#endif
    for (const char* file : {"config.json", "data/networks.json", "data/subs.json"}) {
        SCOPED_TRACE(file);
        fixture::TempDir tree;
        fixture::make_bbs_tree(tree.path(), fixture::wwiv5_layout({{"JsonNet", "net/", 12, 0}}));
        // Measured in the intact tree, before the deep file replaces one of its files, so that the
        // baseline holds nothing of the reading under test.
        const long runtime_kb = vxnet(tree.path(), {"--version"}, measured).peak_memory_kb;
        tool_run::write_text(tree / file, deep);
        tool_run::write_text(tree / "note.txt", "Hello\n");
        const std::string line = std::string(file) + ": " + why + "\n";
        const bool subs = std::string_view(file) == "data/subs.json";

        struct Command {
            std::vector<std::string> args;
            std::string err;
        };
        // Each command says it as it says its other refusals.
        const std::string said =
            "vxnet: " + std::string(file) + ": " + why.substr(0, why.size() - 1);
        // The file decides which commands read it. subs.json concerns subs and post, where the
        // message drops the final full stop and a send adds that nothing was sent; the other two
        // are read by each command, and the message keeps it. The exit code follows the same
        // split, 1 and 2.
        const std::vector<Command> commands =
            subs ? std::vector<Command>{{{"subs"}, said + "\n"},
                                        {{"post", "--sub", "TESTSUB", "--host", "5", "--title", "T",
                                          "--file", tree / "note.txt"},
                                         said + "; nothing was sent\n"}}
                 : std::vector<Command>{{{"networks"}, "vxnet: " + line},
                                        {{"ssm", "--to", "1@5", "hi"}, "vxnet: " + line}};
        for (const Command& command : commands) {
            const RunResult run = vxnet(tree.path(), command.args, measured);
            // A configuration that cannot be used is vortelix's code; a
            // subs.json, a send's refusal.
            EXPECT_EQ(run.exit_code, subs ? 1 : 2) << command.args[0];
            EXPECT_EQ(run.err, command.err) << command.args[0];
            EXPECT_LT(run.peak_memory_kb - runtime_kb, kMemoryCeilingKb) << command.args[0];
        }
        if (subs)
            continue;  // read by the post form alone, and there the same way
        const fixture::ChildResult screen = fixture::run_binary(VORTELIX_BINARY, tree.path());
        EXPECT_EQ(screen.exit_code, 2);
        EXPECT_EQ(screen.err, line);
        // vxcfg reports the same fault as a warning and still ends with 0, because its own file
        // does not depend on the configuration being usable. --force lets it go on when the tree
        // already has a VORTX.CFG.
        const RunResult vxcfg = tool_run::run(VXCFG_BINARY, {"--force"}, {.cwd = tree.path()});
        EXPECT_EQ(vxcfg.exit_code, 0) << vxcfg.err;
        EXPECT_NE(vxcfg.err.find("vxcfg: warning: " + std::string(file) + ": " +
                                 why.substr(0, why.size() - 1) + "; vortelix will stop"),
                  std::string::npos)
            << vxcfg.err;
    }
}

// ---------------------------------------------------------------------------
// Joining and leaving subs, and echo posts on an FTN network

// add_subs, and Listed's sub list: TESTSUB and LISTED at @5 taking automatic
// requests, MAILSUB at @5 without.
void add_sub_list(const Bbs& bbs) {
    add_subs(bbs);
    // A line holds the subtype, the host, flags and a description. R among the flags means that
    // the host answers requests automatically; MAILSUB is without it, which is what the tests of
    // e-mail requests need. LISTED is offered here but not carried, since add_subs does not enter
    // it.
    tool_run::write_text(bbs / "net/listed/subs.lst",
                         "TESTSUB 5 R Test sub\nLISTED 5 R Listed sub\nMAILSUB 5 T By mail only\n");
}

TEST(VxnetSubRequest, SubscribeAndUnsubscribeWriteTheRequestAsWwivsBbsWritesIt) {
    Bbs bbs;
    add_sub_list(bbs);
    // The request is just the subtype with its NUL behind the header, 24 + 8 = 32 bytes, addressed
    // to user 1 of the host. The name is typed in small letters and sent as the sub is recorded.
    RunResult run = vxnet(bbs.root.path(), {"subscribe", "--net", "listed", "--sub", "testsub"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out,
              "net/listed/P-0-0.NET: sub add request to @5 for TESTSUB on Listed (32 bytes)\n");
    std::string bytes;
    wwiv::PacketFile file = read_file(bbs / "net/listed/P-0-0.NET", bytes);
    ASSERT_TRUE(file.whole());
    ASSERT_EQ(file.packets.size(), 1u);
    const wwiv::PacketHeader& h = file.packets[0].header;
    EXPECT_EQ(h.to_node, 5);
    EXPECT_EQ(h.to_user, 1);
    EXPECT_EQ(h.from_node, 7);
    EXPECT_EQ(h.from_user, 1);
    EXPECT_EQ(h.main_type, 16);
    EXPECT_EQ(h.minor_type, 0);
    EXPECT_EQ(h.list_length, 0);
    EXPECT_EQ(h.method, 0);
    EXPECT_EQ(file.packets[0].text, std::string("TESTSUB\0", 8));

    // A sub not carried here: the host from the sub list, and what is left to do.
    run = vxnet(bbs.root.path(), {"unsubscribe", "--net", "listed", "--sub", "Listed"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out,
              "net/listed/P-0-1.NET: sub drop request to @5 for LISTED on Listed (31 bytes)\n");
    EXPECT_EQ(read_file(bbs / "net/listed/P-0-1.NET", bytes).packets.at(0).header.main_type, 17);
    const auto before = snapshot(bbs.root.path());
    // Asking for a sub not set up here works but brings a notice on standard error, and the exit
    // code stays 0. The dry run names P-0-2 and leaves it free, which is why the mail sent next
    // takes that name.
    run = vxnet(bbs.root.path(), {"subscribe", "--net", "listed", "--sub", "LISTED", "--dry-run"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err,
              "vxnet: LISTED is not set up here on Listed: until WWIV's sub editor carries it, its "
              "posts go to dead.net\n");
    EXPECT_TRUE(run.out.starts_with(
        "would write 1 packet to net/listed/P-0-2.NET on Listed; nothing was written\n"))
        << run.out;
    EXPECT_NE(run.out.find("    main_type    16 (sub_add_req)\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("    subtype      LISTED\n    text         0 bytes\n"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(snapshot(bbs.root.path()), before);

    // A host without R in the sub list: what WWIV's BBS offers, an e-mail.
    run = vxnet(bbs.root.path(), {"subscribe", "--net", "listed", "--sub", "MAILSUB", "--by-mail"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out.find("net/listed/P-0-2.NET: e-mail to #1 @5 on Listed ("), 0u) << run.out;
    file = read_file(bbs / "net/listed/P-0-2.NET", bytes);
    ASSERT_EQ(file.packets.size(), 1u);
    EXPECT_EQ(file.packets[0].header.main_type, 2);
    EXPECT_EQ(file.packets[0].header.to_user, 1);
    EXPECT_EQ(file.packets[0].header.to_node, 5);
    // The expected beginning is 30 characters of title, its NUL and the 17 bytes of the sender
    // line, 48 in all. The date line is passed over, and the body is checked from the end of the
    // text.
    EXPECT_TRUE(file.packets[0].text.starts_with(
        std::string("Sub type MAILSUB - ADD request\0The Sysop #1 @7\r\n", 48)));
    EXPECT_TRUE(
        file.packets[0].text.ends_with("\r\nPlease add @7 to the subscribers of MAILSUB.\r\n"));
}

TEST(VxnetSubRequest, RefusalsWriteNothing) {
    struct Case {
        std::vector<std::string> args;
        int exit_code;
        std::string message;
        // The default spares most cases from naming a network. The one that gives fidonet tests
        // that requests exist on WWIVnet networks only, and that --force does not change this.
        std::string net = "listed";
    };
    // The host can come from --host, subs.json or subs.lst, and each way of having none is
    // covered: hosted here, found in neither file, or given as this node. For a host without
    // automatic requests the message points to --by-mail. Subtypes are shown in capitals however
    // they were typed.
    const std::vector<Case> cases = {
        {{"--sub", "HostSub"},
         1,
         "vxnet: HOSTSUB is hosted here on Listed: there is no host to ask; nothing was sent\n"},
        {{"--sub", "NOSUCH"},
         1,
         "vxnet: --host is needed: NOSUCH is in neither subs.json nor subs.lst; nothing was "
         "sent\n"},
        {{"--sub", "NOSUCH", "--host", "7"},
         1,
         "vxnet: @7 is this node: a request for NOSUCH goes to the node that hosts it; nothing was "
         "sent\n"},
        {{"--sub", "NOSUCH", "--host", "99"},
         1,
         "vxnet: node @99 is not in Listed's node list; nothing was sent (--force sends anyway)\n"},
        {{"--sub", "MAILSUB"},
         1,
         "vxnet: @5 takes no automatic requests for MAILSUB: net/listed/subs.lst lists it without "
         "R; nothing was sent (--by-mail e-mails its sysop instead)\n"},
        {{"--sub", "TESTSUB", "--host", "5", "--force"},
         1,
         "vxnet: FidoNet is not a WWIVnet network; nothing was sent\n",
         "fidonet"},
        {{"--sub", "TEST_SUB"},
         2,
         "vxnet: --sub TEST_SUB: not a subtype, 1 to 7 letters and digits\n"},
        {{"--sub", "TESTSUB", "--host", "x"},
         2,
         "vxnet: --host x: not a node number from 1 to 65535\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        Bbs bbs;
        add_sub_list(bbs);
        const auto before = snapshot(bbs.root.path());
        std::vector<std::string> args = {"subscribe", "--net", c.net};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const RunResult run = vxnet(bbs.root.path(), args);
        EXPECT_EQ(run.exit_code, c.exit_code);
        EXPECT_EQ(run.err, c.message);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(snapshot(bbs.root.path()), before);
    }
    // Only the node list may be behind: --force passes it, and says so.
    Bbs bbs;
    add_sub_list(bbs);
    // An unknown node is the one obstacle here that --force passes, and it turns into a warning.
    // NOSUCH with its NUL is 7 bytes, so the packet has 31.
    const RunResult run = vxnet(bbs.root.path(), {"unsubscribe", "--net", "listed", "--sub",
                                                  "NOSUCH", "--host", "99", "--force"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err,
              "vxnet: warning: node @99 is not in Listed's node list; sent anyway (--force)\n");
    EXPECT_EQ(run.out,
              "net/listed/P-0-0.NET: sub drop request to @99 for NOSUCH on Listed (31 bytes)\n");
}

TEST(VxnetSubs, TheSubListWithEachSubsHostFlagsAndWhetherItIsCarriedHere) {
    Bbs bbs;
    add_sub_list(bbs);
    // A second list beside subs.lst, read after it. Its host is the largest node number, which
    // fills the column, its flags have a second letter, and its description carries control
    // characters that must be printed in caret form.
    tool_run::write_text(bbs / "net/listed/subs.1", "FARSUB 65535 RG Far away\x1b]2;x\x07\n");
    RunResult run = vxnet(bbs.root.path(), {"subs", "--offered", "--net", "listed"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out,
              "TESTSUB  @5     R     Test sub (carried here)\n"
              "LISTED   @5     R     Listed sub\n"
              "MAILSUB  @5     T     By mail only\n"
              "FARSUB   @65535 RG    Far away^[]2;x^G\n");
    run = vxnet(bbs.root.path(), {"subs", "--offered", "--net", "listed", "--json"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const nlohmann::json list = nlohmann::json::parse(run.out);
    ASSERT_EQ(list.size(), 4u);
    // The first entry is compared whole, so a new or missing key is noticed; from the others only
    // what differs is picked out. takes_requests follows from the R, which MAILSUB lacks, and file
    // tells from which list an entry came.
    EXPECT_EQ(list[0], nlohmann::json::parse(R"({"subtype": "TESTSUB", "host": 5, "flags": "R",
        "takes_requests": true, "description": "Test sub", "carried_here": true,
        "file": "net/listed/subs.lst"})"));
    EXPECT_EQ(list[2]["takes_requests"], false);
    EXPECT_EQ(list[3]["file"], "net/listed/subs.1");

    // A network without a sub list says so.
    run = vxnet(bbs.root.path(), {"subs", "--offered"});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err,
              "vxnet: there is no net/testnet/subs.lst: TestNet offers no sub list here\n");
}

// FidoNet (network 1, this node @2, folder net/fido/): FSX_GEN carried here
// through the gateway, with an uplink; FREE not carried, with one too.
void add_areas(const Bbs& bbs) {
    // Replaces whatever subs.json the tree had with one area on network 1. The two link files hold
    // the uplink's FidoNet address. FREE has a link file but no entry in subs.json, which makes it
    // an area that can be posted to without being carried here.
    tool_run::write_text(bbs / "DATA/subs.json", R"({"subs": [
      {"name": "FSX General", "filename": "FSXGEN",
       "nets": [{"stype": "FSX_GEN", "net_num": 1, "host": 32765}]}
    ]})");
    tool_run::write_text(bbs / "net/fido/nFSX_GEN.net", "21:1/200\n");
    tool_run::write_text(bbs / "net/fido/nFREE.net", "21:1/200\n");
    tool_run::write_text(bbs / "note.txt", "Bye for now.\n");
}

TEST(VxnetEchomail, APostOnAnFtnNetworkGoesToTheGatewayAndHereWhenCarried) {
    Bbs bbs;
    add_areas(bbs);
    // Carried here, the area gets two packets, to the gateway and to this node. The 136 bytes are
    // 24 + 8 + 6 + 17 + 26 for header, tag, title, sender and date, 17 for the addressee line, 24
    // for the program line and 14 for the text.
    RunResult run = vxnet(bbs.root.path(), {"post", "--net", "fidonet", "--sub", "fsx_gen",
                                            "--title", "Hello", "--file", "note.txt"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out,
              "net/fido/P-0-0.NET: echomail to FSX_GEN @32765 on FidoNet (136 bytes)\n"
              "net/fido/P-0-0.NET: echomail to FSX_GEN @2 on FidoNet (136 bytes)\n"
              // As the screen says it.
              "Posted to FSX_GEN on FidoNet: P-0-0.NET\n");
    std::string bytes;
    wwiv::PacketFile file = read_file(bbs / "net/fido/P-0-0.NET", bytes);
    ASSERT_EQ(file.packets.size(), 2u);
    const std::uint16_t nodes[] = {32765, 2};
    for (std::size_t i = 0; i < 2; ++i) {
        const wwiv::PacketHeader& h = file.packets[i].header;
        EXPECT_EQ(h.to_node, nodes[i]);
        EXPECT_EQ(h.to_user, 0);
        EXPECT_EQ(h.from_node, 2);
        EXPECT_EQ(h.main_type, 26);
        EXPECT_EQ(h.minor_type, 0);
        EXPECT_EQ(h.list_length, 0);
        const std::string_view text = file.packets[i].text;
        EXPECT_TRUE(text.starts_with(std::string("FSX_GEN\0Hello\0The Sysop #1 @2\r\n", 31)));
        // Two control lines stand between the date and the text, each begun by byte 4 and the
        // digit 0. Without --to the addressee is All. The literals are split where a digit would
        // otherwise run into the hex escape.
        EXPECT_TRUE(
            text.ends_with("\r\n\x04"
                           "0FidoAddr: All\r\n\x04"
                           "0PID: Vortelix 0.92\xE1"
                           "3\r\nBye for now.\r\n"))
            << ::testing::PrintToString(std::string(text));
    }
    // An area not carried here: the gateway alone; the addressee named.
    run = vxnet(bbs.root.path(), {"post", "--net", "fidonet", "--sub", "FREE", "--to", "Jane Roe",
                                  "--title", "Hi", "--file", "note.txt"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out,
              "net/fido/P-0-1.NET: echomail to FREE @32765 on FidoNet (135 bytes)\n"
              "Posted to FREE on FidoNet: P-0-1.NET\n");
    file = read_file(bbs / "net/fido/P-0-1.NET", bytes);
    ASSERT_EQ(file.packets.size(), 1u);
    EXPECT_NE(file.packets[0].text.find("\x04"
                                        "0FidoAddr: Jane Roe\r\n"),
              std::string_view::npos);
}

TEST(VxnetEchomail, RefusalsWriteNothing) {
    struct Case {
        std::vector<std::string> args;
        int exit_code;
        std::string message;
    };
    // What --sub may be depends on the network: a tag with an underscore is good on FidoNet and
    // refused on Listed. A tag of 41 characters fits neither rule. --host and --to are each tied
    // to one kind of network, and an area without its link file is refused because no uplink would
    // get the post.
    const std::vector<Case> cases = {
        {{"--net", "fidonet", "--sub", "NOLINK"},
         1,
         "vxnet: no uplink for NOLINK: there is no net/fido/nNOLINK.net; networkf would send it "
         "nowhere; nothing was sent\n"},
        // Too long to be either, it is said before the tree is read.
        {{"--net", "fidonet", "--sub", std::string(41, 'A')},
         2,
         "vxnet: --sub " + std::string(41, 'A') +
             ": neither a subtype (1 to 7 letters and digits) nor an FTN area's tag (1 to 40 "
             "characters, no blank, / or \\)\n"},
        {{"--net", "fidonet", "--sub", "FSX_GEN", "--to", "Bob (1:2/3)"},
         1,
         "vxnet: the addressee's name is 1 to 36 characters, without a '(' or a line break; "
         "nothing was sent\n"},
        {{"--net", "fidonet", "--sub", "FSX_GEN", "--host", "5"},
         2,
         "vxnet: --host 5: an echo post goes to its area's uplinks, not to a host\n"},
        // On a WWIVnet network a subtype is still 1 to 7 letters and digits.
        {{"--net", "listed", "--sub", "FSX_GEN"},
         2,
         "vxnet: --sub FSX_GEN: not a subtype, 1 to 7 letters and digits\n"},
        {{"--net", "listed", "--sub", "TESTSUB", "--to", "Jane"},
         2,
         "vxnet: --to Jane: a post's addressee is named on an FTN network only\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        Bbs bbs;
        add_areas(bbs);
        const auto before = snapshot(bbs.root.path());
        std::vector<std::string> args = {"post", "--title", "T", "--file", "note.txt"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const RunResult run = vxnet(bbs.root.path(), args);
        EXPECT_EQ(run.exit_code, c.exit_code);
        EXPECT_EQ(run.err, c.message);
        EXPECT_EQ(snapshot(bbs.root.path()), before);
    }
}

// ---------------------------------------------------------------------------
// The configuration and the main directory

TEST(VxnetConfiguration, TheMainDirectoryFromBbsdirThenWwivDirThenHere) {
    // Three separate trees, each with a network of its own name, so the first lines of the
    // networks command reveal which of them was read. The program always starts in the one called
    // here.
    Bbs named;
    fixture::BbsLayout other;
    other.networks = {{"HereNet", "here", 3, 0}};
    Bbs here(other);
    fixture::BbsLayout env_layout;
    env_layout.networks = {{"EnvNet", "env", 4, 0}};
    Bbs env(env_layout);

    RunResult run = vxnet(here.root.path(), {"networks"});
    // Nine characters are the number, two blanks and six letters of the name, enough to tell the
    // networks apart without depending on the column widths that follow.
    EXPECT_EQ(run.out.substr(0, 9), "0  HereNe") << run.out;
    run = vxnet(here.root.path(), {"networks"}, {.set_env = {"WWIV_DIR=" + env.root.path()}});
    EXPECT_EQ(run.out.substr(0, 9), "0  EnvNet") << run.out;
    run = vxnet(here.root.path(), {"networks", "--bbsdir", named.root.path()},
                {.set_env = {"WWIV_DIR=" + env.root.path()}});
    EXPECT_EQ(run.out.substr(0, 9), "0  TestNe") << run.out;

    // A main directory that cannot be entered is a usage error, as in vortelix.
    run = vxnet(here.root.path(), {"--bbsdir", here / "nosuch", "networks"});
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.err, "vxnet: cannot enter the BBS main directory " + here / "nosuch" +
                           ": No such file or directory\n");
    run = vxnet(here.root.path(), {"queue"}, {.set_env = {"WWIV_DIR=" + here / "nosuch"}});
    EXPECT_EQ(run.exit_code, 2) << run.err;
}

TEST(VxnetConfiguration, ReadAsVortelixReadsItAndItsFailuresWordedForVxnet) {
    // WWIV 5's files win over the DAT ones beside them.
    fixture::BbsLayout layout = fixture::wwiv5_layout({{"JsonNet", "net/json", 12, 0}});
    fixture::TempDir root;
    fixture::make_bbs_tree(root.path(), layout);
    fixture::BbsLayout dat;
    dat.data_directory = "OLD\\";
    dat.networks = {{"DatNet", "net/dat", 13, 0}};
    fixture::make_bbs_tree(root.path(), dat);
    std::filesystem::remove(root / "VORTX.CFG");  // not needed by vxnet
    std::filesystem::remove(root / "vortx.cfg");
    RunResult run = vxnet(root.path(), {"ssm", "--to", "1@5", "hi"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out, "net/json/P-0-0.NET: SSM to #1 @5 on JsonNet (26 bytes)\n");

    struct Case {
        const char* what;
        // Each case begins with a good tree and damages it in one way through this function, which
        // gets the tree's root. An empty message means that the wording after the file's name is
        // the JSON parser's and is not compared.
        std::function<void(const std::string&)> spoil;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"no configuration",
         [](const std::string& r) {
             fs::remove(r + "/config.json");
             fs::remove(r + "/CONFIG.DAT");
         },
         "vxnet: no config.json or CONFIG.DAT here; run in the BBS main directory or name it "
         "with --bbsdir\n"},
        {"config.json not JSON",
         [](const std::string& r) { tool_run::write_text(r + "/config.json", "{"); }, ""},
        {"no network list", [](const std::string& r) { fs::remove(r + "/data/networks.json"); },
         "vxnet: no networks.json or NETWORKS.DAT in the data directory\n"},
        {"networks.json without a type",
         [](const std::string& r) {
             tool_run::write_text(r + "/data/networks.json",
                                  R"({"networks": [{"name": "x", "dir": "x", "sysnum": 1}]})");
         },
         "vxnet: data/networks.json: networks[0].type is missing.\n"},
    };
    for (const Case& c : cases) {
        fixture::TempDir tree;
        fixture::make_bbs_tree(tree.path(), layout);
        c.spoil(tree.path());
        const auto before = snapshot(tree.path());
        // Every program ends with vortelix's code for an unusable
        // configuration; vxcfg, which writes its own file into any BBS main
        // directory, where there is none.
        const RunResult vortelix =
            tool_run::run(VORTELIX_BINARY, {}, {.cwd = tree.path(), .unset_env = {"WWIV_DIR"}});
        EXPECT_EQ(vortelix.exit_code, 2) << c.what << ": " << vortelix.err;
        if (std::string(c.what) == "no configuration") {
            const RunResult vxcfg =
                tool_run::run(VXCFG_BINARY, {}, {.cwd = tree.path(), .unset_env = {"WWIV_DIR"}});
            EXPECT_EQ(vxcfg.exit_code, 2) << vxcfg.err;
        }
        EXPECT_EQ(snapshot(tree.path()), before) << c.what;
        run = vxnet(tree.path(), {"ssm", "--to", "1@5", "hi"});
        EXPECT_EQ(run.exit_code, 2) << c.what;
        if (c.message.empty()) {
            EXPECT_EQ(run.err.rfind("vxnet: config.json: ", 0), 0u) << c.what << ": " << run.err;
        } else {
            EXPECT_EQ(run.err, c.message) << c.what;
        }
        EXPECT_EQ(snapshot(tree.path()), before) << c.what;
    }
}

// A JSON file two readers could take two ways is refused by both programs,
// with the same line, before anything is written.
TEST(VxnetConfiguration, VortelixAndVxnetRefuseTheSameDoubtfulJsonAlike) {
    // One network whose files are then replaced by texts that parse but allow two readings: a NUL
    // inside a path, where one reader would stop and another go on, and a key given twice, where
    // the first or the last value could count.
    const fixture::BbsLayout layout = fixture::wwiv5_layout({{"JsonNet", "net/", 12, 0}});
    struct Case {
        const char* file;
        std::string text;
        std::string line;
    };
    const Case cases[] = {
        // vortelix took the folder as "net/", vxnet as a path that fails.
        {"data/networks.json",
         R"({"networks": [{"type": "wwivnet", "name": "JsonNet", "dir": "net\u0000/../../outside",
             "sysnum": 12}]})",
         "data/networks.json: networks[0].dir holds a NUL (\\u0000)."},
        {"config.json", R"({"config": {"datadir": "data", "datadir": "elsewhere"}})",
         "config.json: config.datadir is given twice."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        fixture::TempDir tree;
        fixture::make_bbs_tree(tree.path(), layout);
        tool_run::write_text(tree / c.file, c.text);
        const auto before = snapshot(tree.path());

        // Both programs get the same tree one after the other. The lines must agree word for word,
        // apart from the name vxnet puts in front.
        const fixture::ChildResult screen = fixture::run_binary(VORTELIX_BINARY, tree.path());
        const RunResult line = vxnet(tree.path(), {"ssm", "--to", "1@5", "hi"});

        EXPECT_EQ(screen.exit_code, 2);
        EXPECT_EQ(screen.err, c.line + "\n");
        EXPECT_EQ(line.exit_code, 2);
        EXPECT_EQ(line.err, "vxnet: " + c.line + "\n");
        EXPECT_EQ(snapshot(tree.path()), before);
    }
}

// ---------------------------------------------------------------------------
// Looking

TEST(VxnetNetworks, EachNetworkWithWhatWaitsInItsFolder) {
    Bbs bbs;
    // Two sends make two files with three packets, the first file having two addressees. That is
    // why files and packets are counted separately in the output.
    ASSERT_EQ(vxnet(bbs.root.path(), {"ssm", "--to", "1@5", "--to", "1@6", "one"}).exit_code, 0);
    ASSERT_EQ(vxnet(bbs.root.path(), {"ssm", "--to", "1@5", "two"}).exit_code, 0);
    wwiv::PacketHeader ssm;
    ssm.main_type = wwiv::kMainTypeSsm;
    // A complete packet without text, followed by two stray bytes. It counts as a file, as one
    // packet, and as damaged; the exit code is still 0, since this command reports damage but does
    // not fail for it.
    tool_run::write_text(bbs / "net/listed/local.net", packet_bytes(ssm, "") + "xy");
    RunResult run = vxnet(bbs.root.path(), {"networks"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out,
              "0  TestNet  wwivnet  @1  net\\testnet\\  2 packet files, 3 packets\n"
              "1  FidoNet  ftn      @2  net/fido/     0 packet files, 0 packets\n"
              "2  Listed   wwivnet  @7  net/listed    1 packet file, 1 packet, 1 damaged file\n");

    run = vxnet(bbs.root.path(), {"networks", "--json"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const nlohmann::json list = nlohmann::json::parse(run.out);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0]["name"], "TestNet");
    EXPECT_EQ(list[0]["folder"], "net\\testnet\\");
    EXPECT_EQ(list[0]["packet_files"], 2);
    EXPECT_EQ(list[0]["packets"], 3);
    EXPECT_EQ(list[1]["type"], "ftn");
    EXPECT_EQ(list[1]["type_code"], 1);
    EXPECT_EQ(list[2]["own_node"], 7);
    EXPECT_EQ(list[2]["damaged_files"], 1);
    EXPECT_EQ(list[2]["folder_missing"], false);

    // A folder that is not there holds no packets: it is missing.
    fs::remove_all(bbs / "net/fido");
    run = vxnet(bbs.root.path(), {"networks"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(run.out.find("\n1  FidoNet  ftn      @2  net/fido/     folder missing\n"),
              std::string::npos)
        << run.out;
    run = vxnet(bbs.root.path(), {"networks", "--json"});
    EXPECT_EQ(nlohmann::json::parse(run.out)[1]["folder_missing"], true);
}

TEST(VxnetQueue, EachWaitingPacketInOneLine) {
    Bbs bbs;
    tool_run::write_text(bbs / "note.txt", "text");
    // Each of the sends below adds a kind of packet with its own way of naming the addressee: by
    // number, by name, by FidoNet address. The sizes in the expected lines follow from the texts;
    // the title with umlaut and sharp s, for example, is 5 bytes in code page 437 and gives 24 + 6
    // + 17 + 26 + 4 = 77.
    ASSERT_EQ(vxnet(bbs.root.path(), {"ssm", "--to", "3@5", "--to", "1@6", "Hello"}).exit_code, 0);
    ASSERT_EQ(vxnet(bbs.root.path(), {"email", "--net", "listed", "--to", "2@5", "--title", "Grüße",
                                      "--file", "note.txt"})
                  .exit_code,
              0);
    wwiv::PacketHeader post;
    post.main_type = 26;
    post.list_length = 2;
    post.from_node = 9;
    // Set by hand because the length leaves out the node list. The 13 bytes behind the header are
    // two node numbers, low byte first, and 9 bytes of text: GEN with its NUL, T with its NUL, and
    // S with CR LF. The whole packet is 24 + 4 + 9 = 37 bytes.
    post.length = 9;
    tool_run::write_text(bbs / "net/listed/local.net",
                         packet_bytes(post, std::string("\x05\x00\x07\x00GEN\0T\0S\r\n", 13)));
    // Addressed by name: e-mail and netmail name whom they are for.
    ASSERT_EQ(vxnet(bbs.root.path(), {"email", "--net", "fidonet", "--to", "Jo Fido@21:2/200",
                                      "--title", "Net", "--file", "note.txt"})
                  .exit_code,
              0);
    ASSERT_EQ(vxnet(bbs.root.path(),
                    {"email", "--to", "SYSOP@5", "--title", "Named", "--file", "note.txt"})
                  .exit_code,
              0);
    RunResult run = vxnet(bbs.root.path(), {"queue"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(
        run.out,
        "net/testnet/P-0-0.NET (TestNet): ssm from #1 @1 to #3 @5, 29 bytes: \"Hello\"\n"
        "net/testnet/P-0-0.NET (TestNet): ssm from #1 @1 to #1 @6, 29 bytes: \"Hello\"\n"
        "net/testnet/P-0-1.NET (TestNet): email_name from #1 @1 to SYSOP @5, 83 bytes: "
        "\"Named\"\n"
        "net/fido/P-0-0.NET (FidoNet): email_name from #1 @2 to Jo Fido (21:2/200) @32765, 94 "
        "bytes: \"Net\"\n"
        "net/listed/P-0-0.NET (Listed): email from #1 @7 to #2 @5, 77 bytes: \"Grüße\"\n"
        "net/listed/local.net (Listed): new_post from #0 @9 to GEN @5, @7, 37 bytes: "
        "\"T\"\n");

    // One network; a damaged file makes the exit code 1.
    tool_run::write_text(bbs / "net/listed/P-0-1.NET", "stray");
    run = vxnet(bbs.root.path(), {"queue", "--net", "listed"});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(lines_of(run.out),
              (std::vector<std::string>{
                  "net/listed/P-0-0.NET (Listed): email from #1 @7 to #2 @5, 77 bytes: \"Grüße\"",
                  "net/listed/P-0-1.NET (Listed): damaged: 5 bytes at offset 0 after the last "
                  "whole packet, too few for a header (0 whole packets before them)",
                  "net/listed/local.net (Listed): new_post from #0 @9 to GEN @5, @7, 37 bytes: "
                  "\"T\""}));

    // The same lines for scripts, a packet or damaged file to a line, under
    // each network where anything waits; dump --json gives a packet whole.
    run = vxnet(bbs.root.path(), {"queue", "--json"});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(
        run.out,
        "[\n"
        "  {\"network\": 0, \"name\": \"TestNet\", \"packets\": [\n"
        "    {\"file\":\"net/testnet/P-0-0.NET\",\"main_type\":15,\"type\":\"ssm\","
        "\"from\":\"1@1\",\"to\":\"3@5\",\"size\":29,\"text\":\"Hello\"},\n"
        "    {\"file\":\"net/testnet/P-0-0.NET\",\"main_type\":15,\"type\":\"ssm\","
        "\"from\":\"1@1\",\"to\":\"1@6\",\"size\":29,\"text\":\"Hello\"},\n"
        "    {\"file\":\"net/testnet/P-0-1.NET\",\"main_type\":7,\"type\":\"email_name\","
        "\"from\":\"1@1\",\"to\":\"0@5\",\"to_name\":\"SYSOP\",\"size\":83,\"title\":\"Named\"}\n"
        "  ]},\n"
        "  {\"network\": 1, \"name\": \"FidoNet\", \"packets\": [\n"
        "    {\"file\":\"net/fido/P-0-0.NET\",\"main_type\":7,\"type\":\"email_name\","
        "\"from\":\"1@2\",\"to\":\"0@32765\",\"to_name\":\"Jo Fido (21:2/200)\",\"size\":94,"
        "\"title\":\"Net\"}\n"
        "  ]},\n"
        "  {\"network\": 2, \"name\": \"Listed\", \"packets\": [\n"
        "    {\"file\":\"net/listed/P-0-0.NET\",\"main_type\":2,\"type\":\"email\","
        "\"from\":\"1@7\",\"to\":\"2@5\",\"size\":77,\"title\":\"Grüße\"},\n"
        "    {\"file\":\"net/listed/P-0-1.NET\",\"damage\":{\"kind\":\"short_header\","
        "\"offset\":0,\"missing\":0}},\n"
        "    {\"file\":\"net/listed/local.net\",\"main_type\":26,\"type\":\"new_post\","
        "\"from\":\"0@9\",\"to\":\"0@0\",\"list\":[5,7],\"subtype\":\"GEN\",\"size\":37,"
        "\"title\":\"T\"}\n"
        "  ]}\n"
        "]\n");
    const nlohmann::json dumped = nlohmann::json::parse(
        vxnet(bbs.root.path(), {"dump", "--json", "net/listed/P-0-0.NET"}).out);
    EXPECT_EQ(dumped[0]["packets"][0]["text"], "text");
    // Nothing waiting is an empty list.
    fs::remove(bbs / "net/fido/P-0-0.NET");
    run = vxnet(bbs.root.path(), {"queue", "--net", "FidoNet", "--json"});
    EXPECT_EQ(run.out, "[]\n");
}

}  // namespace

namespace {

// An e-mail as another system's WWIV might send it, and an SSM.
std::string two_packets() {
    wwiv::PacketHeader mail;
    mail.to_node = 5;
    mail.to_user = 1;
    mail.from_node = 7;
    mail.from_user = 1;
    mail.main_type = 2;
    mail.timestamp = 786000000;
    // The constructor is given the length 3 to keep the NUL behind the title. The parts add up to
    // 65 bytes, 3 + 13 + 26 for title, sender and date and 23 for the text, so the second packet
    // begins at 24 + 65 = 89 and the file ends at 115. Other tests use these offsets.
    const std::string text = std::string("Hi\0", 3) +
                             "Sysop #1 @7\r\n"
                             "Mon Nov 28 05:20:00 1994\r\n"
                             "Hello \x81"
                             "ber\r\n\x03"
                             "3colour\x01\r\n";
    wwiv::PacketHeader ssm;
    ssm.to_node = 5;
    ssm.main_type = 15;
    // The SSM is 24 + 2 bytes. Its sender and timestamp stay at their defaults, and the dump shows
    // them as zeros and the first second of the epoch.
    return packet_bytes(mail, text, static_cast<std::uint32_t>(text.size())) +
           packet_bytes(ssm, "Hi", 2);
}

wwiv::PacketHeader ssm_header() {
    wwiv::PacketHeader ssm;
    ssm.main_type = wwiv::kMainTypeSsm;
    return ssm;
}

// A request, and two replies as a host's network2 writes them: the code
// after the subtype's 0 byte, then "Sub Type STYPE", the host's sysop, the
// date and the host's text.
std::string sub_request_and_replies() {
    // The replies are copies of the request with the direction reversed and another main type: 18
    // answers an add, 19 a drop. Changing a field of the request therefore changes the replies
    // too, unless they set it themselves.
    wwiv::PacketHeader request;
    request.to_node = 2;
    request.to_user = 1;
    request.from_node = 1;
    request.from_user = 1;
    request.main_type = 16;
    wwiv::PacketHeader added = request;
    added.to_node = 1;
    added.from_node = 2;
    added.main_type = 18;
    wwiv::PacketHeader dropped = added;
    dropped.main_type = 19;
    const std::string lines =
        std::string("Sub Type TESTSUB\0", 17) + "Host Sysop #1\r\nMon Nov 28 05:20:00 1994\r\n\r\n";
    // Nine bytes are the subtype, its NUL and the outcome code, which is 0 here and 2 in the other
    // reply. The empty line at the end of the shared part belongs to the text, so the welcome
    // counts 2 + 21 = 23 bytes. With headers the three packets are 32, 114 and 93 bytes.
    const std::string welcome = std::string("TESTSUB\0\0", 9) + lines + "Welcome to TESTSUB.\r\n";
    const std::string not_subscribed = std::string("TESTSUB\0\x02", 9) + lines;
    return packet_bytes(request, std::string("TESTSUB\0", 8), 8) +
           packet_bytes(added, welcome, static_cast<std::uint32_t>(welcome.size())) +
           packet_bytes(dropped, not_subscribed, static_cast<std::uint32_t>(not_subscribed.size()));
}

TEST(VxnetDump, SubRequestsAndTheHostsRepliesShowTheSubtypeAndTheOutcome) {
    Bbs bbs;
    tool_run::write_text(bbs / "net/testnet/local.net", sub_request_and_replies());
    RunResult run = vxnet(bbs.root.path(), {"dump", "net/testnet/local.net"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    // The expected pieces span several lines, which also fixes the order of the fields within
    // them. A request has a subtype and no text; a reply adds the outcome in words with its code.
    for (const char* expected : {
             "  packet 1 at offset 0: sub_add_req (main type 16)\n"
             "    to_node      2\n",
             "    method       0\n"
             "    subtype      TESTSUB\n"
             "    text         0 bytes\n"
             "  packet 2 at offset 32: sub_add_resp (main type 18)\n",
             "    subtype      TESTSUB\n"
             "    outcome      done (0)\n"
             "    title        Sub Type TESTSUB\n"
             "    sender       Host Sysop #1\n"
             "    date         Mon Nov 28 05:20:00 1994\n"
             "    text         23 bytes\n"
             "      | \n"
             "      | Welcome to TESTSUB.\n",
             "    outcome      not subscribed (2)\n",
         })
        EXPECT_NE(run.out.find(expected), std::string::npos) << expected << "\n" << run.out;

    run = vxnet(bbs.root.path(), {"queue"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(
        run.out,
        "net/testnet/local.net (TestNet): sub_add_req from #1 @1 to #1 @2, 32 bytes: TESTSUB\n"
        "net/testnet/local.net (TestNet): sub_add_resp from #1 @2 to #1 @1, 114 bytes: TESTSUB "
        "done (0), \"Welcome to TESTSUB.\"\n"
        "net/testnet/local.net (TestNet): sub_drop_resp from #1 @2 to #1 @1, 93 bytes: "
        "TESTSUB not subscribed (2)\n");

    run = vxnet(bbs.root.path(), {"dump", "--json", "net/testnet/local.net"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    // at throws where a part is missing, so a malformed result ends the test here. Only the
    // replies carry an outcome; for the request the key is absent rather than empty.
    const nlohmann::json packets = nlohmann::json::parse(run.out).at(0).at("packets");
    ASSERT_EQ(packets.size(), 3u);
    EXPECT_EQ(packets[0]["subtype"], "TESTSUB");
    EXPECT_EQ(packets[0]["text"], "");
    EXPECT_FALSE(packets[0].contains("outcome"));
    EXPECT_EQ(packets[1]["outcome"], "done");
    EXPECT_EQ(packets[1]["outcome_code"], 0);
    EXPECT_EQ(packets[1]["title"], "Sub Type TESTSUB");
    EXPECT_EQ(packets[1]["text"], "\r\nWelcome to TESTSUB.\r\n");
    EXPECT_EQ(packets[2]["outcome"], "not subscribed");
}

TEST(VxnetDump, EveryFieldOfAWholeFileAndTheVerdict) {
    fixture::TempDir dir;
    const std::string bytes = two_packets();
    tool_run::write_text(dir / "P-0-0.NET", bytes);
    RunResult run = vxnet(dir.path(), {"dump", "P-0-0.NET"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // Standard output is not a terminal in this run, so no escape sequence may appear, even though
    // the environment names a terminal type that has colours.
    EXPECT_EQ(run.out.find('\x1b'), std::string::npos) << "coloured into a file";
    EXPECT_EQ(run.out,
              "P-0-0.NET\n"
              "  packet 1 at offset 0: email (main type 2)\n"
              "    to_node      5\n"
              "    to_user      1\n"
              "    from_node    7\n"
              "    from_user    1\n"
              "    main_type    2 (email)\n"
              "    minor_type   0\n"
              "    list_length  0\n"
              "    timestamp    786000000 (Mon Nov 28 05:20:00 1994)\n"
              "    length       65\n"
              "    method       0\n"
              "    title        Hi\n"
              "    sender       Sysop #1 @7\n"
              "    date         Mon Nov 28 05:20:00 1994\n"
              "    text         23 bytes\n"
              "      | Hello über\n"
              "      | ^C3colour^A\n"
              "  packet 2 at offset 89: ssm (main type 15)\n"
              "    to_node      5\n"
              "    to_user      0\n"
              "    from_node    0\n"
              "    from_user    0\n"
              "    main_type    15 (ssm)\n"
              "    minor_type   0\n"
              "    list_length  0\n"
              "    timestamp    0 (Thu Jan 01 00:00:00 1970)\n"
              "    length       2\n"
              "    method       0\n"
              "    text         2 bytes\n"
              "      | Hi\n"
              "  whole: 2 packets in 115 bytes\n");

    // Outside a UTF-8 locale the upper half is shown as escapes.
    run = vxnet(dir.path(), {"dump", "P-0-0.NET"}, {.set_env = {"LC_ALL=C"}});
    EXPECT_NE(run.out.find("      | Hello \\x81ber\n"), std::string::npos) << run.out;
}

TEST(VxnetDump, DamagedFilesSayWhereAndHowAndExitWithOne) {
    fixture::TempDir dir;
    const std::string whole = two_packets();
    tool_run::write_text(dir / "whole.net", whole);
    // A header that promises 5 bytes with 3 behind it. It follows two whole packets, so the damage
    // is reported at offset 115 with 2 bytes missing, and the text that is there is still shown.
    tool_run::write_text(dir / "cut.net", whole + packet_bytes(ssm_header(), "Hel", 5));
    tool_run::write_text(dir / "stray.net", whole + "xyz");
    // The file that does not exist stands in the middle on purpose: the one after it must still be
    // dumped. One failure among several files is enough for exit code 1.
    RunResult run = vxnet(dir.path(), {"dump", "whole.net", "cut.net", "missing.net", "stray.net"});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.err,
              "vxnet: missing.net cannot be opened for reading: No such file or directory\n");
    const std::vector<std::string> lines = lines_of(run.out);
    const auto has = [&lines](const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    };
    EXPECT_TRUE(has("  whole: 2 packets in 115 bytes")) << run.out;
    EXPECT_TRUE(has("    text         3 bytes, 2 missing from the file")) << run.out;
    EXPECT_TRUE(
        has("  damaged: packet 3 at offset 115 is cut short, its node list and text lack "
            "2 bytes (2 whole packets before it)"))
        << run.out;
    EXPECT_TRUE(
        has("  damaged: 3 bytes at offset 115 after the last whole packet, too few for a "
            "header (2 whole packets before them)"))
        << run.out;

    // With a main directory named, a name that is not here is read from there,
    // as queue prints it.
    Bbs bbs;
    tool_run::write_text(bbs / "net/testnet/P-0-0.NET", whole);
    // The same lookup with the main directory given in two ways; an empty environment stands for
    // the run that uses --bbsdir. The program starts in a folder without the file, so it must be
    // found through the BBS.
    for (const std::vector<std::string>& env :
         {std::vector<std::string>{}, std::vector<std::string>{"WWIV_DIR=" + bbs.root.path()}}) {
        std::vector<std::string> args = {"dump", "net/testnet/P-0-0.NET"};
        if (env.empty())
            args.insert(args.end(), {"--bbsdir", bbs.root.path()});
        run = vxnet(dir.path(), args, {.set_env = env});
        EXPECT_EQ(run.exit_code, 0) << run.err;
        EXPECT_NE(run.out.find("\n  whole: 2 packets in 115 bytes\n"), std::string::npos)
            << run.out;
    }
    // A name that is here stays the one read.
    fs::create_directories(dir / "net/testnet");
    // Three stray bytes under the same relative path as the BBS's whole file. Exit code 1 proves
    // that the one in the current folder was read, as the other would give 0.
    tool_run::write_text(dir / "net/testnet/P-0-0.NET", "xyz");
    run = vxnet(dir.path(), {"dump", "--bbsdir", bbs.root.path(), "net/testnet/P-0-0.NET"});
    EXPECT_EQ(run.exit_code, 1);

    // Each file on its own: 0 only for the whole one.
    EXPECT_EQ(vxnet(dir.path(), {"dump", "whole.net"}).exit_code, 0);
    EXPECT_EQ(vxnet(dir.path(), {"dump", "cut.net"}).exit_code, 1);
    EXPECT_EQ(vxnet(dir.path(), {"dump", "stray.net"}).exit_code, 1);
}

// Every file vxnet reads that the tree's owner cannot read, or that is a
// FIFO, a folder or a device in a file's place, is named with the system's
// reason or what it is: never "not found", nor passed over for the DAT file.
TEST(VxnetReading, AFileThatCannotBeReadIsNamedWithTheSystemsReasonOrWhatItIs) {
    VX_NEEDS_ROOT();  // root takes the tree's owner, who may not read its file
    // These functions damage the one file a case names. Mode 0 keeps out an ordinary owner but not
    // root, so the result depends on vxnet giving up root's rights first. The others put a
    // different kind of entry in the file's place; opening a FIFO without a writer would simply
    // block.
    const auto unreadable = [](const std::string& path) { ::chmod(path.c_str(), 0); };
    const auto fifo = [](const std::string& path) {
        fs::remove_all(path);
        ::mkfifo(path.c_str(), 0644);
    };
    const auto folder = [](const std::string& path) {
        fs::remove_all(path);
        fs::create_directory(path);
    };
    const auto device = [](const std::string& path) {
        fs::remove_all(path);
        ::mknod(path.c_str(), S_IFCHR | 0644, ::makedev(1, 3));
    };
    const std::vector<std::string> all_users = {"email", "--all-users", "--title",
                                                "T",     "--file",      "note.txt"};
    const std::vector<std::string> post = {"post", "--sub",  "HOSTED",  "--title",
                                           "T",    "--file", "note.txt"};
    const std::string denied = "cannot be opened for reading: Permission denied";
    struct Case {
        const char* file;
        std::function<void(const std::string&)> spoil;
        std::vector<std::string> args;
        int exit_code;
        std::string said;  // after "vxnet: "
    };
    // The same fault is tried through different commands, since each words it in its own way. A
    // configuration file gives 2, a file needed for one command 1, and a send adds that nothing
    // was sent. The reason names the system's error, or the kind of entry found.
    const std::vector<Case> cases = {
        {"config.json", unreadable, {"networks"}, 2, "config.json: " + denied + "."},
        {"config.json",
         fifo,
         {"networks"},
         2,
         "config.json: cannot be opened for reading: It is a FIFO, not a regular file."},
        {"data/networks.json", unreadable, {"networks"}, 2, "data/networks.json: " + denied + "."},
        {"data/networks.json",
         folder,
         {"networks"},
         2,
         "data/networks.json: cannot be opened for reading: It is a folder, not a regular file."},
        {"data/user.lst", unreadable, all_users, 1,
         "data/user.lst: " + denied + "; nothing was sent"},
        {"data/user.lst", fifo, all_users, 1,
         "data/user.lst: cannot be opened for reading: It is a FIFO, not a regular file; nothing "
         "was sent"},
        {"data/user.lst", folder, all_users, 1,
         "data/user.lst: cannot be opened for reading: It is a folder, not a regular file; "
         "nothing was sent"},
        {"data/user.lst", device, all_users, 1,
         "data/user.lst: cannot be opened for reading: It is a device, not a regular file; "
         "nothing was sent"},
        {"net/testnet/nHOSTED.net", unreadable, post, 1,
         "the subscribers of HOSTED (net/testnet/nHOSTED.net) " + denied + "; nothing was sent"},
        {"net/testnet/nHOSTED.net",
         unreadable,
         {"subs"},
         1,
         "the subscribers of HOSTED (net/testnet/nHOSTED.net) " + denied},
        {"data/subs.json", unreadable, post, 1, "data/subs.json: " + denied + "; nothing was sent"},
        {"data/subs.json",
         fifo,
         {"subs"},
         1,
         "data/subs.json: cannot be opened for reading: It is a FIFO, not a regular file"},
        {"net/testnet/P-0-0.NET", unreadable, {"queue"}, 1, "net/testnet/P-0-0.NET " + denied},
        {"note.txt",
         unreadable,
         {"email", "--to", "1@1", "--file", "note.txt"},
         1,
         "note.txt " + denied + "; nothing was sent"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + ", " + c.args[0]);
        fixture::TempDir root;
        fixture::make_bbs_tree(root.path(),
                               fixture::wwiv5_layout({{"TestNet", "net/testnet", 1, 0}}));
        tool_run::write_text(root / "note.txt", "Text.\n");
        tool_run::write_text(root / "data/user.lst", fixture::user_list_image({0}));
        tool_run::write_text(root / "data/subs.json",
                             R"({"subs": [{"name": "Hosted", "filename": "HOSTED",
            "nets": [{"stype": "HOSTED", "net_num": 0, "host": 0}]}]})");
        tool_run::write_text(root / "net/testnet/nHOSTED.net", "2\n");
        wwiv::PacketHeader ssm;
        ssm.main_type = 15;
        tool_run::write_text(root / "net/testnet/P-0-0.NET", packet_bytes(ssm, "Hi", 2));
        // The order matters: the tree is complete before the one file is spoiled, and the whole is
        // handed to nobody last, so that the spoiled entry belongs to that account as well. vxnet
        // then announces whose rights it takes before its error message.
        c.spoil(root / c.file);
        second_account::give_to_nobody(root.path());
        const RunResult run = vxnet(root.path(), c.args);
        EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
        EXPECT_EQ(run.err, "vxnet: Running as nobody, the owner of " + root.path() +
                               ".\nvxnet: " + c.said + "\n");
        EXPECT_EQ(run.out.find("not found"), std::string::npos) << run.out;
    }
}

// Another account (nobody) writes the BBS tree and puts P-0-0.NET -> a file
// of root's there: neither queue nor dump shows a byte of it, and each says
// why the file is not read.
TEST(VxnetReading, APacketNameLinkedToRootsFileIsNeverFollowed) {
    VX_NEEDS_ROOT();
    Bbs bbs;
    fixture::TempDir secret_dir;
    // Shaped as a packet, so that reading it through the link would print it.
    wwiv::PacketHeader header;
    header.main_type = 15;
    const std::string secret = secret_dir / "shadow";
    // The length 16 is exactly that of the text, so the file is a whole SSM. Were the link
    // followed, the text would appear in the output and the search for SECRET would find it.
    tool_run::write_text(secret, packet_bytes(header, "root:SECRET-HASH", 16));
    ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);
    const std::string folder = bbs / "net/testnet";
    // The folder is opened to all accounts so that nobody can create the link in it, while the
    // target keeps mode 0600 and is out of that account's reach. Throwing is how the function run
    // as nobody reports that the link could not be made.
    ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
    const std::string link = folder + "/P-0-0.NET";
    ASSERT_NO_FATAL_FAILURE(second_account::as_nobody([&] {
        if (::symlink(secret.c_str(), link.c_str()) != 0)
            throw std::runtime_error("nobody could not plant the link");
    }));

    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"queue"},
                                               {"queue", "--json"},
                                               {"dump", "net/testnet/P-0-0.NET"},
                                               {"dump", "--json", "net/testnet/P-0-0.NET"}}) {
        SCOPED_TRACE(args[0] + (args.size() > 1 ? " " + args[1] : ""));
        const RunResult run = vxnet(bbs.root.path(), args);
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_EQ(run.out.find("SECRET"), std::string::npos) << run.out;
        EXPECT_EQ(run.err,
                  "vxnet: net/testnet/P-0-0.NET is not read: not a regular file (a link is never "
                  "followed)\n");
    }
    EXPECT_EQ(read_text(secret), packet_bytes(header, "root:SECRET-HASH", 16));
}

// A packet file another program holds locked (WWIV's programs lock a file
// while they write it) is waited for a few seconds, and the wait is said;
// then it is read whole, or, still locked, not at all.
TEST(VxnetReading, ALockedPacketFileIsWaitedForAFewSecondsThenGivenUp) {
    fixture::TempDir dir;
    const std::string bytes = two_packets();
    tool_run::write_text(dir / "P-0-0.NET", bytes);
    const std::string waiting = "vxnet: Waiting for P-0-0.NET, locked by another program...\n";
    // The two times lie on either side of the program's patience: after one second the lock is
    // gone while it still waits, after seven it has given up before.
    for (const int hold_ms : {1000, 7000}) {
        SCOPED_TRACE("held for " + std::to_string(hold_ms) + " ms");
        // The pipe tells the parent when the lock is held. The child writes one byte after flock
        // succeeds, and the parent's read blocks until then, so vxnet cannot start before the file
        // is locked. A child that fails exits without writing, which ends the read with 0 and
        // fails the check.
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        std::fflush(nullptr);
        // The child leaves through _exit in each branch. Returning normally would run the
        // destructors of the copied test, and with them the removal of the folder the parent is
        // still using. Its lock goes away when it exits.
        const pid_t holder = ::fork();
        ASSERT_GE(holder, 0);
        if (holder == 0) {
            ::close(ready[0]);
            const int fd = ::open((dir / "P-0-0.NET").c_str(), O_RDWR);
            if (fd < 0 || ::flock(fd, LOCK_EX) != 0)
                ::_exit(1);
            if (::write(ready[1], "x", 1) != 1)
                ::_exit(1);
            ::usleep(static_cast<useconds_t>(hold_ms) * 1000);
            ::_exit(0);
        }
        ::close(ready[1]);
        char c = 0;
        ASSERT_EQ(::read(ready[0], &c, 1), 1);
        ::close(ready[0]);
        const auto start = std::chrono::steady_clock::now();
        const RunResult run = vxnet(dir.path(), {"dump", "P-0-0.NET"});
        const auto took = std::chrono::steady_clock::now() - start;
        int status = 0;
        ::waitpid(holder, &status, 0);
        if (hold_ms < 5000) {
            EXPECT_EQ(run.exit_code, 0) << run.err;
            EXPECT_EQ(run.err, waiting);
            EXPECT_NE(run.out.find("whole: 2 packets in 115 bytes"), std::string::npos) << run.out;
        } else {
            EXPECT_EQ(run.exit_code, 1);
            EXPECT_EQ(run.err, waiting +
                                   "vxnet: P-0-0.NET is not read: still locked by another "
                                   "program\n");
            EXPECT_EQ(run.out, "");
            // The bound equals the time the lock is held. Ending sooner shows that vxnet gave up
            // on its own and did not wait until the other process was done.
            EXPECT_LT(took, std::chrono::seconds(7));
        }
    }
}

// A node list another program (network3) keeps locked past the wait: the
// send is refused, as for a node the list does not know, and nothing is
// written; --force sends anyway.
TEST(VxnetReading, ANodeListStillLockedAfterTheWaitRefusesTheSend) {
    Bbs bbs;
    const std::string list = bbs / "net/listed/bbsdata.net";
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    std::fflush(nullptr);
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        ::close(ready[0]);
        const int fd = ::open(list.c_str(), O_RDWR);
        // The conditions are evaluated from left to right: the file is opened, then locked, and
        // only then is the byte sent. If one step fails the next is not tried, and the parent
        // learns of it through the closed pipe.
        if (fd < 0 || ::flock(fd, LOCK_EX) != 0 || ::write(ready[1], "x", 1) != 1)
            ::_exit(1);
        ::sleep(14);
        ::_exit(0);
    }
    ::close(ready[1]);
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ::close(ready[0]);
    // Both runs happen under the same lock, and each waits its few seconds, so the holder sleeps
    // long enough to cover the two. It is killed afterwards rather than waited for, and waitpid
    // collects it.
    const RunResult refused =
        vxnet(bbs.root.path(), {"ssm", "--net", "listed", "--to", "1@5", "Hello"});
    const RunResult forced =
        vxnet(bbs.root.path(), {"ssm", "--net", "listed", "--force", "--to", "1@5", "Hello"});
    ::kill(holder, SIGKILL);
    int status = 0;
    ::waitpid(holder, &status, 0);

    const std::string waiting =
        "vxnet: Waiting for net/listed/bbsdata.net, locked by another program...\n";
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_EQ(refused.err, waiting +
                               "vxnet: Listed's node list stays locked by another program; "
                               "nothing was sent (--force sends anyway)\n");
    EXPECT_EQ(forced.exit_code, 0) << forced.err;
    // One packet file in the folder, the forced one: the refused send left none behind, or the
    // forced one would have taken the next name.
    EXPECT_EQ(tool_run::list_dir(bbs / "net/listed"),
              (std::vector<std::string>{"P-0-0.NET", "bbsdata.net"}));
}

TEST(VxnetDump, JsonGivesTheSameForScripts) {
    fixture::TempDir dir;
    tool_run::write_text(dir / "whole.net", two_packets());
    tool_run::write_text(dir / "cut.net", packet_bytes(ssm_header(), "Hel", 5));
    RunResult run = vxnet(dir.path(), {"dump", "--json", "whole.net", "cut.net"});
    EXPECT_EQ(run.exit_code, 1);
    const nlohmann::json files = nlohmann::json::parse(run.out);
    ASSERT_EQ(files.size(), 2u);
    // The reference points into files, which must outlive it. A whole file has null as its damage;
    // the cut one names the kind and the missing bytes, and repeats the number in the packet
    // concerned. The text is UTF-8 here, but its control codes and CR LF are kept for scripts.
    const nlohmann::json& mail = files[0]["packets"][0];
    EXPECT_EQ(files[0]["whole"], true);
    EXPECT_TRUE(files[0]["damage"].is_null());
    EXPECT_EQ(mail["header"]["timestamp"], 786000000);
    EXPECT_EQ(mail["header"]["from_node"], 7);
    EXPECT_EQ(mail["main_type_name"], "email");
    EXPECT_EQ(mail["title"], "Hi");
    EXPECT_EQ(mail["sender"], "Sysop #1 @7");
    EXPECT_EQ(mail["text"],
              "Hello über\r\n\x03"
              "3colour\x01\r\n");
    EXPECT_EQ(files[0]["packets"][1]["text"], "Hi");
    EXPECT_EQ(files[1]["whole"], false);
    EXPECT_EQ(files[1]["damage"]["kind"], "short_text");
    EXPECT_EQ(files[1]["damage"]["missing"], 2);
    EXPECT_EQ(files[1]["packets"][0]["missing"], 2);
}

// What WWIV's network software would not take for a packet ends the reading
// there: a header of zeros, a main type it does not know.
TEST(VxnetDump, ZerosAndUnknownMainTypesAreDamagedAtTheirOffset) {
    Bbs bbs;
    const std::string whole = two_packets();
    wwiv::PacketHeader unknown = ssm_header();
    unknown.main_type = 99;
    struct Case {
        const char* name;
        std::string bytes;
        std::string verdict;
        const char* kind;
        int offset;
    };
    // Reading ends at the first header that cannot be a packet. 240 zeros would make ten empty
    // headers and count as none. In the second file a good packet follows 48 zeros and must not be
    // reported, as nothing after the damage is believed. Offset 115 is where the two whole packets
    // end.
    const std::vector<Case> cases = {
        {"zeros.net", std::string(240, '\0'),
         "  damaged: the header at offset 0 is all zeros, not a packet (0 whole packets before it)",
         "zero_header", 0},
        {"zeros_after.net", whole + std::string(48, '\0') + packet_bytes(ssm_header(), "x", 1),
         "  damaged: the header at offset 115 is all zeros, not a packet (2 whole packets before "
         "it)",
         "zero_header", 115},
        {"unknown.net", whole + packet_bytes(unknown, "Hi", 2),
         "  damaged: the header at offset 115 has main type 99, which WWIV does not know (2 whole "
         "packets before it)",
         "unknown_type", 115},
    };
    for (const Case& c : cases) {
        tool_run::write_text(bbs / c.name, c.bytes);
        RunResult run = vxnet(bbs.root.path(), {"dump", c.name});
        EXPECT_EQ(run.exit_code, 1) << c.name;
        const std::vector<std::string> lines = lines_of(run.out);
        ASSERT_FALSE(lines.empty()) << c.name;
        EXPECT_EQ(lines.back(), c.verdict) << c.name;

        run = vxnet(bbs.root.path(), {"dump", "--json", c.name});
        EXPECT_EQ(run.exit_code, 1) << c.name;
        const nlohmann::json files = nlohmann::json::parse(run.out);
        EXPECT_EQ(files[0]["whole"], false) << c.name;
        EXPECT_EQ(files[0]["damage"]["kind"], c.kind) << c.name;
        EXPECT_EQ(files[0]["damage"]["offset"], c.offset) << c.name;
        // The count of packets follows from the offset: damage at 0 leaves none, damage at 115 the
        // two before it.
        EXPECT_EQ(files[0]["packets"].size(), c.offset == 0 ? 0u : 2u) << c.name;
    }

    // Waiting in a folder, a file of zeros is a damaged file holding no packet.
    tool_run::write_text(bbs / "net/listed/P-0-0.NET", std::string(240, '\0'));
    RunResult run = vxnet(bbs.root.path(), {"networks"});
    EXPECT_NE(run.out.find("net/listed    1 packet file, 0 packets, 1 damaged file\n"),
              std::string::npos)
        << run.out;
    run = vxnet(bbs.root.path(), {"queue", "--net", "listed"});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.out,
              "net/listed/P-0-0.NET (Listed): damaged: the header at offset 0 is all zeros, not a "
              "packet (0 whole packets before it)\n");
}

// Packet files are read as a stream: memory holds one packet whatever the
// file's size (and of a packet's text at most a megabyte), and JSON goes out
// as it is made.
TEST(VxnetDump, AnyFileIsReadInBoundedMemory) {
    // For all cases the limit is 64 MiB, against files of a gigabyte and JSON of about twice the
    // limit. A program that collected a file, or its own output, before printing would go over it.
    constexpr long kMemoryCeilingKb = 64 * 1024;
    constexpr long kGigabyte = 1024L * 1024 * 1024;
    Bbs bbs;
    // A gigabyte of zeros, sparse: no disk is spent on it.
    const std::string zeros = bbs / "net/listed/P-0-0.NET";
    tool_run::write_text(zeros, "");
    ASSERT_EQ(truncate(zeros.c_str(), kGigabyte), 0);
    // A gigabyte that is one e-mail whose text fills it.
    wwiv::PacketHeader mail;
    mail.main_type = wwiv::kMainTypeEmail;
    const std::string start =
        std::string("Big\0S #1 @2\r\nFri Dec 25 12:00:00 2026\r\nHello\r\n", 43);
    // The length is a gigabyte less the 24 bytes of the header, so that the packet ends exactly
    // where the file does after truncate has extended it. One byte less in the file would make it
    // a damaged packet and change the exit code.
    tool_run::write_text(bbs / "big.net",
                         packet_bytes(mail, start, kGigabyte - wwiv::kPacketHeaderSize));
    ASSERT_EQ(truncate((bbs / "big.net").c_str(), kGigabyte), 0);
    // Many small packets, whose JSON alone is twice the ceiling.
    std::string many;
    const std::string one = packet_bytes(ssm_header(), "Hello there", 11);
    // Each packet is 24 + 11 = 35 bytes. The loop adds whole packets until 2 MiB are passed, which
    // takes 59919 of them, so the division at the end of the test comes out even.
    while (many.size() < 2 * 1024 * 1024)
        many += one;
    tool_run::write_text(bbs / "many.net", many);

    struct Case {
        std::vector<std::string> args;
        int exit_code;
        std::string shown;
    };
    const std::string zero_verdict = "the header at offset 0 is all zeros";
    // Damage makes dump and queue end with 1, while networks just counts it and ends with 0. Of
    // the large e-mail at most 1048576 bytes of text are given out, and not_shown is the rest: the
    // gigabyte less the header and that megabyte.
    const std::vector<Case> cases = {
        {{"dump", "net/listed/P-0-0.NET"}, 1, zero_verdict},
        {{"dump", "--json", "net/listed/P-0-0.NET"}, 1, "\"zero_header\""},
        {{"queue"}, 1, zero_verdict},
        {{"queue", "--json"}, 1, "\"zero_header\""},
        {{"networks"}, 0, "1 damaged file"},
        {{"dump", "big.net"}, 0, "more not shown\n"},
        {{"dump", "--json", "big.net"},
         0,
         "\"not_shown\": " + std::to_string(kGigabyte - 24 - 1048576)},
        {{"dump", "--json", "many.net"}, 0, "\"whole\": true"},
    };
    RunOptions measured{.measure_peak_memory = true};
    // Stays 0 in the normal build, where the limit holds for the program's total memory. Only the
    // sanitizer's build measures a baseline to subtract.
    long runtime_kb = 0;  // what the program holds before it reads anything
#ifdef VORTELIX_SANITIZED
    // The leak checker cannot run traced, and freed blocks would wait in the
    // quarantine; the sanitizer's own memory is taken off the figures.
    measured.set_env = {"ASAN_OPTIONS=detect_leaks=0:quarantine_size_mb=0"};
    runtime_kb = vxnet(bbs.root.path(), {"--version"}, measured).peak_memory_kb;
#endif
    for (const Case& c : cases) {
        const RunResult run = vxnet(bbs.root.path(), c.args, measured);
        const std::string what = c.args[0] + " " + c.args.back();
        EXPECT_GT(run.peak_memory_kb, 0) << what;
        EXPECT_LT(run.peak_memory_kb - runtime_kb, kMemoryCeilingKb) << what;
        std::printf("%s: %ld kB at most\n", what.c_str(), run.peak_memory_kb);
        EXPECT_EQ(run.exit_code, c.exit_code) << what << run.err;
        EXPECT_NE(run.out.find(c.shown), std::string::npos) << what << run.out.substr(0, 2000);
    }
    const RunResult run = vxnet(bbs.root.path(), {"dump", "--json", "many.net"});
    EXPECT_EQ(nlohmann::json::parse(run.out)[0]["packets"].size(), many.size() / one.size());
}

// ---------------------------------------------------------------------------
// Running WWIV's network programs

TEST(VxnetRun, StartsWhatWaitsReportsEachProgramAndFailsWhenOneFails) {
    Bbs bbs;
    const std::string root = bbs.root.path();
    // Writes a small shell script under the name of a network program and makes it executable. It
    // echoes its arguments, so the output proves with what the program was started, and in which
    // folder. The root is captured by reference and must outlive the function.
    const auto script = [&root](const std::string& name, const std::string& body) {
        tool_run::write_text(root + "/" + name, "#!/bin/sh\n" + body);
        ::chmod((root + "/" + name).c_str(), 0755);
    };
    script("NETWORK1", "echo \"NETWORK1 got [$*] in $(pwd)\"\n");
    script("network2", "echo \"network2 got [$*]\"\nexit 3\n");
    // An FTN network's whole run is NETWORKC's, told where the others are.
    script("networkc", "echo \"networkc got [$*]\"\nexit 3\n");
    // The files are empty because their names alone decide what is run: a P file calls for
    // NETWORK1, local.net for network2. In an FTN network any of them is NETWORKC's. The
    // lower-case p-0-4.net counts like the others.
    tool_run::write_text(bbs / "net/testnet/P-0-0.NET", "");
    tool_run::write_text(bbs / "net/testnet/local.net", "");
    tool_run::write_text(bbs / "net/listed/p-0-4.net", "");
    tool_run::write_text(bbs / "net/fido/local.net", "");

    RunResult run = vxnet(root, {"run"});
    EXPECT_EQ(run.exit_code, 1);
    // First NETWORK1 or NETWORKC runs for each network in turn, and network2 follows when they are
    // through. The argument is a dot and the network's number. A failing program does not stop the
    // rest, but makes the exit code 1, and its failure is repeated on standard error.
    EXPECT_EQ(run.out,
              "TestNet: NETWORK1 .0\n"
              "NETWORK1 got [.0] in " +
                  root +
                  "\n"
                  "TestNet: NETWORK1 ended with exit status 0\n"
                  // The command exactly as started, --bindir included.
                  "FidoNet: networkc --bindir=. .1\n"
                  "networkc got [--bindir=. .1]\n"
                  "FidoNet: networkc ended with exit status 3\n"
                  "Listed: NETWORK1 .2\n"
                  "NETWORK1 got [.2] in " +
                  root +
                  "\n"
                  "Listed: NETWORK1 ended with exit status 0\n"
                  "TestNet: network2 .0\n"
                  "network2 got [.0]\n"
                  "TestNet: network2 ended with exit status 3\n");
    EXPECT_EQ(run.err,
              "vxnet: FidoNet: networkc --bindir=. .1 failed with exit status 3\n"
              "vxnet: TestNet: network2 .0 failed with exit status 3\n");
    fs::remove(bbs / "net/testnet/local.net");

    // One network, started from elsewhere.
    run = vxnet("/", {"run", "--bbsdir", root, "--net", "listed"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out, "Listed: NETWORK1 .2\nNETWORK1 got [.2] in " + root +
                           "\nListed: NETWORK1 ended with exit status 0\n");

    // A program that is missing, or cannot be started: the others still run.
    fs::remove(root + "/NETWORK1");
    fs::remove(root + "/networkc");
    tool_run::write_text(bbs / "net/testnet/local.net", "");
    script("network2", "echo \"network2 got [$*]\"\n");
    run = vxnet(root, {"run"});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.out,
              "TestNet: network2 .0\nnetwork2 got [.0]\n"
              "TestNet: network2 ended with exit status 0\n");
    EXPECT_EQ(run.err,
              "vxnet: TestNet: NETWORK1 could not be started: there is no such program in the "
              "BBS main directory or on PATH\n"
              "vxnet: FidoNet: NETWORKC could not be started: there is no such program in the "
              "BBS main directory or on PATH\n"
              "vxnet: Listed: NETWORK1 could not be started: there is no such program in the BBS "
              "main directory or on PATH\n");
    fs::remove(bbs / "net/testnet/local.net");
    // One that is there but may not be executed is named so.
    tool_run::write_text(root + "/NETWORK1", "#!/bin/sh\n");
    ::chmod((root + "/NETWORK1").c_str(), 0644);
    // Two failures at different stages. A file without execute permission is rejected before a
    // start is announced. One whose interpreter does not exist passes that check, so its command
    // is already printed when the system refuses to run it.
    run = vxnet(root, {"run", "--net", "0"});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.err,
              "vxnet: TestNet: NETWORK1 could not be started: NETWORK1 is not executable\n");
    tool_run::write_text(root + "/NETWORK1", "#!/nonexistent/interpreter\n");
    ::chmod((root + "/NETWORK1").c_str(), 0755);
    run = vxnet(root, {"run", "--net", "0"});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.out, "TestNet: NETWORK1 .0\n");
    EXPECT_EQ(run.err, "vxnet: TestNet: NETWORK1 .0 could not be started\n");
}

TEST(VxnetRun, NothingWaitingStartsNothingAndSaysNothing) {
    Bbs bbs;
    // The program is there and executable, and would print a word if it were started. The empty
    // output therefore comes from there being no work and not from a missing program.
    tool_run::write_text(bbs / "NETWORK1", "#!/bin/sh\necho ran\n");
    ::chmod((bbs / "NETWORK1").c_str(), 0755);
    const RunResult run = vxnet(bbs.root.path(), {"run"});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
}

// A LOCAL.NET in any letter case is network2's work, as DOS-era network
// programs read it; run, queue and networks each say once, in one sentence,
// that WWIV 5's network2 reads only local.net (the interop suite shows WWIV's
// own network2 leaving it).
TEST(VxnetRun, ALocalNetSpelledOtherwiseStartsNetwork2AndIsSaidOnce) {
    Bbs bbs;
    const std::string root = bbs.root.path();
    tool_run::write_text(root + "/network2", "#!/bin/sh\necho \"network2 got [$*]\"\n");
    ::chmod((root + "/network2").c_str(), 0755);
    wwiv::PacketHeader ssm;
    ssm.main_type = wwiv::kMainTypeSsm;
    ssm.length = 2;
    tool_run::write_text(bbs / "net/listed/LOCAL.NET", packet_bytes(ssm, "hi"));
    // The same sentence is expected from all three commands, once in each run, on standard error
    // and without effect on the exit code.
    const std::string note =
        "vxnet: net/listed/LOCAL.NET: WWIV 5's network2 reads only local.net\n";

    RunResult run = vxnet(root, {"run"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(
        run.out,
        "Listed: network2 .2\nnetwork2 got [.2]\nListed: network2 ended with exit status 0\n");
    EXPECT_EQ(run.err, note);
    run = vxnet(root, {"queue"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_TRUE(run.out.starts_with("net/listed/LOCAL.NET (Listed): ssm ")) << run.out;
    EXPECT_EQ(run.err, note);
    run = vxnet(root, {"networks"});
    EXPECT_NE(run.out.find("net/listed    1 packet file, 1 packet\n"), std::string::npos)
        << run.out;
    EXPECT_EQ(run.err, note);

    // Spelled local.net, nothing is said.
    fs::rename(bbs / "net/listed/LOCAL.NET", bbs / "net/listed/local.net");
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"run"}, {"queue"}, {"networks"}}) {
        run = vxnet(root, args);
        EXPECT_EQ(run.exit_code, 0) << run.err;
        EXPECT_EQ(run.err, "") << args[0];
    }
}

TEST(VxnetRun, TwoRunsAtOnceNeverStartAProgramTwiceAtOnce) {
    Bbs bbs;
    const std::string root = bbs.root.path();
    // A NETWORK1 that takes a while and leaves the packet file, so that the
    // second run has work too once the first is done.
    tool_run::write_text(root + "/NETWORK1",
                         "#!/bin/sh\necho start >>run.log\nsleep 1\necho end >>run.log\n");
    ::chmod((root + "/NETWORK1").c_str(), 0755);
    tool_run::write_text(bbs / "net/testnet/P-0-0.NET", "");
    // The shell starts both in the background and waits for them. $0 is the program's path, passed
    // as the argument after the script so that it needs no quoting inside it. Each gets its own
    // error file, as it is not known which will be first.
    const RunResult both = tool_run::run(
        "/bin/sh",
        {"-c", "\"$0\" run --net 0 2>first.err & \"$0\" run --net 0 2>second.err & wait",
         VXNET_BINARY},
        {.cwd = root, .set_env = {"LC_ALL=C.UTF-8"}, .unset_env = {"WWIV_DIR"}});
    EXPECT_EQ(both.exit_code, 0);
    EXPECT_EQ(read_text(root + "/run.log"), "start\nend\nstart\nend\n");
    // The one that came second waited, and said so.
    EXPECT_EQ(read_text(root + "/first.err") + read_text(root + "/second.err"),
              "vxnet: Waiting for net\\testnet\\, locked by another program...\n");
}

TEST(VxnetRun, WwivsOwnProgramAtWorkIsWaitedForAndAStaleBusyFileIsNot) {
    Bbs bbs;
    const std::string root = bbs.root.path();
    tool_run::write_text(root + "/NETWORK1", "#!/bin/sh\necho started\n");
    ::chmod((root + "/NETWORK1").c_str(), 0755);
    tool_run::write_text(bbs / "net/testnet/P-0-0.NET", "");
    // WWIV's own program leaves this file in the folder while it works. An empty one is enough,
    // since its presence and its age are what the three parts of this test vary.
    const std::string busy = bbs / "net/testnet/network1.bsy";

    // WWIV's network1 at work all along: the network is left to the next run.
    tool_run::write_text(busy, "");
    // The busy file stays for the whole run. vxnet says what it waits for, then gives the network
    // up with exit code 1 and does not start the script.
    RunResult run = vxnet(root, {"run", "--net", "0"});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err,
              "vxnet: Waiting for net\\testnet\\network1.bsy, locked by another program...\n"
              "vxnet: TestNet: NETWORK1 not started: WWIV's network1 is at work in "
              "net\\testnet\\ (network1.bsy); the next run takes it up\n");

    // One that ends while we wait: the run goes on.
    run = tool_run::run(
        "/bin/sh",
        {"-c", "(sleep 1; rm net/testnet/network1.bsy) & \"$0\" run --net 0; wait", VXNET_BINARY},
        {.cwd = root, .set_env = {"LC_ALL=C.UTF-8"}, .unset_env = {"WWIV_DIR"}});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out,
              "TestNet: NETWORK1 .0\nstarted\nTestNet: NETWORK1 ended with exit status 0\n");

    // A day old, WWIV takes it for stale and so does the run.
    tool_run::write_text(busy, "");
    // 25 hours is just over a day. The file is written first and its time set back afterwards, as
    // writing would make it new again. An empty standard error shows that there was no waiting at
    // all.
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(25);
    fs::last_write_time(busy, old);
    run = vxnet(root, {"run", "--net", "0"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err, "");
}

// ---------------------------------------------------------------------------
// The command line

TEST(VxnetCommandLine, HelpOnEveryCommandVersionAndUsageErrors) {
    // The folder is empty and no BBS. Help, version and all the errors of this test must therefore
    // come without a main directory being read, and nothing may be created in it.
    fixture::TempDir dir;
    for (const char* command : {"", "networks", "email", "ssm", "post", "subscribe", "unsubscribe",
                                "subs", "dump", "queue", "run"}) {
        std::vector<std::string> args;
        // The empty name stands for the general help, called without a command. It leaves out the
        // argument as well as the blank in the expected usage line.
        if (*command != '\0')
            args.push_back(command);
        args.push_back("--help");
        const RunResult run = vxnet(dir.path(), args);
        EXPECT_EQ(run.exit_code, 0) << command;
        const std::string usage = std::string("Usage: vxnet") + (*command ? " " : "") + command;
        EXPECT_NE(run.out.find(usage), std::string::npos) << command << "\n" << run.out;
        EXPECT_NE(run.out.find("Exit status:"), std::string::npos) << command;
        EXPECT_EQ(run.err, "") << command;
    }
    // One version for the three programs, as vortelix shows it.
    RunResult run = vxnet(dir.path(), {"--version"});
    EXPECT_EQ(run.exit_code, 0);
    // The version's sharp s is printed in UTF-8, matching the locale of the run. In a packet the
    // same letter is the single byte 0xE1, as the test of echo posts expects.
    EXPECT_EQ(run.out, "vxnet 0.92\u00DF3 (May 26 1994)\n");
    const RunResult vortelix = tool_run::run(VORTELIX_BINARY, {"--version"});
    EXPECT_EQ(vortelix.out, "vortelix 0.92\u00DF3 (May 26 1994)\n");
    const RunResult vxcfg = tool_run::run(VXCFG_BINARY, {"--version"});
    EXPECT_EQ(vxcfg.out, "vxcfg 0.92\u00DF3 (May 26 1994), VORTX.CFG format 1\n");

    run = vxnet(dir.path(), {"frobnicate"});
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.err, "vxnet: unknown command frobnicate (vxnet --help lists the commands)\n");
    run = vxnet(dir.path(), {"--bbsdir", dir.path(), "frob\x1b]2;owned\x07"});
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.err,
              "vxnet: unknown command frob^[]2;owned^G (vxnet --help lists the commands)\n");

    // Lines that lack something or have too much: no command, no addressee, no text for an SSM, an
    // option without its value, a post without title or sub, an unknown option. All end with 2,
    // the hint about --help and nothing on standard output. The last one also checks that an
    // option is echoed with its control characters made visible.
    const std::vector<std::vector<std::string>> wrong = {
        {},
        {"ssm", "hi"},
        {"ssm", "--to", "1@5"},
        {"email", "--to"},
        {"post", "--sub", "TESTSUB"},
        {"post", "--title", "T"},
        {"networks", "--bogus"},
        {"dump"},
        {"networks", "--bogus\x1b]2;owned\x07"},
    };
    for (const std::vector<std::string>& args : wrong) {
        run = vxnet(dir.path(), args);
        // The first entry has no arguments, so the label must not read args[0] unconditionally.
        const std::string what = args.empty() ? "(nothing)" : args[0];
        EXPECT_EQ(run.exit_code, 2) << what;
        EXPECT_EQ(run.err.rfind("vxnet: ", 0), 0u) << what << ": " << run.err;
        EXPECT_NE(run.err.find("(vxnet --help tells more)\n"), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find_first_of("\x1b\x07"), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "") << what;
        EXPECT_TRUE(fixture::list_directory(dir.path()).empty()) << what;
    }
    // A subtype or host that cannot be one is told before any tree is looked
    // for; a post's --sub may be an FTN area's tag, which only the network tells.
    const std::vector<std::pair<std::vector<std::string>, std::string>> values = {
        {{"post", "--sub", "TEST SUB", "--title", "T"},
         "vxnet: --sub TEST SUB: neither a subtype (1 to 7 letters and digits) nor an FTN area's "
         "tag (1 to 40 characters, no blank, / or \\)\n"},
        {{"subscribe", "--sub", "TEST_SUB"},
         "vxnet: --sub TEST_SUB: not a subtype, 1 to 7 letters and digits\n"},
        {{"unsubscribe", "--sub", "TESTSUB", "--host", "0"},
         "vxnet: --host 0: not a node number from 1 to 65535\n"},
        {{"post", "--sub", "TESTSUB", "--host", "x", "--title", "T"},
         "vxnet: --host x: not a node number from 1 to 65535\n"},
    };
    for (const auto& [args, err] : values) {
        run = vxnet(dir.path(), args);
        EXPECT_EQ(run.exit_code, 2);
        EXPECT_EQ(run.err, err);
        EXPECT_TRUE(fixture::list_directory(dir.path()).empty());
    }
}

}  // namespace
