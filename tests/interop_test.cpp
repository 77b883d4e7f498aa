// The interop suite: WWIV 5's own programs judge what Vortelix writes and
// reads. Each test sends through vortelix (in a real terminal) or vxnet into
// a copy of the kit's BBS tree, runs WWIV's network1 and network2 there, and
// looks at what WWIV made of it with WWIV's own tools; and vxnet reads back
// every file WWIV writes as wwivutil does.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

#include "support/interop_common.h"
#include "support/tty_harness.h"
#include "support/wwiv_kit.h"
#include "wwiv/packets/message.h"
#include "wwiv/packets/packet.h"

namespace {

namespace fs = std::filesystem;
using interop::kNet;
using interop::main_menu_with;
using interop::net_file;
using interop::vxnet;
using tool_run::RunResult;
using tty::Screen;
using tty::Session;
using wwiv_kit::DumpedPacket;
using wwiv_kit::Tree;

// The kit's tree: network 0 testnet, this node @1, folder testnet/; its
// node list knows @1, @2, @3 and @5, with links 1-2, 1-3 and 2-5.
constexpr const char* kSysopLine = "The New Sysop #1 @1";  // config.json's sysopname

constexpr const char* kBody = "First line of the body.\nSecond line.\n";
// As WWIV gets it: every line ends in CR LF, as the sender and date lines do.
constexpr const char* kStoredBody = "First line of the body.\r\nSecond line.\r\n";

std::string with_cr_lf(const std::string& text) {
    return std::regex_replace(text, std::regex("\n"), "\r\n");
}

// vxnet dump --json of one file: its one element.
nlohmann::json dumped(const Tree& tree, const std::string& relative) {
    const RunResult run = vxnet(tree, {"dump", "--json", relative});
    EXPECT_EQ(run.exit_code, 0) << relative << ": " << run.err;
    const nlohmann::json files = nlohmann::json::parse(run.out);
    return files.size() == 1 ? files[0] : nlohmann::json::object();
}

// Every packet file our programs wrote is one WWIV's reader takes whole.
void expect_wwiv_takes_our_files(const Tree& tree) {
    for (const std::string& name : tree.traffic(kNet)) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(name.starts_with("P-0-")) << "not a file of ours";
        const RunResult peer = tree.peerdump(net_file(name));
        EXPECT_EQ(peer.exit_code, 0) << peer.out << peer.err;
    }
}

// A DOS-era tree made from the kit's same values: CONFIG.DAT (the 5660 bytes
// an old WWIV writes, of the kit's config.dat) and data/NETWORKS.DAT in
// capitals, and no JSON.
void make_dos_era(const Tree& tree) {
    const std::string config = tree.read("config.dat");
    const std::string networks = tree.read("data/networks.dat");
    for (const char* file :
         {"config.json", "config.dat", "data/networks.json", "data/networks.dat"})
        fs::remove(tree.path(file));
    tree.write("CONFIG.DAT", config.substr(0, 5660));
    tree.write("data/NETWORKS.DAT", networks);
}

// WWIV 5 on Linux opens config.dat and data/networks.dat only as it spells
// them ("Unable to load config.json or config.dat" otherwise): after our
// programs have read the DOS-era tree, WWIV gets the same bytes under its names.
void give_wwiv_its_names(const Tree& tree) {
    fs::copy_file(tree.path("CONFIG.DAT"), tree.path("config.dat"));
    fs::copy_file(tree.path("data/NETWORKS.DAT"), tree.path("data/networks.dat"));
}

// How a test's tree is laid out and where network1 and network2 are found.
struct Setting {
    const char* what;
    bool dos_era;
    bool programs_here;  // copies in the main directory, else the kit's bin/ on PATH
};
const Setting kSettings[] = {
    {"the kit's tree, WWIV's programs on PATH", false, false},
    {"the kit's tree, WWIV's programs in the main directory", false, true},
    {"a DOS-era tree, WWIV's programs in the main directory", true, true},
    {"a DOS-era tree, WWIV's programs on PATH", true, false},
};

// The environment for the program that starts network1 and network2.
std::vector<std::string> prepare(const Tree& tree, const Setting& setting) {
    if (setting.dos_era)
        make_dos_era(tree);
    if (setting.programs_here) {
        tree.copy_network_programs_here();
        return {};
    }
    return {tree.path_to_kit()};
}

