// The interop suite for mail to many and to FidoNet: mail to every user of
// the BBS, to every node's sysop, by name, and netmail on an FTN network,
// each judged by what WWIV 5's own programs make of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "support/interop_common.h"
#include "support/tty_harness.h"
#include "support/wwiv_kit.h"
#include "wwiv/packets/packet.h"
#include "wwiv/packets/packet_kind.h"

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

constexpr const char* kBody = "To many at once.\n";
// Length of one user.lst record. Records stand in order of user number after record 0, so user 2
// begins at byte 2048.
constexpr std::size_t kRecord = 1024;
// Counted from the start of a record, not of the file: for user 2 it is byte 2048 + 576 = 2624.
constexpr std::size_t kInactAt = 576;

// Users added to the kit's user.lst, each the sysop's record under another
// name with the inact byte given (0x01 deleted, 0x02 inactive).
struct NewUser {
    const char* name;
    // 0 leaves the user active.
    char inact;
};
// Appends the users in the order given, so they are numbered from 2 up, and the tests rely on
// those numbers. Call it once per tree: it expects the list to hold just record 0 and the sysop.
void add_users(const Tree& tree, const std::vector<NewUser>& users) {
    std::string list = tree.read("data/user.lst");
    ASSERT_EQ(list.size(), 2 * kRecord) << "the kit's user.lst: record 0 and the sysop";
    // Skips record 0; the sysop is user 1.
    const std::string sysop = list.substr(kRecord, kRecord);
    for (const NewUser& user : users) {
        std::string record = sysop;
        // The name is the first 31 bytes of the record. They are cleared first, or the end of the
        // sysop's name would remain behind a shorter one.
        std::fill(record.begin(), record.begin() + 31, '\0');
        // Copies the name without a terminator; the zeros just written end it. A name may
        // therefore have at most 30 characters.
        std::copy_n(user.name, std::char_traits<char>::length(user.name), record.begin());
        record[kInactAt] = user.inact;
        list += record;
    }
    tree.write("data/user.lst", list);
}

// "#3 (ANNE)" is user 3.
int user_number(const std::string& to) {
    // std::stoi stops at the space after the number. Text without the "#" gives -1, which matches
    // no user number and so shows up in the comparisons.
    return to.starts_with("#") ? std::stoi(to.substr(1)) : -1;
}

// Adds nothing to the kit's fixture. Each test makes its own Tree, so packets and mailboxes do not
// carry over between tests.
class InteropMail : public wwiv_kit::KitTest {};

