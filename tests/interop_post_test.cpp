// The interop suite for posts: WWIV's network1 and network2 file what the post
// form and vxnet post write, on a sub hosted by another node and on subs
// hosted here, and wwivutil shows it in the sub.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

#include "support/interop_common.h"
#include "support/tty_harness.h"
#include "support/wwiv_kit.h"
#include "wwiv/packets/message.h"
#include "wwiv/packets/packet.h"
#include "wwiv/traffic/mailing.h"

namespace {

using interop::kNet;
using interop::main_menu_with;
using interop::net_file;
using interop::vxnet;
using tool_run::RunResult;
using tty::Screen;
using tty::Session;
using wwiv_kit::DumpedPacket;
using wwiv_kit::Tree;

// vxnet in UTC, as the sessions run. The kit's testnet links 1-2 and 1-3.
const std::vector<std::string> kUtc{"TZ=UTC"};
constexpr const char* kSysop = "The New Sysop #1 @1";
constexpr const char* kBody = "First line of the post.\nSecond line.\n";

// The kit's tree with three subs on testnet: TESTSUB hosted by @2, HOSTED
// hosted here with @2 and @3 subscribed, LONELY hosted here with this node
// alone in its list, SELF hosted by @1 (this node by number, not by 0) with
// @2 and @3 in its list, and the numeric 5678 hosted by @3.
void add_subs(const Tree& tree) {
    nlohmann::json subs = nlohmann::json::parse(tree.read("data/subs.json"));
    const nlohmann::json general = subs["subs"][0];
    const auto add = [&](const char* name, const char* stype, int host) {
        nlohmann::json sub = general;
        sub["name"] = name;
        sub["filename"] = stype;
        sub["nets"] = {
            {{"stype", stype}, {"flags", 0}, {"net_num", 0}, {"host", host}, {"category", 0}}};
        subs["subs"].push_back(sub);
    };
    add("Test Sub", "TESTSUB", 2);
    add("Hosted Here", "HOSTED", 0);
    add("Lonely", "LONELY", 0);
    add("Hosted By Number", "SELF", 1);
    add("Numbers", "5678", 3);
    tree.write("data/subs.json", subs.dump(4));
    tree.write(net_file("nHOSTED.net"), "2\n3\n");
    tree.write(net_file("nLONELY.net"), "1\n");
    tree.write(net_file("nSELF.net"), "2\n3\n");
    tree.write("post.txt", kBody);
}

// Our files, taken whole by WWIV's own reader.
void expect_wwiv_takes_our_files(const Tree& tree) {
    for (const std::string& name : tree.traffic(kNet)) {
        SCOPED_TRACE(name);
        if (!name.starts_with("P-0-"))
            continue;
        const RunResult peer = tree.peerdump(net_file(name));
        EXPECT_EQ(peer.exit_code, 0) << peer.out << peer.err;
    }
}

// Three rounds of network1 and network2: what stays is only what waits for
// another node, never local.net, a p*.net or dead.net.
std::vector<std::string> run_rounds(const Tree& tree) {
    for (int round = 0; round < 3; ++round) {
        tree.network1(0);
        tree.network2(0);
    }
    const std::vector<std::string> left = tree.traffic(kNet);
    for (const std::string& name : left) {
        EXPECT_TRUE(name.starts_with("s")) << name << " left in " << ::testing::PrintToString(left);
    }
    return left;
}

// The post in the sub as wwivutil shows it: once, with its title, sender and body.
void expect_posted(const std::vector<wwiv_kit::Post>& posts, const std::string& title) {
    int found = 0;
    for (const wwiv_kit::Post& post : posts) {
        if (post.title != title)
            continue;
        ++found;
        EXPECT_EQ(post.from, kSysop);
        EXPECT_TRUE(post.local);
        // network1's routing line, then the body with its CR LF line ends
        // (wwivutil's dump ends at the last CR).
        static const std::regex kStored(
            "\x04"
            "0R [^\r\n]*\r\nFirst line of the post\\.\r\nSecond "
            "line\\.\r\n?\x1a?");
        EXPECT_TRUE(std::regex_match(post.text, kStored)) << ::testing::PrintToString(post.text);
    }
    EXPECT_EQ(found, 1) << title;
}

// The posts for `node` waiting in its s<N>.net: their subtype and title.
std::vector<std::string> waiting_posts(const Tree& tree, std::uint16_t node) {
    std::vector<std::string> posts;
    for (const DumpedPacket& p : tree.net_dump(net_file("s" + std::to_string(node) + ".net"))) {
        EXPECT_EQ(p.type_name, "main_type_new_post");
        EXPECT_EQ(p.to_node, node);
        EXPECT_EQ(p.to_user, 0u);
        const std::size_t first = p.text.find('\0');
        const std::size_t second = p.text.find('\0', first + 1);
        posts.push_back(p.text.substr(0, first) + " " +
                        p.text.substr(first + 1, second - first - 1));
    }
    return posts;
}

class InteropPost : public wwiv_kit::KitTest {};

// network2 sends a post on only for a sub whose host is 0: one packet, filed
// here, and nothing for the nodes listed.
TEST_F(InteropPost, ASubHostedByThisNodesNumberGetsOnePacketAndIsSentOnToNoOne) {
    Tree tree(kit());
    add_subs(tree);
    const RunResult run =
        vxnet(tree, {"post", "--sub", "SELF", "--title", "By number", "--file", "post.txt"}, kUtc);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out.find('\n'), run.out.size() - 1) << run.out;  // one packet
    expect_wwiv_takes_our_files(tree);
    EXPECT_EQ(run_rounds(tree), std::vector<std::string>{});
    expect_posted(tree.posts("SELF"), "By number");
}