// The e-mail to user 1 of this node, as network2 stores it: the title, the
// sender and date lines, the routing line network1 put in, and the body.
void expect_delivered_email(const Tree& tree, const std::string& title,
                            const std::string& body = kStoredBody) {
    const std::vector<wwiv_kit::Email> mail = tree.mailbox();
    ASSERT_EQ(mail.size(), 1u);
    EXPECT_EQ(mail[0].title, title);
    EXPECT_TRUE(mail[0].to.starts_with("#1 ")) << mail[0].to;
    EXPECT_TRUE(mail[0].from.starts_with("#1 ")) << mail[0].from;
    const std::regex stored(std::string(kSysopLine) +
                            "\r\n[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9]{2} [0-9:]{8} [0-9]{4}\r\n"
                            "\x04"
                            "0R [^\r\n]*\r\n" +
                            body + "\x1a?");
    EXPECT_TRUE(std::regex_match(mail[0].text, stored)) << ::testing::PrintToString(mail[0].text);
}

void expect_delivered_ssm(const Tree& tree, const std::string& text) {
    const std::vector<wwiv_kit::Ssm> ssms = tree.ssms();
    ASSERT_EQ(ssms.size(), 1u);
    EXPECT_EQ(ssms[0].to_user, 1u);
    EXPECT_EQ(ssms[0].text, text);
}

class InteropVxnet : public wwiv_kit::KitTest {};

// ---------------------------------------------------------------------------
// vxnet email and ssm, then vxnet run, on the kit's tree and on a DOS-era one.

