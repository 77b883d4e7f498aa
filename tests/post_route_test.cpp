// Where the packets of one post go: the sub as this node carries it, its host,
// and the subscribers of a sub hosted here.
#include "wwiv/traffic/post_route.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/bbs_fixture.h"

namespace {

using wwiv::PostRefusal;

const std::string kFixtures = std::string(VORTELIX_SOURCE_DIR) + "/tests/fixtures/wwiv5";

// WWIV's own subs.json: on network 0, HostSub hosted here, TESTSUB by @2,
// 1234 by @3; this node is @1.
std::vector<wwiv::Sub> wwiv_subs() {
    wwiv::SubsJsonResult result =
        wwiv::parse_subs_json(fixture::read_text(kFixtures + "/subs.json"));
    return result.ok() ? std::move(*result.value) : std::vector<wwiv::Sub>{};
}

TEST(RoutePost, ByWhereTheSubIsHostedAndWhoSubscribes) {
    const std::vector<wwiv::Sub> subs = wwiv_subs();
    ASSERT_FALSE(subs.empty());
    struct Case {
        const char* what;
        const char* stype;
        std::uint16_t host;       // as given, 0 for none
        const char* subscribers;  // n<STYPE>.net's text, nullptr: no file
        PostRefusal refusal;
        std::string stype_out;
        std::uint16_t host_out;
        std::vector<std::uint16_t> nodes;
        std::string text;  // the refusal's
    };
    const Case cases[] = {
        {"hosted by @2: to the host and a copy here",
         "TESTSUB",
         0,
         nullptr,
         PostRefusal::none,
         "TESTSUB",
         2,
         {2, 1},
         ""},
        {"its subtype in any letter case, sent as stored",
         "testSub",
         2,
         nullptr,
         PostRefusal::none,
         "TESTSUB",
         2,
         {2, 1},
         ""},
        {"given another host",
         "TESTSUB",
         3,
         nullptr,
         PostRefusal::other_host,
         "TESTSUB",
         2,
         {},
         "TESTSUB is hosted by @2, not @3"},
        {"hosted here with subscribers: to this node alone",
         "HostSub",
         0,
         "3\n5\n",
         PostRefusal::none,
         "HostSub",
         1,
         {1},
         ""},
        {"hosted here, given this node",
         "hostsub",
         1,
         "3\n",
         PostRefusal::none,
         "HostSub",
         1,
         {1},
         ""},
        {"hosted here, only this node subscribes",
         "HostSub",
         0,
         "1\n0\n",
         PostRefusal::no_subscribers,
         "HostSub",
         1,
         {},
         "No node subscribes to HostSub"},
        {"hosted here, no subscriber file",
         "HostSub",
         0,
         nullptr,
         PostRefusal::no_subscribers,
         "HostSub",
         1,
         {},
         "No node subscribes to HostSub: there is no nHostSub.net"},
        {"not carried here: to the host given alone",
         "OTHER",
         7,
         nullptr,
         PostRefusal::none,
         "OTHER",
         7,
         {7},
         ""},
        {"not carried here, no host",
         "OTHER",
         0,
         nullptr,
         PostRefusal::host_needed,
         "OTHER",
         0,
         {},
         "OTHER is not a sub of TESTNET: give its host"},
        {"not carried here, this node as host",
         "OTHER",
         1,
         nullptr,
         PostRefusal::host_needed,
         "OTHER",
         1,
         {},
         "OTHER is not a sub of TESTNET: give its host, not @1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fixture::TempDir root;
        fixture::make_directories(root / "net");
        if (c.subscribers != nullptr)
            fixture::write_text(root / "net/nHostSub.net", c.subscribers);
        const wwiv::PostRoute route = wwiv::route_post(subs, 0, root / "net", 1, c.stype, c.host);
        EXPECT_EQ(route.refusal, c.refusal);
        EXPECT_EQ(route.stype, c.stype_out);
        EXPECT_EQ(route.host, c.host_out);
        EXPECT_EQ(route.nodes, c.nodes);
        EXPECT_EQ(wwiv::post_refusal_text(route, "TESTNET", c.host), c.text);
    }
}

// A host given as this node's own number, not 0: network2 files the post and
// sends it on to no one, so one packet goes, to this node, whoever subscribes.
TEST(RoutePost, AHostThatIsThisNodesOwnNumberGetsOnePacket) {
    const std::vector<wwiv::Sub> subs = wwiv_subs();
    fixture::TempDir root;
    fixture::make_directories(root / "net");
    const wwiv::PostRoute route = wwiv::route_post(subs, 0, root / "net", 2, "TESTSUB", 0);
    EXPECT_EQ(route.refusal, PostRefusal::none);
    EXPECT_EQ(route.host, 2);
    EXPECT_EQ(route.nodes, std::vector<std::uint16_t>{2});
}

// network2 opens n<STYPE>.net under the subtype as stored: another spelling
// is no subscriber list.
TEST(RoutePost, TheSubscriberFileIsTheSubtypeAsStored) {
    const std::vector<wwiv::Sub> subs = wwiv_subs();
    fixture::TempDir root;
    fixture::make_directories(root / "net");
    fixture::write_text(root / "net/nHOSTSUB.net", "3\n");
    const wwiv::PostRoute route = wwiv::route_post(subs, 0, root / "net", 1, "HOSTSUB", 0);
    EXPECT_EQ(route.refusal, PostRefusal::no_subscribers);
    std::filesystem::copy_file(kFixtures + "/nHostSub.net", root / "net/nHostSub.net");
    const wwiv::PostRoute listed = wwiv::route_post(subs, 0, root / "net", 1, "HOSTSUB", 0);
    EXPECT_EQ(listed.refusal, PostRefusal::none);
    EXPECT_EQ(listed.subscribers, 2u);
    EXPECT_EQ(wwiv::count_subscribers(root / "net", "HostSub", 1).count, 2u);
    EXPECT_EQ(wwiv::count_subscribers(root / "net", "HostSub", 3).count, 1u);
}

// A folder or FIFO of that name is no list, which network2 could not read
// either: the post goes nowhere, saying what stands there (the system's
// reason for a file that cannot be read: vxnet_test).
TEST(RoutePost, ASubscriberListThatIsNoFileSaysWhatItIs) {
    const std::vector<wwiv::Sub> subs = wwiv_subs();
    struct Case {
        const char* what;
        std::function<void(const std::string&)> make;
        std::string why;
    };
    const Case cases[] = {
        {"a folder", [](const std::string& file) { fixture::make_directories(file); },
         "cannot be opened for reading: It is a folder, not a regular file"},
        {"a FIFO", [](const std::string& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0); },
         "cannot be opened for reading: It is a FIFO, not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fixture::TempDir root;
        fixture::make_directories(root / "net");
        c.make(root / "net/nHostSub.net");
        const std::string expected =
            "The subscribers of HostSub (" + root / "net/nHostSub.net" + ") " + c.why;
        const wwiv::PostRoute route = wwiv::route_post(subs, 0, root / "net", 1, "HostSub", 0);
        EXPECT_EQ(route.refusal, PostRefusal::subscribers_unreadable);
        EXPECT_TRUE(route.nodes.empty());
        EXPECT_EQ(wwiv::post_refusal_text(route, "TESTNET", 0), expected);
    }
}

}  // namespace
