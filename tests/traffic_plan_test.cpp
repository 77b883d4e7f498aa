// The traffic plan: where a send goes and what WWIV would drop, decided once
// for both front ends, on a tree of real files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/bbs_fixture.h"
#include "wwiv/traffic/network_run.h"
#include "wwiv/traffic/plan.h"
#include "wwiv/tree/config.h"
#include "wwiv/tree/user_list.h"

namespace {

using wwiv::Kind;
using wwiv::Part;

// TESTNET (@1, folder testnet/, nodes 1, 2 and 5 by @2), OTHERNET (@2) and
// FIDONET (21:1/100); OTHSUB is carried on OTHERNET, hosted by @5; TESTSUB
// on TESTNET by @2. Users 1-3 active, 4 deleted, 5 inactive, 6 a record
// without a name.
class TrafficPlan : public ::testing::Test {
  protected:
    void SetUp() override {
        fixture::make_bbs_tree(dir_.path(), fixture::wwiv5_layout({{"TESTNET", "testnet", 1, 0},
                                                                   {"OTHERNET", "othernet", 2, 0},
                                                                   {"FIDONET", "fido", 1, 1}}));
        fixture::write_bytes(dir_ / "testnet/bbsdata.net",
                             fixture::node_list_image({{1, 1}, {2, 2}, {5, 2}}));
        std::string users =
            fixture::user_list_image({0, 0, 0, wwiv::kUserDeleted, wwiv::kUserInactive, 0});
        users.replace(6 * wwiv::kUserRecordSize, 5, std::string(5, '\0'));
        fixture::write_text(dir_ / "data/user.lst", users);
        fixture::write_text(
            dir_ / "data/subs.json",
            R"({"subs": [{"name": "Other", "filename": "oth", "nets": [{"stype": "OTHSUB", "net_num": 1, "host": 5}]},)"
            R"({"name": "Test", "filename": "tst", "nets": [{"stype": "TESTSUB", "net_num": 0, "host": 2}]}]})");
        chdir_ = std::make_unique<fixture::ScopedChdir>(dir_.path());
        ASSERT_EQ(wwiv::load_bbs_configuration(config_).status, wwiv::LoadStatus::ok);
        config_.networks.records[2].fido_address = "21:1/100";
    }

    wwiv::Planned plan(const wwiv::TrafficRequest& request, int network = 0) {
        return wwiv::plan_traffic(
            {config_, network, config_.networks.records[static_cast<std::size_t>(network)].name},
            request);
    }

    static wwiv::TrafficRequest email(std::vector<wwiv::Addressee> to) {
        wwiv::TrafficRequest request{.kind = Kind::email};
        for (const wwiv::Addressee& a : to)
            request.to.push_back({.kind = Kind::email, .to = a});
        return request;
    }