TEST_F(InteropVxnet, EmailsAndSsmsOfOneFileEachAreDeliveredOrRoutedByWwiv) {
    for (const Setting& setting : kSettings) {
        SCOPED_TRACE(setting.what);
        Tree tree(kit());
        const std::vector<std::string> env = prepare(tree, setting);
        tree.write("mail.txt", kBody);

        // Several addressees, one file each: this node, @5 (through @2), @3.
        RunResult run = vxnet(tree, {"email", "--to", "1@1", "--to", "1@5", "--to", "1@3",
                                     "--title", "Interop mail", "--file", "mail.txt"});
        ASSERT_EQ(run.exit_code, 0) << run.err;
        run = vxnet(tree, {"ssm", "--to", "1@1", "--to", "1@2", "Interop SSM"});
        ASSERT_EQ(run.exit_code, 0) << run.err;
        EXPECT_EQ(tree.traffic(kNet), (std::vector<std::string>{"P-0-0.NET", "P-0-1.NET"}));
        expect_wwiv_takes_our_files(tree);

        if (setting.dos_era)
            give_wwiv_its_names(tree);
        run = vxnet(tree, {"run"}, env);
        EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
        EXPECT_NE(run.out.find("testnet: network1 .0\n"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("testnet: network2 .0\n"), std::string::npos) << run.out;

        // This node's mail is delivered; nothing is lost to dead.net.
        expect_delivered_email(tree, "Interop mail");
        expect_delivered_ssm(tree, "Interop SSM");
        ASSERT_EQ(tree.traffic(kNet), (std::vector<std::string>{"s2.net", "s3.net"}));
        // The rest waits for the next hop: @5 and @2 through @2, @3 direct.
        const std::vector<DumpedPacket> via2 = tree.net_dump(net_file("s2.net"));
        ASSERT_EQ(via2.size(), 2u);
        EXPECT_EQ(via2[0].to_node, 5u);
        EXPECT_EQ(via2[0].type_name, "main_type_email");
        EXPECT_EQ(via2[1].to_node, 2u);
        EXPECT_EQ(via2[1].type_name, "main_type_ssm");
        EXPECT_EQ(via2[1].text, "Interop SSM");
        const std::vector<DumpedPacket> to3 = tree.net_dump(net_file("s3.net"));
        ASSERT_EQ(to3.size(), 1u);
        EXPECT_EQ(to3[0].to_node, 3u);
        EXPECT_EQ(to3[0].to_user, 1u);
    }
}

// The text cut to fit a packet is as much as WWIV takes: network2 stores all of it.
TEST_F(InteropVxnet, AnEmailCutToThePacketLimitIsStoredWhole) {
    Tree tree(kit());
    std::string text;
    for (int i = 0; text.size() < 45000; ++i)
        text += "Line " + std::to_string(i) + " of a text longer than a packet holds.\n";
    tree.write("long.txt", text);
    const RunResult run =
        vxnet(tree, {"email", "--to", "1@1", "--title", "Long", "--file", "long.txt"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(run.err.find("(32760 bytes at most)"), std::string::npos) << run.err;
    const nlohmann::json sent = dumped(tree, net_file("P-0-0.NET"));
    EXPECT_EQ(sent["packets"][0]["header"]["length"], 32760);
    const std::string kept = sent["packets"][0]["text"];
    ASSERT_EQ(with_cr_lf(text).substr(0, kept.size()), kept);
    expect_wwiv_takes_our_files(tree);

    tree.network1(0);
    tree.network2(0);
    EXPECT_TRUE(tree.traffic(kNet).empty());
    const std::vector<wwiv_kit::Email> mail = tree.mailbox();
    ASSERT_EQ(mail.size(), 1u);
    std::string stored = mail[0].text;
    if (stored.ends_with('\x1a'))
        stored.pop_back();
    ASSERT_TRUE(stored.ends_with("\r\n" + kept)) << stored.substr(stored.size() - 200);
}

// Text from a UTF-8 file, title and SSM is WWIV's code page 437 where WWIV
// stores it: é is 0x82, ü 0x81; a character code page 437 lacks is '?'.
TEST_F(InteropVxnet, Utf8TextArrivesInCodePage437) {
    Tree tree(kit());
    tree.write("mail.txt", "Caf\xC3\xA9 for 5 \xE2\x82\xAC\n");
    RunResult run = vxnet(
        tree, {"email", "--to", "1@1", "--title", "R\xC3\xA9sum\xC3\xA9", "--file", "mail.txt"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err, "vxnet: warning: 1 character that code page 437 lacks became ?\n");
    run = vxnet(tree, {"ssm", "--to", "1@1",
                       "Gr\xC3\xBC\xC3\x9F"
                       "e"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    expect_wwiv_takes_our_files(tree);

    tree.network1(0);
    tree.network2(0);
    const std::vector<wwiv_kit::Email> mail = tree.mailbox();
    ASSERT_EQ(mail.size(), 1u);
    EXPECT_EQ(mail[0].title, "R\x82sum\x82");
    EXPECT_TRUE(mail[0].text.find("\r\nCaf\x82 for 5 ?\r\n") != std::string::npos)
        << ::testing::PrintToString(mail[0].text);
    expect_delivered_ssm(tree,
                         "Gr\x81\xE1"
                         "e");
}

// ---------------------------------------------------------------------------
// Through another node: what network1 writes, read as wwivutil reads it.

TEST_F(InteropVxnet, AnEmailForANodeBehindAnotherGoesToItsHopWithARoutingLineVxnetShows) {
    Tree tree(kit());
    tree.write("mail.txt", kBody);
    RunResult run =
        vxnet(tree, {"email", "--to", "1@5", "--title", "Via two", "--file", "mail.txt"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    expect_wwiv_takes_our_files(tree);
    const nlohmann::json sent = dumped(tree, net_file("P-0-0.NET"));

    run = tree.network1(0);
    ASSERT_EQ(tree.traffic(kNet), std::vector<std::string>{"s2.net"}) << run.out << run.err;
    const nlohmann::json routed = dumped(tree, net_file("s2.net"));
    EXPECT_EQ(routed["whole"], true);
    EXPECT_TRUE(wwiv_kit::same_packets(routed, tree.net_dump(net_file("s2.net"))));

    // network1 put its routing line in front of our body and kept the rest.
    ASSERT_EQ(routed["packets"].size(), 1u);
    const nlohmann::json& ours = sent["packets"][0];
    const nlohmann::json& theirs = routed["packets"][0];
    const std::string body = theirs["text"];
    std::smatch routing;
    ASSERT_TRUE(std::regex_search(body, routing,
                                  std::regex("^\x04"
                                             "0R [^\r\n]* testnet ->1\r\n")))
        << ::testing::PrintToString(body);
    EXPECT_EQ(body.substr(routing.length()), ours["text"]);
    EXPECT_EQ(theirs["header"]["length"].get<std::size_t>(),
              ours["header"]["length"].get<std::size_t>() + routing.length());
    for (const char* field : {"to_node", "to_user", "from_node", "from_user", "main_type",
                              "minor_type", "list_length", "timestamp", "method"})
        EXPECT_EQ(theirs["header"][field], ours["header"][field]) << field;
    for (const char* field : {"title", "sender", "date"})
        EXPECT_EQ(theirs[field], ours[field]) << field;
    EXPECT_EQ(theirs["title"], "Via two");
    EXPECT_EQ(theirs["sender"], kSysopLine);
}

// ---------------------------------------------------------------------------
// A node the node list does not know.

TEST_F(InteropVxnet, ANodeOutsideTheNodeListOrWithoutARouteIsRefusedAndForcedEndsInDeadNet) {
    Tree tree(kit());
    tree.write("mail.txt", kBody);
    // @7 joins the node list with no link to it, compiled by WWIV's network3.
    tree.write(net_file("bbslist.net"),
               tree.read(net_file("bbslist.net")) +
                   "@7     *555-555-0007  #33600 [7]  \"Peer Test Node 7\"\r\n");
    const RunResult compiled = tree.run_kit("network3", {".0"});
    ASSERT_EQ(compiled.exit_code, 0) << compiled.out << compiled.err;
    const std::vector<std::string> before = tool_run::list_dir(tree.path(kNet));

    struct Case {
        std::string node;
        std::string refusal;
    };
    const Case cases[] = {
        {"4", "node @4 is not in testnet's node list"},
        {"7", "no route to @7 in testnet's node list"},
    };
    for (const Case& c : cases) {
        for (const std::vector<std::string>& send : std::vector<std::vector<std::string>>{
                 {"email", "--to", "1@" + c.node, "--title", "Nowhere", "--file", "mail.txt"},
                 {"ssm", "--to", "1@" + c.node, "Nowhere"},
             }) {
            SCOPED_TRACE(send[0] + " to @" + c.node);
            const RunResult run = vxnet(tree, send);
            EXPECT_EQ(run.exit_code, 1);
            EXPECT_EQ(run.err,
                      "vxnet: " + c.refusal + "; nothing was sent (--force sends anyway)\n");
            EXPECT_EQ(tool_run::list_dir(tree.path(kNet)), before);

            // WWIV agrees: forced, each is lost to dead.net.
            std::vector<std::string> forced = send;
            forced.insert(forced.begin() + 1, "--force");
            const RunResult sent = vxnet(tree, forced);
            ASSERT_EQ(sent.exit_code, 0) << sent.err;
            expect_wwiv_takes_our_files(tree);
            tree.network1(0);
            ASSERT_EQ(tree.traffic(kNet), std::vector<std::string>{"dead.net"});
            const std::vector<DumpedPacket> dead = tree.net_dump(net_file("dead.net"));
            ASSERT_FALSE(dead.empty());
            EXPECT_EQ(dead.back().to_node, std::stoul(c.node));
            EXPECT_EQ(dead.back().type_name,
                      send[0] == "ssm" ? "main_type_ssm" : "main_type_email");
            fs::remove(tree.path(net_file("dead.net")));
        }
    }
}

// A LOCAL.NET in capitals is network2's work as DOS-era network programs
// read it: vxnet starts network2 for it and lists it as waiting, and each of
// run, queue and networks says once that WWIV 5's network2 reads only
// local.net. WWIV agrees: its network2 leaves the file and delivers nothing,
// and delivers it spelled local.net.
TEST_F(InteropVxnet, LocalNetInAnyCaseIsNetwork2sWorkAndWwiv5sSpellingIsSaid) {
    Tree tree(kit());
    ASSERT_EQ(vxnet(tree, {"ssm", "--to", "1@1", "Spelt so"}).exit_code, 0);
    tree.network1(0);
    ASSERT_EQ(tree.traffic(kNet), std::vector<std::string>{"local.net"});
    fs::rename(tree.path(net_file("local.net")), tree.path(net_file("LOCAL.NET")));
    const std::string note =
        "vxnet: " + net_file("LOCAL.NET") + ": WWIV 5's network2 reads only local.net\n";

    RunResult run = vxnet(tree, {"run"}, {tree.path_to_kit()});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(run.out.find("testnet: network2 .0\n"), std::string::npos) << run.out;
    // Said before network2 starts, which writes its own lines after it.
    EXPECT_TRUE(run.err.starts_with(note)) << run.err;
    EXPECT_NE(run.err.find("No local.net exists"), std::string::npos) << run.err;
    EXPECT_TRUE(tree.exists(net_file("LOCAL.NET")));
    EXPECT_TRUE(tree.ssms().empty());
    run = vxnet(tree, {"queue", "--json"});
    std::vector<std::string> queued;
    for (const nlohmann::json& network : nlohmann::json::parse(run.out)) {
        for (const nlohmann::json& packet : network["packets"])
            queued.push_back(packet["file"]);
    }
    EXPECT_EQ(queued, std::vector<std::string>{net_file("LOCAL.NET")}) << run.out;
    EXPECT_EQ(run.err, note);
    run = vxnet(tree, {"networks"});
    EXPECT_NE(run.out.find("1 packet file, 1 packet"), std::string::npos) << run.out;
    EXPECT_EQ(run.err, note);

    fs::rename(tree.path(net_file("LOCAL.NET")), tree.path(net_file("local.net")));
    run = vxnet(tree, {"run"}, {tree.path_to_kit()});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(run.out.find("testnet: network2 .0\n"), std::string::npos) << run.out;
    EXPECT_EQ(run.err.find("reads only"), std::string::npos) << run.err;
    expect_delivered_ssm(tree, "Spelt so");
}

// A writer killed before its file had its name leaves a temporary file that
// WWIV's network1 (its p*.net, in any letter case) never takes up: the packet
// in it is not delivered, and the published one beside it is.
TEST_F(InteropVxnet, Network1LeavesAKilledWritersTemporaryFileAndRoutesThePublishedOne) {
    for (const wwiv::PublishStep step :
         {wwiv::PublishStep::created, wwiv::PublishStep::written, wwiv::PublishStep::flushed}) {
        SCOPED_TRACE(static_cast<int>(step));
        Tree tree(kit());
        ASSERT_EQ(vxnet(tree, {"ssm", "--to", "1@1", "Published"}).exit_code, 0);
        const wwiv::Ssm ssm = wwiv::compose_ssm({1, 1}, 1, "Left over", 786000000u);
        // One array: begin and end of two temporaries would span two objects.
        const auto pieces = ssm.pieces();
        const wwiv::OutgoingPacket packet{ssm.header, {pieces.begin(), pieces.end()}};
        const std::string first_choice = tree.path(net_file("P-0-1.NET"));
        std::fflush(nullptr);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            wwiv::append_packets(first_choice, std::span(&packet, 1), [&](wwiv::PublishStep at) {
                if (at == step)
                    ::raise(SIGKILL);
            });
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        std::vector<std::string> left;
        for (const fs::directory_entry& entry : fs::directory_iterator(tree.path(kNet))) {
            if (wwiv::is_temporary_packet_name(entry.path().filename().string()))
                left.push_back(entry.path().filename().string());
        }
        ASSERT_EQ(left.size(), 1u);
        EXPECT_EQ(tree.traffic(kNet), std::vector<std::string>{"P-0-0.NET"});

        const RunResult run = vxnet(tree, {"run"}, {tree.path_to_kit()});
        EXPECT_EQ(run.exit_code, 0) << run.err;
        expect_delivered_ssm(tree, "Published");
        EXPECT_TRUE(tree.traffic(kNet).empty());
        EXPECT_TRUE(tree.exists(net_file(left[0]))) << "network1 took the temporary file up";
    }
}

// ---------------------------------------------------------------------------
// Every file WWIV writes, read back whole.

// dump and queue --json show the file whole, with the packets wwivutil shows.
void expect_read_whole(const Tree& tree, const std::string& name, bool waiting) {
    SCOPED_TRACE(name);
    const std::vector<DumpedPacket> wwiv = tree.net_dump(net_file(name));
    ASSERT_FALSE(wwiv.empty());
    const nlohmann::json file = dumped(tree, net_file(name));
    EXPECT_EQ(file["whole"], true);
    EXPECT_EQ(file["size"].get<std::size_t>(), tree.read(net_file(name)).size());
    EXPECT_TRUE(wwiv_kit::same_packets(file, wwiv));

    // queue lists what waits for network1 (p*.net) and network2 (local.net),
    // a line a packet, under its network.
    const RunResult queue = vxnet(tree, {"queue", "--json"});
    EXPECT_EQ(queue.exit_code, 0) << queue.err;
    std::vector<nlohmann::json> rows;
    for (const nlohmann::json& network : nlohmann::json::parse(queue.out)) {
        for (const nlohmann::json& row : network["packets"]) {
            if (row["file"] != net_file(name))
                continue;
            EXPECT_EQ(network["name"], kNet);
            EXPECT_FALSE(row.contains("damage"));
            rows.push_back(row);
        }
    }
    ASSERT_EQ(!rows.empty(), waiting) << queue.out;
    if (waiting) {
        EXPECT_TRUE(wwiv_kit::same_queue_rows(rows, wwiv));
    }
}

TEST_F(InteropVxnet, EveryFileNetwork1AndNetwork2WriteIsReadWholeAsWwivutilReadsIt) {
    Tree tree(kit());
    tree.write("mail.txt", kBody);
    for (const std::vector<std::string>& send : std::vector<std::vector<std::string>>{
             {"email", "--to", "1@1", "--to", "1@5", "--to", "1@3", "--title", "Everywhere",
              "--file", "mail.txt"},
             {"ssm", "--to", "1@1", "--to", "1@2", "--to", "9@1", "Short one"},
             {"email", "--force", "--to", "1@4", "--title", "Lost", "--file", "mail.txt"},
         }) {
        const RunResult run = vxnet(tree, send);
        ASSERT_EQ(run.exit_code, 0) << run.err;
    }
    tree.network1(0);
    ASSERT_EQ(tree.traffic(kNet),
              (std::vector<std::string>{"dead.net", "local.net", "s2.net", "s3.net"}));
    expect_read_whole(tree, "local.net", true);
    expect_read_whole(tree, "s2.net", false);
    expect_read_whole(tree, "s3.net", false);
    expect_read_whole(tree, "dead.net", false);

    // network2 adds the SSM for a user this node does not have to dead.net.
    tree.network2(0);
    ASSERT_EQ(tree.traffic(kNet), (std::vector<std::string>{"dead.net", "s2.net", "s3.net"}));
    const std::vector<DumpedPacket> dead = tree.net_dump(net_file("dead.net"));
    ASSERT_EQ(dead.size(), 2u);
    EXPECT_EQ(dead[1].to_user, 9u);
    EXPECT_EQ(dead[1].text, "Short one");
    expect_read_whole(tree, "dead.net", false);
}

TEST_F(InteropVxnet, ThePacketFilesWwivutilWritesAreReadWholeAsItReadsThem) {
    Tree tree(kit());
    // A sub carried on testnet, hosted by @2.
    nlohmann::json subs = nlohmann::json::parse(tree.read("data/subs.json"));
    nlohmann::json sub = subs["subs"][0];
    sub["name"] = "Test Sub";
    sub["filename"] = "TESTSUB";
    sub["nets"] = {
        {{"stype", "TESTSUB"}, {"flags", 0}, {"net_num", 0}, {"host", 2}, {"category", 0}}};
    subs["subs"].push_back(sub);
    tree.write("data/subs.json", subs.dump(4));
    tree.write("post.txt", "A post body\nline 2\n");

    // A post (its lines get CR LF), which goes to the host; a subscription request; the sub's posts
    // sent on.
    RunResult run = tree.wwivutil(
        {"messages", "post", "--title=A posted title", "--from_usernum=1", "TESTSUB", "post.txt"});
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    run = tree.wwivutil({"net", "req", "--net=0", "A", "TESTSUB", "2"});
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    run = tree.wwivutil({"net", "send", "--net=0", "TESTSUB", "2"});
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;

    const std::vector<std::string> written = tree.traffic(kNet);
    ASSERT_EQ(written.size(), 3u) << ::testing::PrintToString(written);
    for (const std::string& name : written) {
        ASSERT_TRUE(name.starts_with("p")) << name;
        expect_read_whole(tree, name, true);
    }
    // The post as WWIV wrote it: subtype, title, sender and date lines read apart.
    const nlohmann::json posts = dumped(tree, net_file(written[0]));
    const nlohmann::json& post = posts["packets"][0];
    EXPECT_EQ(post["main_type_name"], "new_post");
    EXPECT_EQ(post["subtype"], "TESTSUB");
    EXPECT_EQ(post["title"], "A posted title");
    EXPECT_EQ(post["text"], "A post body\r\nline 2\r\n");
}

// ---------------------------------------------------------------------------
// The full-screen program's forms and "Run network files".

class InteropScreen : public wwiv_kit::KitTest {};

// Main menu item ("1" e-mail, "2" SSM), the picker's first network, the form.
::testing::AssertionResult open_form(Session& s, const std::string& item) {
    s.keys({item, "Enter"});
    if (!s.wait_for([](const Screen& screen) { return screen.at(4, 36).glyph == "┌"; }))
        return ::testing::AssertionFailure() << "no picker";
    s.keys({"Enter"});
    const int save_row = item == "1" ? 15 : 14;
    const Session::Wait form = s.wait_for([&](const Screen& screen) {
        return screen.text(save_row, 33, 14) == "[ F1 to Save ]" && screen.cursor_visible;
    });
    return form ? ::testing::AssertionSuccess()
                : ::testing::AssertionFailure() << "no form\n"
                                                << form.screen.dump();
}

::testing::AssertionResult sent(Session& s, const std::string& file) {
    const std::string report = "Sent to #1 @1 on testnet: " + file;
    const Session::Wait wait = s.wait_for([&](const Screen& screen) {
        return screen.row_text(24).find(report) != std::string::npos;
    });
    return wait ? ::testing::AssertionSuccess()
                : ::testing::AssertionFailure() << "no \"" << report << "\"\n"
                                                << wait.screen.dump();
}

TEST_F(InteropScreen, TheFormsMailAndSsmToTheOwnNodeAreDeliveredByRunNetworkFiles) {
    const Setting settings[] = {kSettings[0], kSettings[2]};
    for (const Setting& setting : settings) {
        SCOPED_TRACE(setting.what);
        Tree tree(kit());
        std::vector<std::string> env = prepare(tree, setting);
        const RunResult vxcfg = tree.run_program(VXCFG_BINARY, {});
        ASSERT_EQ(vxcfg.exit_code, 0) << vxcfg.out << vxcfg.err;
        EXPECT_EQ(vxcfg.err, "");  // no warning of where vortelix would stop
        // Written in UTF-8, stored in code page 437: é is 0x82.
        tree.write("note.txt", "Caf\xC3\xA9 on the screen\n");
        env.push_back("TZ=UTC");
        Session s(tty::SessionOptions{.program = VORTELIX_BINARY,
                                      .cwd = tree.root(),
                                      .env = env,
                                      .unset = {"EDITOR", "VISUAL", "WWIV_DIR"}});
        ASSERT_TRUE(main_menu_with(s, "Current Network Status Is @1 on testnet"));
        const Session::Wait main = s.wait_until_still();
        ASSERT_TRUE(main);

        // To user 1 of this node, as a form opened first has it; the text from a file.
        ASSERT_TRUE(open_form(s, "1"));
        s.keys({"Tab", "Tab"});
        s.type("From the screen");
        s.keys({"Tab"});
        s.type("note.txt");
        ASSERT_TRUE(s.wait_for_text(13, 12, "note.txt"));
        s.keys({"F1"});
        ASSERT_TRUE(sent(s, "P-0-0.NET"));
        s.keys({"x"});  // a key of its own takes the notice away

        ASSERT_TRUE(open_form(s, "2"));
        s.keys({"Tab", "Tab"});
        s.type("An SSM from the screen");
        ASSERT_TRUE(s.wait_for_text(12, 8, "An SSM from the screen"));
        s.keys({"F1"});
        ASSERT_TRUE(sent(s, "P-0-1.NET"));
        s.keys({"x"});
        expect_wwiv_takes_our_files(tree);

        // vortelix has read its tree; WWIV reads its own names.
        if (setting.dos_era)
            give_wwiv_its_names(tree);
        s.keys({"5", "Enter"});
        // Done when network2 has delivered and the main screen is back as it was.
        const Session::Wait done = s.wait_for([&](const Screen& screen) {
            return tree.exists("data/smw.dat") && tree.traffic(kNet).empty() &&
                   tty::same_cells(screen, main.screen);
        });
        ASSERT_TRUE(done) << ::testing::PrintToString(tree.traffic(kNet)) << "\n"
                          << done.screen.dump();
        s.keys({"Escape"});
        ASSERT_EQ(s.wait_for_exit(), 0);

        expect_delivered_email(tree, "From the screen", "Caf\x82 on the screen\r\n");
        expect_delivered_ssm(tree, "An SSM from the screen");
        EXPECT_EQ(tree.traffic(kNet), std::vector<std::string>{});  // no dead.net
    }
}

}  // namespace