TEST_F(InteropPost, APostOnASubHostedHereIsFiledOnceAndSentOnToEachSubscriber) {
    Tree tree(kit());
    add_subs(tree);
    RunResult run = vxnet(
        tree, {"post", "--sub", "hosted", "--title", "Hosted post", "--file", "post.txt"}, kUtc);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_TRUE(run.out.starts_with("testnet/P-0-0.NET: post to HOSTED @1 on testnet ("))
        << run.out;
    expect_wwiv_takes_our_files(tree);

    EXPECT_EQ(run_rounds(tree), (std::vector<std::string>{"s2.net", "s3.net"}));
    expect_posted(tree.posts("HOSTED"), "Hosted post");
    EXPECT_EQ(waiting_posts(tree, 2), std::vector<std::string>{"HOSTED Hosted post"});
    EXPECT_EQ(waiting_posts(tree, 3), std::vector<std::string>{"HOSTED Hosted post"});
}

TEST_F(InteropPost, RefusalsWriteNothingASubNotCarriedGoesToItsHostAloneANumericOneAsAnyOther) {
    Tree tree(kit());
    add_subs(tree);
    const struct {
        std::vector<std::string> args;
        std::string err;
    } refused[] = {
        {{"--sub", "LONELY", "--title", "Alone"},
         "vxnet: no node subscribes to LONELY; nothing was sent\n"},
        {{"--sub", "TESTSUB", "--title", ""}, "vxnet: a post needs a title (--title)\n"},
    };
    for (const auto& c : refused) {
        std::vector<std::string> args = {"post", "--file", "post.txt"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const RunResult run = vxnet(tree, args, kUtc);
        EXPECT_NE(run.exit_code, 0);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(tree.traffic(kNet), std::vector<std::string>{});
    }
    RunResult run = vxnet(
        tree, {"post", "--sub", "FARAWAY", "--host", "3", "--title", "Far", "--file", "post.txt"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    // A numeric subtype goes out the same way, its digits as the subtype.
    run = vxnet(tree, {"post", "--sub", "5678", "--title", "Digits", "--file", "post.txt"}, kUtc);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    expect_wwiv_takes_our_files(tree);
    EXPECT_EQ(run_rounds(tree), std::vector<std::string>{"s3.net"});
    EXPECT_EQ(waiting_posts(tree, 3), (std::vector<std::string>{"FARAWAY Far", "5678 Digits"}));
    expect_posted(tree.posts("5678"), "Digits");
}

// A post from the form and one from vxnet to the sub @2 hosts: each filed in
// this BBS's own sub once, and each waiting for @2 in s2.net.
// A sub this BBS carries on othernet, typed while testnet is current, is
// refused in so many words; WWIV would file the post nowhere: written
// anyway, dead.net holds it.
TEST_F(InteropPost, APostToASubCarriedOnAnotherNetworkIsRefusedAndWwivWouldLoseIt) {
    Tree tree(kit());
    add_subs(tree);
    nlohmann::json subs = nlohmann::json::parse(tree.read("data/subs.json"));
    nlohmann::json other = subs["subs"][0];
    other["name"] = "Other Sub";
    other["filename"] = "OTHSUB";
    other["nets"] = {
        {{"stype", "OTHSUB"}, {"flags", 0}, {"net_num", 1}, {"host", 5}, {"category", 0}}};
    subs["subs"].push_back(other);
    tree.write("data/subs.json", subs.dump(4));
    RunResult run = vxnet(
        tree, {"post", "--sub", "OTHSUB", "--host", "5", "--title", "Lost", "--file", "post.txt"},
        kUtc);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.err,
              "vxnet: OTHSUB is carried here on othernet (host @5), not on testnet; nothing was "
              "sent\n");
    EXPECT_TRUE(tree.traffic(kNet).empty());

    // What the tool sent before: to the host typed and a copy for this node.
    const std::string text = "Lost\r\n";
    const wwiv::ComposedPacket post = wwiv::compose_post({.to = {0, 5},
                                                          .own_node = 1,
                                                          .sysop_name = "SYSOP",
                                                          .title = "Lost",
                                                          .text = text,
                                                          .subtype = "OTHSUB"});
    const std::uint16_t nodes[] = {5, 1};
    ASSERT_TRUE(wwiv::append_packets(tree.path(net_file("P-0-0.NET")),
                                     wwiv::packets_to_nodes(post, nodes)));
    tree.network1(0);
    tree.network2(0);
    const std::vector<std::string> left = tree.traffic(kNet);
    EXPECT_NE(std::find(left.begin(), left.end(), "dead.net"), left.end())
        << ::testing::PrintToString(left);
    // network2 files this node's copy nowhere: dead.net holds it twice.
    const std::vector<DumpedPacket> dead = tree.net_dump(net_file("dead.net"));
    ASSERT_EQ(dead.size(), 2u);
    for (const DumpedPacket& packet : dead) {
        EXPECT_EQ(packet.type_name, "main_type_new_post");
        EXPECT_TRUE(packet.text.starts_with(std::string("OTHSUB\0Lost\0", 12)));
    }
}

TEST_F(InteropPost, PostsFromTheFormAndFromVxnetToASubHostedByAnotherNode) {
    Tree tree(kit());
    add_subs(tree);
    const RunResult vxcfg = tree.run_program(VXCFG_BINARY, {});
    ASSERT_EQ(vxcfg.exit_code, 0) << vxcfg.out << vxcfg.err;
    {
        Session s(tty::SessionOptions{.program = VORTELIX_BINARY,
                                      .cwd = tree.root(),
                                      .env = {"TZ=UTC"},
                                      .unset = {"EDITOR", "VISUAL", "WWIV_DIR"}});
        ASSERT_TRUE(main_menu_with(s, "Current Network Status Is @1 on testnet"));
        s.keys({"3", "Enter"});
        ASSERT_TRUE(s.wait_for_text(5, 17, "  1. Alphanumberic subtype  "));
        s.keys({"1", "Enter"});
        ASSERT_TRUE(s.wait_for_text(15, 33, "[ F1 to Save ]"));
        s.type("testsub");
        s.keys({"Tab"});
        // Found among the subs carried here: its name, and its host filled in.
        ASSERT_TRUE(s.wait_for_text(14, 7, "Test Sub"));
        ASSERT_TRUE(s.wait_for_text(11, 14, "2"));
        s.keys({"Tab"});
        s.type("From the form");
        s.keys({"Tab"});
        s.type("post.txt");
        ASSERT_TRUE(s.wait_for_text(13, 14, "post.txt"));
        s.keys({"F1"});
        const std::string report = "Posted to TESTSUB @2 on testnet: P-0-0.NET";
        ASSERT_TRUE(s.wait_for([&](const Screen& screen) {
            return screen.row_text(24).find(report) != std::string::npos;
        }));
        s.keys({"x"});  // takes the notice away, and only that
        s.keys({"Escape"});
        ASSERT_EQ(s.wait_for_exit(), 0);
    }
    RunResult run = vxnet(
        tree, {"post", "--sub", "TESTSUB", "--title", "From vxnet", "--file", "post.txt"}, kUtc);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(tree.traffic(kNet), (std::vector<std::string>{"P-0-0.NET", "P-0-1.NET"}));
    expect_wwiv_takes_our_files(tree);

    EXPECT_EQ(run_rounds(tree), std::vector<std::string>{"s2.net"});
    const std::vector<wwiv_kit::Post> posts = tree.posts("TESTSUB");
    EXPECT_EQ(posts.size(), 2u);
    expect_posted(posts, "From the form");
    expect_posted(posts, "From vxnet");
    EXPECT_EQ(waiting_posts(tree, 2),
              (std::vector<std::string>{"TESTSUB From the form", "TESTSUB From vxnet"}));
}

}  // namespace