// Follows one mailing from dry run to packet file to mailboxes. Of users 1 to 6, number 3 is
// deleted and 5 is inactive, so four are left: 1, 2, 4 and 6.
TEST_F(InteropMail, MailToEveryUserReachesEachActiveMailboxOnce) {
    Tree tree(kit());
    // Users 2 to 6: 3 deleted, 5 inactive.
    add_users(tree, {{"ANNE", 0}, {"BERT", 0x01}, {"CARL", 0}, {"DORA", 0x02}, {"EMIL", 0}});
    tree.write("mail.txt", kBody);
    RunResult run = vxnet(
        tree, {"email", "--all-users", "--title", "Everyone", "--file", "mail.txt", "--dry-run"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    // One packet for each active user, though the real run below puts the four in a single file.
    EXPECT_NE(run.out.find("would write 4 packets"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("e-mail to 4 users of testnet"), std::string::npos) << run.out;
    // A dry run must leave the network's folder as it was; the real run can then use the first
    // packet name, P-0-0.NET.
    EXPECT_TRUE(tree.traffic(kNet).empty());

    run = vxnet(tree, {"email", "--all-users", "--title", "Everyone", "--file", "mail.txt"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    // Position 0 means that the output begins with this line. The text stops at the bracket so
    // that the test does not depend on what is reported after it.
    EXPECT_EQ(run.out.find("testnet/P-0-0.NET: e-mail to 4 users of testnet ("), 0u) << run.out;
    ASSERT_EQ(tree.traffic(kNet), std::vector<std::string>{"P-0-0.NET"});
    EXPECT_EQ(tree.peerdump(net_file("P-0-0.NET")).exit_code, 0);

    // The order matters: network1 sorts the packet file by destination, and network2 then delivers
    // what was meant for this node.
    tree.network1(0);
    tree.network2(0);
    EXPECT_TRUE(tree.traffic(kNet).empty());  // nothing in dead.net
    // Keeps each delivery, so a user mailed twice would appear twice and fail the comparison
    // below.
    std::vector<int> reached;
    for (const wwiv_kit::Email& mail : tree.mailbox()) {
        EXPECT_EQ(mail.title, "Everyone");
        EXPECT_NE(mail.text.find("To many at once."), std::string::npos);
        reached.push_back(user_number(mail.to));
    }
    // Sorted because the order in the mailbox is not part of what is tested.
    std::sort(reached.begin(), reached.end());
    EXPECT_EQ(reached, (std::vector<int>{1, 2, 4, 6}));
}

// One packet with a list of nodes leaves vxnet, and network1 divides that list by the link each
// node is reached through.
TEST_F(InteropMail, MailToEveryNodesSysopIsSplitByNetwork1PerRoute) {
    Tree tree(kit());
    tree.write("mail.txt", kBody);
    RunResult run = vxnet(
        tree, {"email", "--all-sysops", "--title", "Sysops", "--file", "mail.txt", "--dry-run"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    // This node, @1, is not on the list; its own sysop gets no copy.
    EXPECT_NE(run.out.find("list         @2, @3, @5"), std::string::npos) << run.out;

    run = vxnet(tree, {"email", "--all-sysops", "--title", "Sysops", "--file", "mail.txt"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out.find("testnet/P-0-0.NET: e-mail to the sysops of 3 nodes on testnet ("), 0u)
        << run.out;
    const std::vector<DumpedPacket> ours = tree.net_dump(net_file("P-0-0.NET"));
    ASSERT_EQ(ours.size(), 1u);
    // With a list of nodes the packet has 0 as its destination node, and the list says where it
    // goes. User 1 is the sysop on each of them.
    EXPECT_EQ(ours[0].to_node, 0u);
    EXPECT_EQ(ours[0].to_user, 1u);
    EXPECT_EQ(ours[0].list, (std::vector<std::uint16_t>{2, 3, 5}));
    EXPECT_EQ(tree.peerdump(net_file("P-0-0.NET")).exit_code, 0);

    tree.network1(0);
    // Once per link: @2 and @5 through @2, @3 on its own; none dead.
    ASSERT_EQ(tree.traffic(kNet), (std::vector<std::string>{"s2.net", "s3.net"}));
    // Two nodes share the link to @2, so this copy still carries a list, now shortened to those
    // two.
    const std::vector<DumpedPacket> via2 = tree.net_dump(net_file("s2.net"));
    ASSERT_EQ(via2.size(), 1u);
    EXPECT_EQ(via2[0].to_node, 0u);
    EXPECT_EQ(via2[0].to_user, 1u);
    EXPECT_EQ(via2[0].list, (std::vector<std::uint16_t>{2, 5}));
    const std::vector<DumpedPacket> to3 = tree.net_dump(net_file("s3.net"));
    ASSERT_EQ(to3.size(), 1u);
    // For a single node network1 puts the node in the header and drops the list.
    EXPECT_EQ(to3[0].to_node, 3u);
    EXPECT_EQ(to3[0].to_user, 1u);
    EXPECT_TRUE(to3[0].list.empty());
    EXPECT_NE(to3[0].text.find("To many at once."), std::string::npos);
}

// The name travels in the packet and is looked up on delivery. A known name ends in that user's
// mailbox, an unknown one in dead.net.
TEST_F(InteropMail, MailByNameIsDeliveredAndAnUnknownNameIsWhatWwivPutsInDeadNet) {
    Tree tree(kit());
    tree.write("mail.txt", kBody);
    RunResult run =
        vxnet(tree, {"email", "--to", "SYSOP@1", "--title", "By name", "--file", "mail.txt"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out.find("testnet/P-0-0.NET: e-mail to SYSOP @1 on testnet ("), 0u) << run.out;
    EXPECT_EQ(tree.peerdump(net_file("P-0-0.NET")).exit_code, 0);
    tree.network1(0);
    tree.network2(0);
    const std::vector<wwiv_kit::Email> mail = tree.mailbox();
    ASSERT_EQ(mail.size(), 1u);
    // The name SYSOP was resolved to user 1 by network2.
    EXPECT_EQ(user_number(mail[0].to), 1);
    EXPECT_EQ(mail[0].title, "By name");
    EXPECT_TRUE(tree.traffic(kNet).empty());

    // vxnet accepts a name that no user has and reports success. That differs from the name of a
    // deleted user, which the next test shows being refused.
    run = vxnet(tree, {"email", "--to", "NOBODY HERE@1", "--title", "Lost", "--file", "mail.txt"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    tree.network1(0);
    tree.network2(0);
    ASSERT_EQ(tree.traffic(kNet), std::vector<std::string>{"dead.net"});
    const std::vector<DumpedPacket> dead = tree.net_dump(net_file("dead.net"));
    ASSERT_EQ(dead.size(), 1u);
    EXPECT_EQ(dead[0].type_name, "main_type_email_name");
    // Mail by name has user 0 in its header; the addressee is at the start of the text.
    EXPECT_EQ(dead[0].to_user, 0u);
    // The length keeps the NULs in the comparison: 11 for the name, 1, 4 for the title, 1,
    // together 17. Without it the string would end after the name.
    EXPECT_TRUE(dead[0].text.starts_with(std::string("NOBODY HERE\0Lost\0", 17)))
        << ::testing::PrintToString(dead[0].text);
    // vxnet dump names the addressee of what WWIV left there.
    run = vxnet(tree, {"dump", net_file("dead.net")});
    EXPECT_NE(run.out.find("to           NOBODY HERE"), std::string::npos) << run.out;
    // Still the one message from the first half, so the lost one reached nobody.
    EXPECT_EQ(tree.mailbox().size(), 1u);
}

// E-mail to a user of this node that user.lst marks deleted or does not
// hold is refused, by name and by number alike; WWIV's network2 would
// discard it, as its log says when the same packets are written anyway.
TEST_F(InteropMail, EmailToADeletedOrMissingUserHereIsRefusedAndWwivWouldDiscardIt) {
    Tree tree(kit());
    add_users(tree, {{"ALICE", 0}, {"BOB", 0x02}, {"CAROL", 0x01}});
    tree.write("mail.txt", kBody);
    // Three addressees but two messages: CAROL and 4 are the same user, who is named once. One bad
    // addressee is enough to send nothing at all.
    RunResult run = vxnet(tree, {"email", "--to", "CAROL@1", "--to", "4@1", "--to", "99@1",
                                 "--title", "Lost", "--file", "mail.txt"});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err,
              "vxnet: user #4 of this BBS is deleted; WWIV would discard the mail; nothing was "
              "sent\n"
              "vxnet: no user #99 on this BBS; WWIV would discard the mail; nothing was sent\n");
    EXPECT_TRUE(tree.traffic(kNet).empty());

    // Written anyway, WWIV delivers nothing of them.
    const std::string text = "Lost";
    // Composed with the library directly, since vxnet would refuse to write them. Both are
    // addressed to this node by user number.
    std::vector<wwiv::ComposedPacket> composed;
    for (const std::uint16_t user : {4, 99})
        composed.push_back(wwiv::packet_kind(wwiv::Kind::email)
                               .compose({.to = {user, 1}, .own_node = 1, .text = text}));
    std::vector<wwiv::OutgoingPacket> packets;
    for (const wwiv::ComposedPacket& packet : composed) {
        const auto pieces = packet.pieces();
        packets.push_back({packet.header, {pieces.begin(), pieces.end()}});
    }
    // Uses the packet name vxnet itself would choose, so network1 picks the file up as it does any
    // other.
    ASSERT_TRUE(wwiv::append_packets(tree.path(net_file("P-0-0.NET")), packets));
    tree.network1(0);
    tree.network2(0);
    EXPECT_TRUE(tree.mailbox().empty());
    // The empty mailbox shows only that nothing arrived; the log tells the two reasons apart.
    const std::string log = tree.read("logs/network2.log");
    EXPECT_NE(log.find("User #4 is deleted. Discarding message."), std::string::npos) << log;
    EXPECT_NE(log.find("Unable to read user #99. Discarding message."), std::string::npos) << log;

    // An inactive user is mailed, as WWIV delivers it.
    run = vxnet(tree, {"email", "--to", "3@1", "--title", "Still here", "--file", "mail.txt"});
    // Naming an inactive user sends the mail, whereas --all-users leaves such users out.
    ASSERT_EQ(run.exit_code, 0) << run.err;
    tree.network1(0);
    tree.network2(0);
    const std::vector<wwiv_kit::Email> mail = tree.mailbox();
    // The mailbox was empty before, so the one message is this one.
    ASSERT_EQ(mail.size(), 1u);
    EXPECT_EQ(user_number(mail[0].to), 3);
}

// ---------------------------------------------------------------------------
// An FTN network, as WWIV 5 keeps one: network 2 "fidonet", this node 21:1/100.

constexpr int kFtnNet = 2;
// Has no slash at the end; the code below adds it where a path or the "dir" value needs one.
constexpr const char* kFtnDir = "fidonet";

// Adds the network, its folders and its node list, in that order: network3 has to find the network
// in networks.json before it can be run for it. Use it inside ASSERT_NO_FATAL_FAILURE, because a
// failed assertion here returns only from this function and the test would go on.
void add_ftn_network(const Tree& tree) {
    nlohmann::json networks = nlohmann::json::parse(tree.read("data/networks.json"));
    // Appended at the end, since a network's number is its position in this array counted from 0.
    // The kit's own networks come first, which makes this one number 2, as kFtnNet says.
    networks["networks"].push_back({
        {"type", "fido"},
        {"name", "fidonet"},
        {"dir", std::string(kFtnDir) + "/"},
        {"sysnum", 1},
        {"settings", {{"auto_add", false}, {"auto_add_ini", ""}}},
        {"fido",
         {{"fido_address", "21:1/100"},
          {"nodelist_base", ""},
          {"mailer_type", "flo"},
          {"transport", "directory"},
          {"inbound_dir", "in/"},
          {"temp_inbound_dir", "tin/"},
          {"temp_outbound_dir", "tout/"},
          {"outbound_dir", "out/"},
          {"netmail_dir", "netmail/"},
          {"bad_packets_dir", "bad/"},
          {"origin_line", "Interop origin"},
          {"packet_config", {{"packet_type", "type2+"}, {"compression_type", "ZIP"}}}}},
        {"uuid", "00000000-0000-0000-0000-000000000021"},
    });
    tree.write("data/networks.json", networks.dump(2));
    // These must match the folder names in the "fido" object above, which are taken below the
    // network's own folder.
    for (const char* folder : {"in", "tin", "tout", "out", "netmail", "bad"})
        fs::create_directories(tree.path(std::string(kFtnDir) + "/" + folder));
    // The argument is a dot and the network number, ".2".
    const RunResult made = tree.run_kit("network3", {"." + std::to_string(kFtnNet)});
    // Judged by the file it should have made; the program's output is added to the message if the
    // file is not there.
    ASSERT_TRUE(tree.exists(std::string(kFtnDir) + "/bbsdata.net")) << made.out << made.err;
}

// The FidoNet packets of the outbound's bundles, as unzip gives them.
std::string outbound_packets(const Tree& tree) {
    // Collects the contents of all bundles into one string, so a test can search for text without
    // knowing which bundle or packet holds it.
    std::string packets;
    const std::string out = tree.path(std::string(kFtnDir) + "/out");
    for (const std::string& name : tool_run::list_dir(out)) {
        // A .flo file lists what is to be sent and is not an archive, so unzip would fail on it.
        if (name.ends_with(".flo"))
            continue;
        // With -p the contents go to standard output with no file names between them, and nothing
        // is unpacked into the tree.
        const RunResult unzip = tool_run::run("/usr/bin/unzip", {"-p", out + "/" + name});
        EXPECT_EQ(unzip.exit_code, 0) << name << ": " << unzip.err;
        packets += unzip.out;
    }
    return packets;
}

// Sends one message from the command line and one from the screen, then has WWIV's programs bundle
// both. The FidoNet packets must hold the addressees, titles, addresses and body.
TEST_F(InteropMail, NetmailFromTheFormAndFromVxnetIsBundledByWwivsFtnSoftware) {
    Tree tree(kit());
    ASSERT_NO_FATAL_FAILURE(add_ftn_network(tree));
    tree.write("mail.txt", "Netmail body.\n");
    RunResult run = vxnet(tree, {"email", "--net", "fidonet", "--to", "John Doe@21:2/200",
                                 "--title", "From vxnet", "--file", "mail.txt"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out.find("fidonet/P-0-0.NET: netmail to John Doe (21:2/200) on fidonet ("), 0u)
        << run.out;
    const std::vector<DumpedPacket> ours = tree.net_dump("fidonet/P-0-0.NET");
    ASSERT_EQ(ours.size(), 1u);
    // 32765 is the gateway node: mail for the FTN network goes there whatever its FidoNet address
    // is, and the address itself stands in the text.
    EXPECT_EQ(ours[0].to_node, 32765u);
    EXPECT_EQ(ours[0].to_user, 0u);
    EXPECT_EQ(ours[0].from_node, 1u);
    EXPECT_EQ(ours[0].from_user, 1u);
    EXPECT_EQ(ours[0].type_name, "main_type_email_name");
    // The addressee field is 19 bytes and the title 10, each followed by a NUL, which makes the
    // 31.
    EXPECT_TRUE(ours[0].text.starts_with(std::string("John Doe (21:2/200)\0From vxnet\0", 31)));

    // The form: the e-mail item on the FTN network, the third in the picker.
    {
        const std::unique_ptr<Session> session = interop::vortelix_in(tree);
        ASSERT_TRUE(session);
        Session& s = *session;
        s.keys({"1", "Enter"});
        // Waits for the corner of the picker's frame. Keys sent before it is drawn could be taken
        // by the menu underneath.
        ASSERT_TRUE(s.wait_for([](const Screen& screen) { return screen.at(4, 36).glyph == "┌"; }));
        s.keys({"Down", "Down", "Enter"});
        ASSERT_TRUE(s.wait_for_text(10, 6, "To"));
        s.type("Jane Roe");
        s.keys({"Tab"});
        s.type("21:3/300");
        s.keys({"Tab"});
        s.type("From the form");
        s.keys({"Tab"});
        s.type("mail.txt");
        // The file name is the last thing typed, so once it is on the screen the form holds
        // everything and F1 can be pressed.
        ASSERT_TRUE(s.wait_for_text(13, 14, "mail.txt"));
        s.keys({"F1"});
        // The packet from vxnet is still waiting as P-0-0.NET, so the form must take the next
        // number and not write over it.
        const std::string report = "Sent to Jane Roe (21:3/300) on fidonet: P-0-1.NET";
        ASSERT_TRUE(s.wait_for([&](const Screen& screen) {
            return screen.row_text(24).find(report) != std::string::npos;
        }));
        // Run network files: NETWORKC for the FTN network.
        s.keys({"x", "5", "Enter"});
        // Both packet files must be gone and the outbound folder must hold something. A packet
        // that vanished without giving a bundle does not count as done.
        const Session::Wait done = s.wait_for([&](const Screen&) {
            return !tree.exists("fidonet/P-0-0.NET") && !tree.exists("fidonet/P-0-1.NET") &&
                   !tool_run::list_dir(tree.path("fidonet/out")).empty();
        });
        ASSERT_TRUE(done) << done.screen.dump();
        ASSERT_TRUE(main_menu_with(s, "Current Network Status Is @1 on fidonet"));
        s.keys({"Escape"});
        // The program has ended before its results are examined.
        ASSERT_EQ(s.wait_for_exit(), 0);
    }
    // network1 left nothing waiting for the gateway: networkf took it.
    EXPECT_FALSE(tree.exists("fidonet/s32765.net"));
    EXPECT_FALSE(tree.exists("fidonet/dead.net"));
    const std::vector<std::string> out = tool_run::list_dir(tree.path("fidonet/out"));
    // The .flo file is what tells a mailer that there is something to fetch for a node.
    EXPECT_TRUE(std::any_of(out.begin(), out.end(), [](const std::string& n) {
        return n.ends_with(".flo");
    })) << ::testing::PrintToString(out);
    const std::string packets = outbound_packets(tree);
    for (const char* seen : {"John Doe", "\x01INTL 21:2/200 21:1/100", "From vxnet", "Jane Roe",
                             "\x01INTL 21:3/300 21:1/100", "From the form", "Netmail body."}) {
        EXPECT_NE(packets.find(seen), std::string::npos)
            << ::testing::PrintToString(std::string(seen)) << " in "
            << ::testing::PrintToString(packets);
    }
}

// Netmail to this system's own FTN address, or a point of it, would be
// bundled by networkc into this system's own outbound, where no mailer takes
// it: refused, and nothing is written.
TEST_F(InteropMail, NetmailToThisSystemsOwnAddressIsRefused) {
    Tree tree(kit());
    ASSERT_NO_FATAL_FAILURE(add_ftn_network(tree));
    tree.write("mail.txt", "Netmail body.\n");
    // A point shares zone, net and node with the system it belongs to, so 21:1/100.5 is caught
    // although it is not equal to 21:1/100. It has a message of its own.
    const struct {
        const char* to;
        std::string said;
    } cases[] = {
        {"Me@21:1/100", "vxnet: 21:1/100 is this system's address on fidonet; nothing was sent\n"},
        {"P@21:1/100.5",
         "vxnet: 21:1/100.5 is a point of this system on fidonet; nothing was sent\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.to);
        // The network is chosen by its number here; the test above chose it by name.
        const RunResult run = vxnet(
            tree, {"email", "--net", "2", "--to", c.to, "--title", "T", "--file", "mail.txt"});
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_EQ(run.err, c.said);
        // Checked after each case, so a packet left by the first would not be blamed on the
        // second.
        EXPECT_TRUE(tree.traffic(kFtnDir).empty());
    }
}

// Runs the same mail twice, in a new tree each time, with the programs first on PATH and then in
// the main directory. In both cases vxnet has to find networkc and tell it where its companions
// are.
TEST_F(InteropMail, VxnetRunStartsNetworkcForTheFtnNetworkFoundOnPathOrHere) {
    for (const bool here : {false, true}) {
        SCOPED_TRACE(here ? "networkc in the main directory" : "networkc on PATH");
        Tree tree(kit());
        ASSERT_NO_FATAL_FAILURE(add_ftn_network(tree));
        // Stays empty in the second pass, so the kit's folder is not added to PATH and the copies
        // in the tree are the ones to be found.
        std::vector<std::string> env;
        if (here) {
            // networkc starts the others from its own folder.
            for (const char* program : {"networkc", "network1", "network2", "network3", "networkf"})
                fs::copy_file(kit() + "/bin/" + program, tree.path(program));
        } else {
            env.push_back(tree.path_to_kit());
        }
        tree.write("mail.txt", "Netmail body.\n");
        RunResult run = vxnet(tree, {"email", "--net", "2", "--to", "Ann Fido@21:4/400", "--title",
                                     "Run by vxnet", "--file", "mail.txt"});
        ASSERT_EQ(run.exit_code, 0) << run.err;
        // vxnet works out from the network's type which program to start; the command names
        // neither the program nor the network.
        run = vxnet(tree, {"run"}, env);
        EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
        // The command as started: networkc told where the others are.
        const std::string started =
            "fidonet: networkc --bindir=" + (here ? std::string(".") : kit() + "/bin") + " .2\n";
        // Found on PATH, the folder is the kit's bin; found here, it is ".". The last argument is
        // the network number, 2.
        EXPECT_NE(run.out.find(started), std::string::npos) << run.out;
        // vxnet must not start network1 for an FTN network itself, since networkc takes care of
        // that step.
        EXPECT_EQ(run.out.find("fidonet: network1"), std::string::npos) << run.out;
        EXPECT_FALSE(tree.exists("fidonet/P-0-0.NET"));
        // Mail for the gateway still lying here would mean that network1 ran but networkf did not.
        EXPECT_FALSE(tree.exists("fidonet/s32765.net"));
        const std::string packets = outbound_packets(tree);
        for (const char* seen : {"Ann Fido", "\x01INTL 21:4/400 21:1/100", "Run by vxnet"})
            EXPECT_NE(packets.find(seen), std::string::npos) << seen;
    }
}

// FSX_GEN and a tag of 36 characters, each carried here on fidonet through
// the gateway, each with one uplink.
constexpr const char* kLongTag = "AN_ECHO_TAG_OF_THIRTY_SIX_CHARACTERS";

// Makes the two subs known to the BBS and gives each area its uplink. It expects add_ftn_network
// to have run, because the files go into that network's folder.
void add_echo_areas(const Tree& tree) {
    nlohmann::json subs = nlohmann::json::parse(tree.read("data/subs.json"));
    // A copy, not a reference: adding to the array below may move its elements. Using an existing
    // sub as the pattern fills in the fields that are not set here.
    const nlohmann::json general = subs["subs"][0];
    for (const auto& [name, tag, file] : {std::tuple{"FSX General", "FSX_GEN", "FSXGEN"},
                                          std::tuple{"Long", kLongTag, "LONGTAG"}}) {
        nlohmann::json sub = general;
        sub["name"] = name;
        sub["filename"] = file;
        // Replaces the whole list, so each new sub is carried on the FTN network alone, with the
        // gateway as its host.
        sub["nets"] = {
            {{"stype", tag}, {"flags", 0}, {"net_num", kFtnNet}, {"host", 32765}, {"category", 0}}};
        subs["subs"].push_back(sub);
    }
    tree.write("data/subs.json", subs.dump(4));
    // The file is named "n", the area's tag and ".net", and holds the uplink's address on a line.
    tree.write(std::string(kFtnDir) + "/nFSX_GEN.net", "21:1/200\n");
    tree.write(std::string(kFtnDir) + "/n" + kLongTag + ".net", "21:1/200\n");
}

// An echo post from vxnet and one from the form, through networkc: a bundle
// for the uplink with its .flo entry, each FidoNet message in its area with
// its title, its addressee and its body whole, and this BBS's copy filed
// once in each sub.
TEST_F(InteropMail, EchoPostsFromVxnetAndTheFormLeaveNetworkcAsFidonetEchomail) {
    Tree tree(kit());
    ASSERT_NO_FATAL_FAILURE(add_ftn_network(tree));
    add_echo_areas(tree);
    // networkf's look for a "BY: " line would eat the start of this body
    // without the control line that follows the addressee's.
    tree.write("bye.txt", "Bye for now.\nSecond line.\n");
    // The area is given in small letters and reported as FSX_GEN, the way subs.json has it.
    RunResult run = vxnet(tree, {"post", "--net", "fidonet", "--sub", "fsx_gen", "--to", "Jane Roe",
                                 "--title", "Hello echo", "--file", "bye.txt"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out.find("fidonet/P-0-0.NET: echomail to FSX_GEN @32765 on fidonet ("), 0u)
        << run.out;
    EXPECT_EQ(tree.peerdump("fidonet/P-0-0.NET").exit_code, 0);
    const std::vector<DumpedPacket> ours = tree.net_dump("fidonet/P-0-0.NET");
    // One post becomes two packets: the first goes to the gateway for the FidoNet side, the second
    // to this node so that the BBS files its own copy.
    ASSERT_EQ(ours.size(), 2u);
    EXPECT_EQ(ours[0].to_node, 32765u);
    EXPECT_EQ(ours[1].to_node, 1u);
    EXPECT_EQ(ours[0].type_name, "main_type_new_post");

    {
        const std::unique_ptr<Session> session = interop::vortelix_in(tree);
        ASSERT_TRUE(session);
        Session& s = *session;
        s.keys({"6", "Enter"});
        ASSERT_TRUE(s.wait_for([](const Screen& screen) { return screen.at(4, 36).glyph == "┌"; }));
        s.keys({"Down", "Down", "Enter"});
        // The form posts on the network currently chosen, so the change to fidonet has to be
        // complete before Post is opened.
        ASSERT_TRUE(main_menu_with(s, "Current Network Status Is @1 on fidonet"));
        s.keys({"3", "Enter", "1", "Enter"});
        ASSERT_TRUE(s.wait_for_text(10, 6, "Area"));
        s.type(std::string(kLongTag));
        // The second Tab passes over a field without typing in it. This post has no addressee of
        // its own, and it is "All" in the packet checked below.
        s.keys({"Tab", "Tab"});
        s.type("From the form");
        s.keys({"Tab"});
        s.type("bye.txt");
        ASSERT_TRUE(s.wait_for_text(13, 12, "bye.txt"));
        s.keys({"F1"});
        const std::string report = "Posted to " + std::string(kLongTag) + " on fidonet: P-0-1.NET";
        const Session::Wait posted = s.wait_for([&](const Screen& screen) {
            return screen.row_text(24).find(report) != std::string::npos;
        });
        ASSERT_TRUE(posted) << posted.screen.dump();
        s.keys({"x", "Escape"});
        ASSERT_EQ(s.wait_for_exit(), 0);
    }
    run = vxnet(tree, {"run"}, {tree.path_to_kit()});
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    // Nothing at all may be left, which covers dead.net as well as the two packet files.
    EXPECT_TRUE(tree.traffic(kFtnDir).empty()) << ::testing::PrintToString(tree.traffic(kFtnDir));

    // One bundle for the uplink, named in its .flo file.
    const std::vector<std::string> out =
        tool_run::list_dir(tree.path(std::string(kFtnDir) + "/out"));
    const auto flo = std::find_if(out.begin(), out.end(),
                                  [](const std::string& n) { return n.ends_with(".flo"); });
    // Stops here if there is no .flo file, because the iterator is dereferenced next.
    ASSERT_NE(flo, out.end()) << ::testing::PrintToString(out);
    const std::string entries = tree.read(std::string(kFtnDir) + "/out/" + *flo);
    for (const std::string& name : out) {
        if (name.ends_with(".flo"))
            continue;
        // Each bundle must be listed by its full path. The "^" in front tells the mailer to delete
        // the file once it has been sent.
        EXPECT_NE(entries.find("^" + tree.path(std::string(kFtnDir) + "/out/" + name)),
                  std::string::npos)
            << name << " in " << entries;
    }
    const std::string packets = outbound_packets(tree);
    // Lengths are given where a string holds NULs: "\0Jane Roe\0" is 1 + 8 + 1 = 10 bytes. The PID
    // text is split in two because the 3 would otherwise be read as a further digit of \xE1. That
    // last string also ties the control line directly to the body after it, so the body must be
    // whole from its first letter.
    for (const std::string& seen :
         {std::string("AREA:FSX_GEN\r"), std::string("AREA:") + kLongTag + "\r",
          std::string("\0Jane Roe\0", 10), std::string("\0All\0", 5), std::string("Hello echo"),
          std::string("From the form"),
          std::string("\x01PID: Vortelix 0.92\xE1"
                      "3\rBye for now.\rSecond line.\r")}) {
        EXPECT_NE(packets.find(seen), std::string::npos)
            << ::testing::PrintToString(seen) << " in " << ::testing::PrintToString(packets);
    }
    // Finding this would mean that the body had lost its first letter.
    EXPECT_EQ(packets.find("\rye for now."), std::string::npos);

    // This BBS's own copy, once in each sub.
    for (const auto& [file, title] :
         {std::pair{"FSXGEN", "Hello echo"}, std::pair{"LONGTAG", "From the form"}}) {
        SCOPED_TRACE(file);
        const std::vector<wwiv_kit::Post> posts = tree.posts(file);
        // Exactly one: a second would mean that the post was filed both on the way out and again
        // from the packet to this node.
        ASSERT_EQ(posts.size(), 1u);
        EXPECT_EQ(posts[0].title, title);
        EXPECT_TRUE(posts[0].local);
        // Line ends differ by place: the sub keeps CR LF, while the FidoNet packet above has CR
        // alone.
        EXPECT_NE(posts[0].text.find("Bye for now.\r\nSecond line."), std::string::npos)
            << ::testing::PrintToString(posts[0].text);
    }
}

// The screen's way: "4. Mail all users", its menu in Post's place, each
// form, and "Run network files" with WWIV's programs.
TEST_F(InteropMail, TheMailAllMenusFormsAreDeliveredByRunNetworkFiles) {
    Tree tree(kit());
    add_users(tree, {{"ANNE", 0}, {"BERT", 0x01}});
    tree.write("note.txt", kBody);
    const std::unique_ptr<Session> session = interop::vortelix_in(tree);
    ASSERT_TRUE(session);
    Session& s = *session;

    // Goes through one mailing, from the menu to the report on the bottom row, and leaves the main
    // screen behind for the next one. It returns a result because the ASSERT macros work only in
    // functions that return void; the caller asserts on it and gets the step that failed.
    const auto mailing = [&](const std::string& key, const std::string& title,
                             const std::string& report) -> ::testing::AssertionResult {
        s.keys({"4", "Enter"});
        // Asks for all three lines and the frame in the same screen, so a menu that is only partly
        // drawn does not match.
        const Session::Wait menu = s.wait_for([](const Screen& screen) {
            return screen.text(5, 17, 28) == "  1. Every user of this BBS " &&
                   screen.text(6, 17, 28) == "  2. The sysop of every node" &&
                   screen.text(7, 17, 28) == "  3. Quit                   " &&
                   screen.at(4, 15).glyph == "╔";
        });
        if (!menu)
            return ::testing::AssertionFailure() << "no menu\n" << menu.screen.dump();
        s.keys({key, "Enter"});
        if (!s.wait_for_text(13, 33, "[ F1 to Save ]"))
            return ::testing::AssertionFailure() << "no form";
        s.type(title);
        s.keys({"Tab"});
        s.type("note.txt");
        // F1 is pressed only after the last text typed is visible, as the form could otherwise be
        // sent without it.
        if (!s.wait_for_text(11, 12, "note.txt"))
            return ::testing::AssertionFailure() << "no file name";
        s.keys({"F1"});
        const Session::Wait sent = s.wait_for([&](const Screen& screen) {
            return screen.row_text(24).find(report) != std::string::npos;
        });
        if (!sent)
            return ::testing::AssertionFailure() << "no \"" << report << "\"\n"
                                                 << sent.screen.dump();
        s.keys({"x"});
        return ::testing::AssertionSuccess();
    };
    // Two users: the sysop and ANNE. BERT is deleted and is left out.
    ASSERT_TRUE(mailing("1", "Every user", "Sent to 2 users of testnet: P-0-0.NET"));
    // Picks the menu line by a letter instead of its number, so both ways of choosing are used.
    // The first mailing is still waiting, hence P-0-1.NET.
    ASSERT_TRUE(mailing("s", "Every sysop", "Sent to the sysops of 3 nodes on testnet: P-0-1.NET"));
    // Quit, and Esc, open nothing; the main screen comes back each time.
    for (const std::vector<std::string>& quit :
         {std::vector<std::string>{"3", "Enter"}, std::vector<std::string>{"Escape"}}) {
        s.keys({"4", "Enter"});
        ASSERT_TRUE(s.wait_for_text(7, 17, "  3. Quit"));
        s.keys(quit);
        // The menu must be gone and no form may have taken its place; either condition alone could
        // hold while something is still open.
        ASSERT_TRUE(s.wait_for([](const Screen& screen) {
            return screen.text(7, 17, 9) != "  3. Quit" && !screen.contains("[ F1 to Save ]");
        }));
    }

    s.keys({"5", "Enter"});
    // The list has to match exactly, so the two packet files must be gone and no dead.net made.
    // The mail for other nodes stays in s2.net and s3.net, as nothing here sends it on.
    const Session::Wait done = s.wait_for([&](const Screen&) {
        return tree.traffic(kNet) == std::vector<std::string>{"s2.net", "s3.net"} &&
               tree.mailbox().size() == 2;
    });
    ASSERT_TRUE(done) << ::testing::PrintToString(tree.traffic(kNet)) << done.screen.dump();
    ASSERT_TRUE(main_menu_with(s, "Current Network Status Is @1 on testnet"));
    s.keys({"Escape"});
    ASSERT_EQ(s.wait_for_exit(), 0);

    std::vector<int> reached;
    for (const wwiv_kit::Email& mail : tree.mailbox()) {
        // The mailing to the sysops must not show up here, because this node is not on its list.
        EXPECT_EQ(mail.title, "Every user");
        reached.push_back(user_number(mail.to));
    }
    std::sort(reached.begin(), reached.end());
    EXPECT_EQ(reached, (std::vector<int>{1, 2}));
    // The same division as for vxnet's own mailing: @5 is reached through @2 and shares its
    // packet, @3 gets one to itself. at() throws on an empty dump, which fails the test instead of
    // reading past the end.
    EXPECT_EQ(tree.net_dump(net_file("s2.net")).at(0).list, (std::vector<std::uint16_t>{2, 5}));
    EXPECT_EQ(tree.net_dump(net_file("s3.net")).at(0).to_node, 3u);
}

}  // namespace
