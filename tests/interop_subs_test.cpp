// The interop suite for joining and leaving subs: two trees made from the
// kit, A (this node, @1) and B (the host, @2), each run by WWIV 5's own
// network1 and network2; what one leaves for the other is carried across as
// a p*.net, as a mailer would.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/interop_common.h"
#include "support/wwiv_kit.h"
#include "wwiv/tree/subscribers.h"

namespace {

namespace fs = std::filesystem;
using interop::kNet;
using interop::net_file;
using interop::vxnet;
using tool_run::RunResult;
using wwiv_kit::Tree;

// The kit's tree as node @2 of testnet: its number changed in networks.json
// and its node list compiled again by WWIV's network3. It hosts TESTSUB,
// with @5 subscribed.
void make_host(const Tree& b) {
    nlohmann::json networks = nlohmann::json::parse(b.read("data/networks.json"));
    networks["networks"][0]["sysnum"] = 2;
    b.write("data/networks.json", networks.dump(2));
    const RunResult made = b.run_kit("network3", {".0"});
    ASSERT_EQ(made.exit_code, 0) << made.out << made.err;
    nlohmann::json subs = nlohmann::json::parse(b.read("data/subs.json"));
    nlohmann::json sub = subs["subs"][0];
    sub["name"] = "Test Sub";
    sub["filename"] = "TESTSUB";
    sub["nets"] = {
        {{"stype", "TESTSUB"}, {"flags", 1}, {"net_num", 0}, {"host", 0}, {"category", 0}}};
    subs["subs"].push_back(sub);
    b.write("data/subs.json", subs.dump(4));
    b.write(net_file("nTESTSUB.net"), "5\n");
}

// Moves what one tree's network1 left for the other node (s<N>.net) into
// that tree's testnet folder as a p*.net, for its network1.
void carry(const Tree& from, const std::string& outbound, const Tree& to,
           const std::string& inbound) {
    ASSERT_TRUE(from.exists(net_file(outbound))) << ::testing::PrintToString(from.traffic(kNet));
    to.write(net_file(inbound), from.read(net_file(outbound)));
    fs::remove(from.path(net_file(outbound)));
}

// The host's subscribers as WWIV reads them.
std::vector<std::uint16_t> subscribers(const Tree& b) {
    return wwiv::parse_subscribers(b.read(net_file("nTESTSUB.net")));
}

// A's request to B and B's reply back, each through both network1s and
// B's network2; vxnet dump of what A's network1 delivers, as JSON.
nlohmann::json request_and_reply(const Tree& a, const Tree& b) {
    EXPECT_EQ(a.peerdump(net_file("P-0-0.NET")).exit_code, 0);
    a.network1(0);
    carry(a, "s2.net", b, "p1.net");
    b.network1(0);
    b.network2(0);
    // network2 writes its reply as a pending p*.net; network1 routes it.
    b.network1(0);
    carry(b, "s1.net", a, "p2.net");
    a.network1(0);
    EXPECT_EQ(a.traffic(kNet), std::vector<std::string>{"local.net"});
    const RunResult dump = vxnet(a, {"dump", "--json", net_file("local.net")});
    EXPECT_EQ(dump.exit_code, 0) << dump.err;
    const nlohmann::json file = nlohmann::json::parse(dump.out).at(0);
    EXPECT_TRUE(wwiv_kit::same_packets(file, a.net_dump(net_file("local.net"))));
    return file;
}

class InteropSubs : public wwiv_kit::KitTest {};

TEST_F(InteropSubs, TheHostsNetwork2FilesTheAddAndTheDropAndItsRepliesReadDone) {
    Tree a(kit());
    Tree b(kit());
    ASSERT_NO_FATAL_FAILURE(make_host(b));
    // A carries nothing yet; testnet's sub list names TESTSUB's host.
    a.write(net_file("subs.lst"), "TESTSUB 2 R The test sub\n");

    // Typed in small letters, the request goes in capitals: the host files
    // it under the name as written.
    RunResult run = vxnet(a, {"subscribe", "--sub", "testsub"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out,
              "testnet/P-0-0.NET: sub add request to @2 for TESTSUB on testnet (32 bytes)\n");
    EXPECT_EQ(
        run.err,
        "vxnet: TESTSUB is not set up here on testnet: until WWIV's sub editor carries it, its "
        "posts go to dead.net\n");
    nlohmann::json reply = request_and_reply(a, b);
    EXPECT_EQ(subscribers(b), (std::vector<std::uint16_t>{1, 5}));
    EXPECT_FALSE(b.exists(net_file("ntestsub.net")));
    ASSERT_EQ(reply["packets"].size(), 1u);
    EXPECT_EQ(reply["packets"][0]["main_type_name"], "sub_add_resp");
    EXPECT_EQ(reply["packets"][0]["subtype"], "TESTSUB");
    EXPECT_EQ(reply["packets"][0]["outcome"], "done");
    run = vxnet(a, {"queue"});
    EXPECT_NE(run.out.find("sub_add_resp from #1 @2 to #1 @1, "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(": TESTSUB done (0)\n"), std::string::npos) << run.out;
    // WWIV's own network2 misreads the same reply, as its e-mail to the sysop says.
    a.network2(0);
    a.network1(0);
    a.network2(0);
    const std::vector<wwiv_kit::Email> mail = a.mailbox();
    ASSERT_EQ(mail.size(), 1u);
    EXPECT_EQ(mail[0].title, "WWIV AreaFix (testnet) Response for subtype 'TESTSUB'");
    EXPECT_NE(mail[0].text.find("Unknown response code 83"), std::string::npos) << mail[0].text;

    // The drop, to the host typed: @1 is taken off again.
    run = vxnet(a, {"unsubscribe", "--sub", "TESTSUB", "--host", "2"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err, "");
    reply = request_and_reply(a, b);
    EXPECT_EQ(subscribers(b), std::vector<std::uint16_t>{5});
    EXPECT_EQ(reply["packets"][0]["main_type_name"], "sub_drop_resp");
    EXPECT_EQ(reply["packets"][0]["outcome"], "done");

    // Dropped again, the host says so.
    ASSERT_EQ(vxnet(a, {"unsubscribe", "--sub", "TESTSUB", "--host", "2"}).exit_code, 0);
    fs::remove(a.path(net_file("local.net")));
    reply = request_and_reply(a, b);
    EXPECT_EQ(reply["packets"][0]["outcome"], "not subscribed");
    EXPECT_EQ(subscribers(b), std::vector<std::uint16_t>{5});
}

}  // namespace