    fixture::TempDir dir_;
    std::unique_ptr<fixture::ScopedChdir> chdir_;
    wwiv::Configuration config_;
};

std::string first_refusal(const wwiv::Planned& planned) {
    return planned.refusals.empty() ? std::string() : planned.refusals.front().sentence;
}

// What WWIV would drop is refused before anything is written, with the
// real reason; what it delivers goes, each case in both front ends alike.
TEST_F(TrafficPlan, RefusesWhatWwivWouldDropWithTheRealReason) {
    struct Case {
        const char* what;
        wwiv::TrafficRequest request;
        int network;
        std::string sentence;  // empty: planned
        Part part;
    };
    wwiv::TrafficRequest own_ftn{.kind = Kind::netmail};
    own_ftn.to.push_back({.kind = Kind::netmail,
                          .to = {0, wwiv::kFtnGatewayNode},
                          .name = "Me (21:1/100)",
                          .ftn = wwiv::FtnAddress{21, 1, 100, 0}});
    wwiv::TrafficRequest own_point = own_ftn;
    own_point.to[0].ftn->point = 5;
    wwiv::TrafficRequest other_ftn = own_ftn;
    other_ftn.to[0].ftn = wwiv::FtnAddress{21, 1, 101, 0};
    const Case cases[] = {
        {"a post to a sub carried on another network",
         {.kind = Kind::post, .sub = "OTHSUB", .host = 5, .title = "T"},
         0,
         "OTHSUB is carried here on OTHERNET (host @5), not on TESTNET",
         Part::sub},
        {"the same sub on its own network goes",
         {.kind = Kind::post, .sub = "OTHSUB", .title = "T"},
         1,
         "",
         Part::sub},
        {"a sub not carried here at all goes to the host typed",
         {.kind = Kind::post, .sub = "NOSUCH", .host = 5, .title = "T"},
         0,
         "",
         Part::sub},
        {"a sub not carried here, this node as its host",
         {.kind = Kind::post, .sub = "NOSUCH", .host = 1, .title = "T"},
         0,
         "NOSUCH is not a sub of TESTNET: give its host, not @1",
         Part::host},
        {"a post on an FTN network: the network's type first",
         {.kind = Kind::post, .sub = "NOSUCH", .host = 1, .title = "T"},
         2,
         "FIDONET is not a WWIVnet network",
         Part::network},
        {"e-mail to a deleted user of this node", email({{4, 1}}), 0,
         "User #4 of this BBS is deleted; WWIV would discard the mail", Part::user},
        {"e-mail to a user user.lst does not hold", email({{99, 1}}), 0,
         "No user #99 on this BBS; WWIV would discard the mail", Part::user},
        {"an inactive user is mailed, as WWIV delivers it", email({{5, 1}}), 0, "", Part::user},
        {"user 4 of another node is that node's", email({{4, 2}}), 0, "", Part::user},
        {"netmail to this system's own address", own_ftn, 2,
         "21:1/100 is this system's address on FIDONET", Part::node},
        {"netmail to a point of it", own_point, 2,
         "21:1/100.5 is a point of this system on FIDONET", Part::node},
        {"netmail elsewhere goes", other_ftn, 2, "", Part::node},
        {"mail to every user without a title",
         {.kind = Kind::all_users},
         0,
         "Mail to every user needs a title",
         Part::title},
        {"mail to every sysop without a title",
         {.kind = Kind::all_sysops},
         0,
         "Mail to every sysop needs a title",
         Part::title},
        {"a post without a title",
         {.kind = Kind::post, .sub = "TESTSUB"},
         0,
         "A post needs a title",
         Part::title},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const wwiv::Planned planned = plan(c.request, c.network);
        EXPECT_EQ(first_refusal(planned), c.sentence);
        EXPECT_EQ(planned.plan.has_value(), c.sentence.empty());
        if (!c.sentence.empty()) {
            EXPECT_EQ(planned.refusals.front().part, c.part);
        }
    }
}

// vxnet --to CAROL@1 --to 4@1 --to 99@1: each refusal said, nothing sent;
// the name is network2's to find.
TEST_F(TrafficPlan, EveryAddresseeIsCheckedAndEachRefusalKept) {
    wwiv::TrafficRequest request = email({{4, 1}, {99, 1}});
    request.to.insert(request.to.begin(),
                      {.kind = Kind::email_by_name, .to = {0, 1}, .name = "CAROL"});
    const wwiv::Planned planned = plan(request);
    ASSERT_FALSE(planned.plan);
    ASSERT_EQ(planned.refusals.size(), 2u);
    EXPECT_EQ(planned.refusals[0].sentence,
              "User #4 of this BBS is deleted; WWIV would discard the mail");
    EXPECT_EQ(planned.refusals[1].sentence, "No user #99 on this BBS; WWIV would discard the mail");
    // --force does not send what WWIV would discard; it sends past a node
    // list that may be behind.
    request.force = true;
    EXPECT_FALSE(plan(request).plan);
    const wwiv::Planned forced =
        plan({.kind = Kind::ssm, .to = {{.kind = Kind::ssm, .to = {1, 99}}}, .force = true});
    ASSERT_TRUE(forced.plan);
    ASSERT_EQ(forced.plan->warnings.size(), 1u);
    EXPECT_EQ(forced.plan->warnings[0].sentence, "Node @99 is not in TESTNET's node list");
    EXPECT_TRUE(forced.plan->warnings[0].forceable);
}

// A plan says where each packet goes and how the sysop is told it went.
TEST_F(TrafficPlan, APlanHoldsThePacketsTheFileAndTheSentences) {
    const wwiv::Planned post = plan({.kind = Kind::post, .sub = "testsub", .title = "Hi"});
    ASSERT_TRUE(post.plan) << first_refusal(post);
    EXPECT_EQ(post.plan->stype, "TESTSUB");
    EXPECT_EQ(post.plan->nodes, (std::vector<std::uint16_t>{2, 1}));
    EXPECT_EQ(post.plan->file, "testnet/P-0-0.NET");
    EXPECT_EQ(post.plan->done(), "Posted to TESTSUB on TESTNET");
    const std::string text = "Body\r\n";
    const wwiv::Publication out =
        wwiv::compose_plan(*post.plan, {.own_node = 1, .sysop_name = "SYSOP", .text = text});
    ASSERT_EQ(out.packets.size(), 2u);
    EXPECT_EQ(out.packets[0].header.to_node, 2);
    EXPECT_EQ(out.packets[1].header.to_node, 1);
    ASSERT_EQ(out.told.size(), 2u);
    EXPECT_EQ(out.told[0].described, "post to TESTSUB @2");
    EXPECT_EQ(out.told[1].described, "post to TESTSUB @1");

    const wwiv::Planned users = plan({.kind = Kind::all_users, .title = "All"});
    ASSERT_TRUE(users.plan);
    // The record without a name is no user; the deleted and inactive are not mailed.
    EXPECT_EQ(users.plan->users, (std::vector<std::uint16_t>{1, 2, 3}));
    EXPECT_EQ(users.plan->done(), "Sent to 3 users of TESTNET");
    EXPECT_TRUE(users.plan->warnings.empty());
    const wwiv::Publication mailing =
        wwiv::compose_plan(*users.plan, {.own_node = 1, .sysop_name = "SYSOP", .text = text});
    ASSERT_EQ(mailing.packets.size(), 3u);
    EXPECT_EQ(mailing.packets[2].header.to_user, 3);
    EXPECT_EQ(mailing.packets[2].header.to_node, 1);
    ASSERT_EQ(mailing.told.size(), 1u);
    EXPECT_EQ(mailing.told[0].bytes,
              3 * (wwiv::kPacketHeaderSize + mailing.packets[0].header.length));

    const wwiv::Planned sysops = plan({.kind = Kind::all_sysops, .title = "Sysops"});
    ASSERT_TRUE(sysops.plan);
    EXPECT_EQ(sysops.plan->nodes, (std::vector<std::uint16_t>{2, 5}));
    EXPECT_EQ(sysops.plan->done(), "Sent to the sysops of 2 nodes on TESTNET");
}

// Users past #65535 cannot be addressed: said before sending, with how many.
TEST_F(TrafficPlan, UsersPastWhatAPacketAddressesAreSaidBeforeSending) {
    // Sparse: users 1 to 3 as before, and five named ones from #65536 on.
    const std::string file = dir_ / "data/user.lst";
    ASSERT_EQ(::truncate(file.c_str(), 65541 * static_cast<off_t>(wwiv::kUserRecordSize)), 0);
    const int fd = ::open(file.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    const std::string named = fixture::user_list_image({0}).substr(wwiv::kUserRecordSize);
    for (off_t number = 65536; number <= 65540; ++number) {
        ASSERT_EQ(::pwrite(fd, named.data(), named.size(),
                           number * static_cast<off_t>(wwiv::kUserRecordSize)),
                  static_cast<ssize_t>(named.size()));
    }
    ::close(fd);
    const wwiv::Planned planned = plan({.kind = Kind::all_users, .title = "All"});
    ASSERT_TRUE(planned.plan);
    EXPECT_EQ(planned.plan->users, (std::vector<std::uint16_t>{1, 2, 3}));
    ASSERT_EQ(planned.plan->warnings.size(), 1u);
    EXPECT_EQ(planned.plan->warnings[0].sentence,
              "5 active users past #65535 get nothing: a packet addresses users up to #65535");
    EXPECT_FALSE(planned.plan->warnings[0].forceable);
}

// The rows: every kind has its own, and one that has none is no other's.
TEST(PacketKindRows, EachKindItsRowAndNoneForAKindWithout) {
    for (std::size_t i = 0; i < wwiv::kKindCount; ++i)
        EXPECT_EQ(static_cast<std::size_t>(wwiv::packet_kind(static_cast<Kind>(i)).kind), i);
    EXPECT_THROW(wwiv::packet_kind(static_cast<Kind>(wwiv::kKindCount)), std::out_of_range);
    EXPECT_STREQ(wwiv::packet_kind(Kind::post).title_needed, "A post needs a title");
    EXPECT_EQ(wwiv::packet_kind(Kind::email).title_needed, nullptr);
}

// The run policy: the program of each pass, its arguments as started.
TEST_F(TrafficPlan, TheRunPolicyGivesEachPassItsProgramAndTheCommandAsStarted) {
    fixture::write_text(dir_ / "testnet/P-0-0.NET", "x");
    fixture::write_text(dir_ / "fido/local.net", "x");
    fixture::write_text(dir_ / "NETWORKC", "#!/bin/sh\n");
    ASSERT_EQ(::chmod((dir_ / "NETWORKC").c_str(), 0755), 0);
    const wwiv::NetworkTable& networks = config_.networks;
    const auto first = wwiv::program_run(wwiv::NetworkPass::route, networks, 0);
    ASSERT_TRUE(first);
    EXPECT_STREQ(first->program, "NETWORK1");
    EXPECT_EQ(first->argv, (std::vector<std::string>{"NETWORK1", ".0"}));
    EXPECT_EQ(first->command(), "NETWORK1 .0");
    EXPECT_FALSE(wwiv::program_run(wwiv::NetworkPass::deliver, networks, 0));
    EXPECT_FALSE(wwiv::program_run(wwiv::NetworkPass::route, networks, 1));
    const auto ftn = wwiv::program_run(wwiv::NetworkPass::route, networks, 2);
    ASSERT_TRUE(ftn);
    ASSERT_TRUE(ftn->path);
    EXPECT_EQ(ftn->command(), "NETWORKC --bindir=. .2");
    EXPECT_FALSE(wwiv::program_run(wwiv::NetworkPass::deliver, networks, 2));
}

}  // namespace
