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
// on TESTNET by @2; DUPSUB by two subs on TESTNET, by one on OTHERNET. Users
// 1-3 active, 4 deleted, 5 inactive, 6 a record without a name.
class TrafficPlan : public ::testing::Test {
  protected:
    // Builds the tree on disk first, then enters it and loads the configuration, since the load
    // takes no path and has to find the tree from the working directory. Fixtures derived from
    // this one call it first and then replace single files.
    void SetUp() override {
        // The position in this list is the network number used everywhere below: 0 is TESTNET, 1
        // OTHERNET, 2 FIDONET. The same number is the net_num in subs.json and the index into
        // config_.networks.records.
        fixture::make_bbs_tree(dir_.path(), fixture::wwiv5_layout({{"TESTNET", "testnet", 1, 0},
                                                                   {"OTHERNET", "othernet", 2, 0},
                                                                   {"FIDONET", "fido", 1, 1}}));
        // Each pair is a node and the node it is reached by. Nodes 1, 2 and 5 are thus the known
        // ones on TESTNET, and a test that wants an unknown node uses @99.
        fixture::write_bytes(dir_ / "testnet/bbsdata.net",
                             fixture::node_list_image({{1, 1}, {2, 2}, {5, 2}}));
        // One status per user, starting with user 1. The image holds a record 0 in front of them,
        // so user n begins at n * kUserRecordSize.
        std::string users =
            fixture::user_list_image({0, 0, 0, wwiv::kUserDeleted, wwiv::kUserInactive, 0});
        // Zeroes the first five bytes of record 6, where its name starts. The status stays 0 as
        // for users 1 to 3, so only the missing name sets this record apart from an active user.
        users.replace(6 * wwiv::kUserRecordSize, 5, std::string(5, '\0'));
        fixture::write_text(dir_ / "data/user.lst", users);
        // DUPSUB is spelled in small letters on TESTNET in the second sub and in capitals in the
        // first, so finding both takes a comparison that ignores case. On OTHERNET only "Dup Two"
        // carries it, which makes the same subtype unambiguous there.
        fixture::write_text(
            dir_ / "data/subs.json",
            R"({"subs": [{"name": "Other", "filename": "oth", "nets": [{"stype": "OTHSUB", "net_num": 1, "host": 5}]},)"
            R"({"name": "Test", "filename": "tst", "nets": [{"stype": "TESTSUB", "net_num": 0, "host": 2}]},)"
            R"({"name": "Dup One", "filename": "dp1", "nets": [{"stype": "DUPSUB", "net_num": 0, "host": 2}]},)"
            R"({"name": "Dup Two", "filename": "dp2", "nets": [{"stype": "dupsub", "net_num": 0, "host": 5},)"
            R"({"stype": "DUPSUB", "net_num": 1, "host": 5}]}]})");
        // Must come before the load below. It also lets the tests expect relative file names such
        // as testnet/P-0-0.NET.
        chdir_ = std::make_unique<fixture::ScopedChdir>(dir_.path());
        // A failure here returns from this SetUp only. A derived SetUp still runs to its end, and
        // GoogleTest then skips the test body.
        ASSERT_EQ(wwiv::load_bbs_configuration(config_).status, wwiv::LoadStatus::ok);
        // Set in memory after the load, so it is known only to calls that are handed config_. The
        // netmail cases compare their addressees with this address.
        config_.networks.records[2].fido_address = "21:1/100";
    }

    // Plans the request as if sent on the network with this index, passing the record's own name
    // along with it. The index is not checked, so it has to be 0, 1 or 2 with this tree.
    wwiv::Planned plan(const wwiv::TrafficRequest& request, int network = 0) {
        return wwiv::plan_traffic(
            {config_, network, config_.networks.records[static_cast<std::size_t>(network)].name},
            request);
    }

    // Turns user and node pairs into an e-mail request, in the order given: {4, 1} is user 4 at
    // node 1. Nothing is looked up here, so users that do not exist can be put in.
    static wwiv::TrafficRequest email(std::vector<wwiv::Addressee> to) {
        wwiv::TrafficRequest request{.kind = Kind::email};
        for (const wwiv::Addressee& a : to)
            request.to.push_back({.kind = Kind::email, .to = a});
        return request;
    }

    // The order of these members matters: they are destroyed in reverse, so chdir_ goes while the
    // directory object it was made from still exists.
    fixture::TempDir dir_;
    std::unique_ptr<fixture::ScopedChdir> chdir_;
    wwiv::Configuration config_;
};

// Gives an empty string when nothing was refused. The case tables can therefore use one field for
// both outcomes, and a failed assertion can print the reason.
std::string first_refusal(const wwiv::Planned& planned) {
    return planned.refusals.empty() ? std::string() : planned.refusals.front().sentence;
}

// What WWIV would drop is refused before anything is written, with the
// real reason; what it delivers goes, each case in both front ends alike.
TEST_F(TrafficPlan, RefusesWhatWwivWouldDropWithTheRealReason) {
    // One request with the network to send it on and what should come of it. The part is compared
    // only when a refusal is expected, so in the planned cases its value has no effect.
    struct Case {
        const char* what;
        wwiv::TrafficRequest request;
        int network;
        std::string sentence;  // empty: planned
        Part part;
    };
    // The three netmail requests differ only in the ftn field; the name still reads 21:1/100 in
    // all of them. That other_ftn is planned, and own_point is refused as 21:1/100.5, shows that
    // the decision rests on ftn and not on the address in the name.
    wwiv::TrafficRequest own_ftn{.kind = Kind::netmail};
    own_ftn.to.push_back({.kind = Kind::netmail,
                          .to = {0, wwiv::kFtnGatewayNode},
                          .name = "Me (21:1/100)",
                          .ftn = wwiv::FtnAddress{21, 1, 100, 0}});
    wwiv::TrafficRequest own_point = own_ftn;
    own_point.to[0].ftn->point = 5;
    wwiv::TrafficRequest other_ftn = own_ftn;
    other_ftn.to[0].ftn = wwiv::FtnAddress{21, 1, 101, 0};
    // Several cases come in pairs where one value decides. User 4 is refused at node 1 and goes at
    // node 2; NOSUCH goes with host 5 and is refused with host 1. The FIDONET post repeats the
    // refused NOSUCH request, but there the network's type has to be named before the host.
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
        {"two subs with one subtype on one network: neither is meant",
         {.kind = Kind::post, .sub = "DupSub", .title = "T"},
         0,
         "DUPSUB names two subs: \"Dup One\" and \"Dup Two\"",
         Part::sub},
        {"one of them alone on another network goes",
         {.kind = Kind::post, .sub = "DUPSUB", .title = "T"},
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
        // An empty sentence stands for "no refusal", so this also catches a request that should go
        // but was refused, and shows the reason.
        EXPECT_EQ(first_refusal(planned), c.sentence);
        // A plan and a refusal exclude each other: the plan has to be there exactly when no
        // sentence is expected.
        EXPECT_EQ(planned.plan.has_value(), c.sentence.empty());
        if (!c.sentence.empty()) {
            EXPECT_EQ(planned.refusals.front().part, c.part);
        }
    }
}

// vxnet --to CAROL@1 --to 4@1 --to 99@1: each refusal said, nothing sent;
// the name is network2's to find.
TEST_F(TrafficPlan, EveryAddresseeIsCheckedAndEachRefusalKept) {
    // Both addressees are at this node, so both can be checked against user.lst: 4 is deleted
    // there and 99 is past its end.
    wwiv::TrafficRequest request = email({{4, 1}, {99, 1}});
    // Put in front, so a refusal of the name would come out as the first one. Three addressees and
    // two refusals, starting with user 4, show that the name passed without a lookup.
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
    // The same request with force set still has no plan, since neither refusal is one that force
    // can lift.
    EXPECT_FALSE(plan(request).plan);
    // Node 99 is not among 1, 2 and 5. With force the sentence moves from the refusals to the
    // plan's warnings and keeps its forceable mark, so a front end can still tell which kind it
    // was.
    const wwiv::Planned forced =
        plan({.kind = Kind::ssm, .to = {{.kind = Kind::ssm, .to = {1, 99}}}, .force = true});
    ASSERT_TRUE(forced.plan);
    ASSERT_EQ(forced.plan->warnings.size(), 1u);
    EXPECT_EQ(forced.plan->warnings[0].sentence, "Node @99 is not in TESTNET's node list");
    EXPECT_TRUE(forced.plan->warnings[0].forceable);
}

// A plan says where each packet goes and how the sysop is told it went.
TEST_F(TrafficPlan, APlanHoldsThePacketsTheFileAndTheSentences) {
    // No host is given and the subtype is in small letters. Both are filled in from subs.json,
    // which gives host @2 and the spelling TESTSUB.
    const wwiv::Planned post = plan({.kind = Kind::post, .sub = "testsub", .title = "Hi"});
    ASSERT_TRUE(post.plan) << first_refusal(post);
    EXPECT_EQ(post.plan->stype, "TESTSUB");
    // The host comes first and this node's own copy second. The packets and the told entries below
    // follow the same order.
    EXPECT_EQ(post.plan->nodes, (std::vector<std::uint16_t>{2, 1}));
    EXPECT_EQ(post.plan->file, "testnet/P-0-0.NET");
    EXPECT_EQ(post.plan->done(), "Posted to TESTSUB @2 on TESTNET");
    const std::string text = "Body\r\n";
    // Planning chose the addressees; composing adds the text and the sender and makes one packet
    // for each node in the plan, here two.
    const wwiv::Publication out =
        wwiv::compose_plan(*post.plan, {.own_node = 1, .sysop_name = "SYSOP", .text = text});
    ASSERT_EQ(out.packets.size(), 2u);
    EXPECT_EQ(out.packets[0].header.to_node, 2);
    EXPECT_EQ(out.packets[1].header.to_node, 1);
    ASSERT_EQ(out.told.size(), 2u);
    EXPECT_EQ(out.told[0].described, "post to TESTSUB @2");
    EXPECT_EQ(out.told[1].described, "post to TESTSUB @1");

    const wwiv::Planned users = plan({.kind = Kind::all_users, .title = "All"});
    // Users 4, 5 and 6 are left out without a warning. Mail to every user skips inactive user 5,
    // although e-mail addressed to that user directly is planned.
    ASSERT_TRUE(users.plan);
    // The record without a name is no user; the deleted and inactive are not mailed.
    EXPECT_EQ(users.plan->users, (std::vector<std::uint16_t>{1, 2, 3}));
    EXPECT_EQ(users.plan->done(), "Sent to 3 users of TESTNET");
    EXPECT_TRUE(users.plan->warnings.empty());
    const wwiv::Publication mailing =
        wwiv::compose_plan(*users.plan, {.own_node = 1, .sysop_name = "SYSOP", .text = text});
    ASSERT_EQ(mailing.packets.size(), 3u);
    // Packets follow the order of the user list, so the third is for user 3. They go to node 1,
    // this node, as these are its own users.
    EXPECT_EQ(mailing.packets[2].header.to_user, 3);
    EXPECT_EQ(mailing.packets[2].header.to_node, 1);
    // A mailing is reported once for all its packets, unlike the post above with one entry per
    // packet.
    ASSERT_EQ(mailing.told.size(), 1u);
    // The one entry has to account for all three packets, headers included. Multiplying the first
    // packet's size by three works because the packets carry the same text and differ only in
    // their addressee.
    EXPECT_EQ(mailing.told[0].bytes,
              3 * (wwiv::kPacketHeaderSize + mailing.packets[0].header.length));

    const wwiv::Planned sysops = plan({.kind = Kind::all_sysops, .title = "Sysops"});
    ASSERT_TRUE(sysops.plan);
    // The node list holds 1, 2 and 5; this node, @1, is left out.
    EXPECT_EQ(sysops.plan->nodes, (std::vector<std::uint16_t>{2, 5}));
    EXPECT_EQ(sysops.plan->done(), "Sent to the sysops of 2 nodes on TESTNET");
}

// Users past #65535 cannot be addressed: said before sending, with how many.
TEST_F(TrafficPlan, UsersPastWhatAPacketAddressesAreSaidBeforeSending) {
    // Sparse: users 1 to 3 as before, and five named ones from #65536 on.
    const std::string file = dir_ / "data/user.lst";
    // Grows the file from 7 records to 65541, numbers 0 to 65540. The added part reads as zeros,
    // so records 7 to 65535 have no name and count as no users, like user 6.
    ASSERT_EQ(::truncate(file.c_str(), 65541 * static_cast<off_t>(wwiv::kUserRecordSize)), 0);
    const int fd = ::open(file.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    // The image for one user is record 0 followed by record 1. Cutting off the first leaves a
    // single named, active record to copy.
    const std::string named = fixture::user_list_image({0}).substr(wwiv::kUserRecordSize);
    // Writes records 65536 to 65540, five in all, which is the count the warning has to give. The
    // loop variable is an off_t so that the file offset is computed in that type.
    for (off_t number = 65536; number <= 65540; ++number) {
        ASSERT_EQ(::pwrite(fd, named.data(), named.size(),
                           number * static_cast<off_t>(wwiv::kUserRecordSize)),
                  static_cast<ssize_t>(named.size()));
    }
    ::close(fd);
    const wwiv::Planned planned = plan({.kind = Kind::all_users, .title = "All"});
    ASSERT_TRUE(planned.plan);
    // The plan holds 16-bit user numbers, in which 65537 would wrap to 1 and 65538 to 2. The list
    // must therefore stay at the three real users, with nobody mailed twice.
    EXPECT_EQ(planned.plan->users, (std::vector<std::uint16_t>{1, 2, 3}));
    ASSERT_EQ(planned.plan->warnings.size(), 1u);
    EXPECT_EQ(planned.plan->warnings[0].sentence,
              "5 active users past #65535 get nothing: a packet addresses users up to #65535");
    // This warning comes with a plan made without force, and force could not change it: the limit
    // lies in the packet's format.
    EXPECT_FALSE(planned.plan->warnings[0].forceable);
}

// ---------------------------------------------------------------------------
// Sub add and drop requests: the host found as WWIV's BBS finds it.

class SubRequestPlan : public TrafficPlan {
  protected:
    // The configuration is already loaded when the files are replaced here, so these tests depend
    // on the planner reading subs.json at the time it plans.
    void SetUp() override {
        TrafficPlan::SetUp();
        // HOSTED has host 0, the mark of a sub hosted on this system, while SELF names this node's
        // own number as its host. The two are refused with different sentences. LISTED, MAILSUB
        // and LATER are left out here, so they can be found only in the lists below.
        fixture::write_text(
            dir_ / "data/subs.json",
            R"({"subs": [{"name": "Test", "filename": "tst", "nets": [{"stype": "TESTSUB", "net_num": 0, "host": 2}]},)"
            R"({"name": "Hosted", "filename": "hst", "nets": [{"stype": "HOSTED", "net_num": 0, "host": 0}]},)"
            R"({"name": "Self", "filename": "slf", "nets": [{"stype": "SELF", "net_num": 0, "host": 1}]}]})");
        // The first line for a sub gives its host; LISTED's second line,
        // at another host, is not looked at.
        fixture::write_text(dir_ / "testnet/subs.lst",
                            "LISTED 5 R Listed sub\nMAILSUB 2 T Asked by mail\nlisted 2 R Again\n"
                            "TESTSUB 2 R Test sub\n");
        // LATER is in this file alone, so a search that ended with subs.lst would not find its
        // host.
        fixture::write_text(dir_ / "testnet/subs.1", "LATER 2 R In the second list\n");
    }
    // A host of 0 means that none was typed, which leaves the planner to find it.
    static wwiv::TrafficRequest request(std::string sub, std::uint16_t host = 0,
                                        Kind kind = Kind::sub_add) {
        return {.kind = kind, .sub = std::move(sub), .host = host};
    }
};

// Checks the order in which a host is chosen: the one typed, then the one in subs.json, then the
// one in the network's sub lists.
TEST_F(SubRequestPlan, ARequestGoesToTheHostTypedElseCarriedElseListed) {
    struct Case {
        const char* what;
        wwiv::TrafficRequest request;
        std::uint16_t host;
        std::string stype;
        bool note;  // the sub is not set up here
    };
    const Case cases[] = {
        {"carried here, hosted by @2", request("TESTSUB"), 2, "TESTSUB", false},
        {"typed in small letters: sent in capitals", request("testsub"), 2, "TESTSUB", false},
        {"the host typed comes first", request("TESTSUB", 5), 5, "TESTSUB", false},
        {"from subs.lst, case ignored", request("listed"), 5, "LISTED", true},
        {"from subs.1", request("LATER"), 2, "LATER", true},
        {"a drop needs no note", request("LISTED", 0, Kind::sub_drop), 5, "LISTED", false},
        {"not listed: the host typed takes the request", request("NOSUCH", 5), 5, "NOSUCH", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const wwiv::Planned planned = plan(c.request);
        ASSERT_TRUE(planned.plan) << first_refusal(planned);
        ASSERT_EQ(planned.plan->packets.size(), 1u);
        EXPECT_EQ(planned.plan->packets[0].kind->kind, c.request.kind);
        EXPECT_EQ(planned.plan->packets[0].to.node, c.host);
        // Requests are addressed to user 1 at the host, whichever way the host was found.
        EXPECT_EQ(planned.plan->packets[0].to.user, 1);
        EXPECT_EQ(planned.plan->stype, c.stype);
        // A note does not stop the plan. It is due when an add names a sub that subs.json does not
        // carry; the drop of LISTED, equally uncarried, gets none.
        ASSERT_EQ(planned.plan->notes.size(), c.note ? 1u : 0u);
        if (c.note) {
            EXPECT_EQ(planned.plan->notes[0].sentence,
                      c.stype +
                          " is not set up here on TESTNET: until WWIV's sub editor carries it, its "
                          "posts go to dead.net");
        }
    }
}

TEST_F(SubRequestPlan, WhatNoHostWouldFileIsRefusedWithItsReason) {
    // The two flags say what could get past the refusal: forceable means sending it with force,
    // mailable means sending the host an e-mail instead. Most cases allow neither, hence the
    // defaults.
    struct Case {
        const char* what;
        wwiv::TrafficRequest request;
        int network;
        std::string sentence;
        Part part;
        bool forceable = false;
        bool mailable = false;
    };
    // A typed host does not help HOSTED, since being hosted here is decided first. TESTSUBS has
    // eight letters, one too many. TEST_SUB also has eight characters, and an underscore besides.
    // MAILSUB is the mailable case: its line in subs.lst has T where the others have R.
    const Case cases[] = {
        {"hosted here", request("HOSTED"), 0,
         "HOSTED is hosted here on TESTNET: there is no host to ask", Part::sub},
        {"hosted here, another host typed", request("hosted", 5), 0,
         "HOSTED is hosted here on TESTNET: there is no host to ask", Part::sub},
        {"its host is this node", request("SELF"), 0,
         "@1 is this node: a request for SELF goes to the node that hosts it", Part::host},
        {"this node typed", request("NOSUCH", 1), 0,
         "@1 is this node: a request for NOSUCH goes to the node that hosts it", Part::host},
        {"no host anywhere", request("NOSUCH"), 0,
         "--host is needed: NOSUCH is in neither subs.json nor subs.lst", Part::host},
        {"a host the node list does not know", request("NOSUCH", 99), 0,
         "Node @99 is not in TESTNET's node list", Part::node, true},
        {"a host that takes no automatic requests", request("MAILSUB"), 0,
         "@2 takes no automatic requests for MAILSUB: testnet/subs.lst lists it without R",
         Part::host, false, true},
        {"not a subtype", request("TEST_SUB", 2), 0,
         "TEST_SUB is not a subtype: 1 to 7 letters and digits", Part::sub},
        {"too long for a subtype", request("TESTSUBS", 2), 0,
         "TESTSUBS is not a subtype: 1 to 7 letters and digits", Part::sub},
        {"an FTN network", request("TESTSUB", 2), 2, "FIDONET is not a WWIVnet network",
         Part::network},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Running each case both ways proves that force lifts only the refusal marked forceable;
        // the others have to come back unchanged.
        for (const bool force : {false, true}) {
            wwiv::TrafficRequest typed = c.request;
            typed.force = force;
            const wwiv::Planned planned = plan(typed, c.network);
            // Only the unknown node @99 gets here. The sentence that refused it without force is
            // now the plan's single warning.
            if (force && c.forceable) {
                ASSERT_TRUE(planned.plan) << first_refusal(planned);
                ASSERT_EQ(planned.plan->warnings.size(), 1u);
                EXPECT_EQ(planned.plan->warnings[0].sentence, c.sentence);
                continue;
            }
            ASSERT_FALSE(planned.plan) << "force " << force;
            // Exactly one reason is wanted, so a request that breaks one rule must not bring up
            // further refusals that merely follow from it.
            ASSERT_EQ(planned.refusals.size(), 1u) << first_refusal(planned);
            const wwiv::Refusal& refusal = planned.refusals[0];
            EXPECT_EQ(refusal.sentence, c.sentence);
            EXPECT_EQ(refusal.part, c.part);
            EXPECT_EQ(refusal.forceable, c.forceable);
            EXPECT_EQ(refusal.mailable, c.mailable);
        }
    }
}

// The packet as WWIV's BBS writes it, or the e-mail it offers instead.
TEST_F(SubRequestPlan, TheRequestOrItsEMailIsWhatWwivsBbsWrites) {
    const wwiv::Planned add = plan(request("testsub"));
    ASSERT_TRUE(add.plan) << first_refusal(add);
    EXPECT_EQ(add.plan->done(), "Sent the add request to @2 for TESTSUB on TESTNET");
    const wwiv::Publication out =
        wwiv::compose_plan(*add.plan, {.own_node = 1, .sysop_name = "SYSOP", .timestamp = 77});
    ASSERT_EQ(out.packets.size(), 1u);
    // The sender is this node and user 1, although the compose call was given only the node number
    // and a name. The length counts the body alone: seven letters of TESTSUB and a closing zero
    // byte make 8.
    const wwiv::PacketHeader& h = out.packets[0].header;
    EXPECT_EQ(h.to_node, 2);
    EXPECT_EQ(h.to_user, 1);
    EXPECT_EQ(h.from_node, 1);
    EXPECT_EQ(h.from_user, 1);
    EXPECT_EQ(h.main_type, 16);
    EXPECT_EQ(h.minor_type, 0);
    EXPECT_EQ(h.list_length, 0);
    EXPECT_EQ(h.length, 8u);
    std::string text;
    // A packet keeps its body as a list of pieces, so the pieces have to be joined before the text
    // can be compared.
    for (std::string_view piece : out.packets[0].pieces)
        text += piece;
    // The explicit length keeps the zero byte in the expected string. Without it the string would
    // end after seven characters and not match.
    EXPECT_EQ(text, std::string("TESTSUB\0", 8));
    EXPECT_EQ(out.told[0].described, "sub add request to @2 for TESTSUB");

    // MAILSUB's host takes no automatic requests, so this drop would be refused as mailable.
    // Setting by_mail turns it into a plan whose packet is an ordinary e-mail, although the
    // request's kind is still sub_drop.
    wwiv::TrafficRequest by_mail = request("MAILSUB", 0, Kind::sub_drop);
    by_mail.by_mail = true;
    const wwiv::Planned mail = plan(by_mail);
    ASSERT_TRUE(mail.plan) << first_refusal(mail);
    ASSERT_EQ(mail.plan->packets.size(), 1u);
    EXPECT_EQ(mail.plan->packets[0].kind->kind, Kind::email);
    const wwiv::Publication mailed =
        wwiv::compose_plan(*mail.plan, {.own_node = 1, .sysop_name = "SYSOP"});
    ASSERT_EQ(mailed.packets.size(), 1u);
    EXPECT_EQ(mailed.packets[0].header.main_type, 2);
    EXPECT_EQ(mailed.packets[0].header.to_user, 1);
    EXPECT_EQ(mailed.packets[0].header.to_node, 2);
    // The string still holds the add request's body, which would otherwise stand in front of this
    // one and fail the comparison of the start.
    text.clear();
    for (std::string_view piece : mailed.packets[0].pieces)
        text += piece;
    // The title is 31 characters and is closed by a zero byte, so 32 has to be given for that byte
    // to be compared too.
    EXPECT_TRUE(text.starts_with(std::string("Sub type MAILSUB - DROP request\0", 32))) << text;
    EXPECT_TRUE(text.ends_with("\r\nPlease drop @1 from the subscribers of MAILSUB.\r\n")) << text;
    EXPECT_EQ(mailed.told[0].described, "e-mail to #1 @2");
}

// ---------------------------------------------------------------------------
// Echo posts on an FTN network: the gateway, and a copy here when carried.

class EchoPlan : public TrafficPlan {
  protected:
    // Replaces subs.json with areas on network 2, whose host is the gateway node 32765. ONTEST is
    // the exception: it is carried on TESTNET only.
    void SetUp() override {
        TrafficPlan::SetUp();
        fixture::write_text(
            dir_ / "data/subs.json",
            R"({"subs": [{"name": "FSX", "filename": "fsx", "nets": [{"stype": "FSX_GEN", "net_num": 2, "host": 32765}]},)"
            R"({"name": "Mixed", "filename": "mix", "nets": [{"stype": "Mixed_Tag", "net_num": 2, "host": 32765}]},)"
            R"({"name": "Elsewhere", "filename": "els", "nets": [{"stype": "ONTEST", "net_num": 0, "host": 2}]},)"
            R"({"name": "Twice A", "filename": "tw1", "nets": [{"stype": "TWICE", "net_num": 2, "host": 32765}]},)"
            R"({"name": "Twice B", "filename": "tw2", "nets": [{"stype": "TWICE", "net_num": 2, "host": 32765}]}]})");
        // Writes one uplink file per tag, named n<tag>.net in the network's folder. ONTEST and
        // TWICE get one as well, so that what happens to them is decided by subs.json and not by a
        // missing uplink.
        for (const char* tag : {"FSX_GEN", "Mixed_Tag", "FREE", "ONTEST", "TWICE"})
            fixture::write_text(dir_ / ("fido/n" + std::string(tag) + ".net"), "21:1/200\n");
        // The file exists but holds just a line break. It has a refusal of its own, distinct from
        // that of a tag without a file.
        fixture::write_text(dir_ / "fido/nEMPTY.net", "\n");
    }
    // Always sets a title, so a test that needs none has to clear it. An empty name leaves the
    // choice to the planner, which then addresses the post to "All".
    static wwiv::TrafficRequest echo(std::string tag, std::string to = {}) {
        return {
            .kind = Kind::echomail, .sub = std::move(tag), .title = "T", .to_name = std::move(to)};
    }
};

TEST_F(EchoPlan, AnEchoPostGoesToTheGatewayAndToThisNodeWhenTheAreaIsCarried) {
    struct Case {
        const char* what;
        wwiv::TrafficRequest request;
        std::vector<std::uint16_t> nodes;
        std::string stype;
        std::string to;
    };
    // The second node, 1, is the copy for this system and appears only if the area is carried on
    // this very network; ONTEST is carried, but on another one. A carried tag takes its spelling
    // from subs.json, as Mixed_Tag does, while an uncarried one is put in capitals: "free" becomes
    // FREE.
    const Case cases[] = {
        {"carried here, typed in small letters", echo("fsx_gen"), {32765, 1}, "FSX_GEN", "All"},
        {"spelled as subs.json spells it",
         echo("MIXED_TAG", "Jane Roe"),
         {32765, 1},
         "Mixed_Tag",
         "Jane Roe"},
        {"not carried here: the uplinks alone", echo("free"), {32765}, "FREE", "All"},
        {"carried on another network only", echo("ONTEST"), {32765}, "ONTEST", "All"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const wwiv::Planned planned = plan(c.request, 2);
        ASSERT_TRUE(planned.plan) << first_refusal(planned);
        EXPECT_EQ(planned.plan->nodes, c.nodes);
        EXPECT_EQ(planned.plan->stype, c.stype);
        EXPECT_EQ(planned.plan->fido_to, c.to);
        EXPECT_EQ(planned.plan->file, "fido/P-0-0.NET");
        EXPECT_EQ(planned.plan->done(), "Posted to " + c.stype + " on FIDONET");
    }

    const wwiv::Planned planned = plan(echo("fsx_gen", "Jane Roe"), 2);
    ASSERT_TRUE(planned.plan);
    const std::string body = "Bye for now.\r\n";
    const wwiv::Publication out = wwiv::compose_plan(
        *planned.plan, {.own_node = 1, .sysop_name = "SYSOP", .text = body, .written = {}});
    ASSERT_EQ(out.packets.size(), 2u);
    EXPECT_EQ(out.packets[0].header.to_node, 32765);
    EXPECT_EQ(out.packets[1].header.to_node, 1);
    // The copy for this node has to hold the same text as the one for the gateway; only the node
    // in the header differs.
    for (const wwiv::OutgoingPacket& packet : out.packets) {
        EXPECT_EQ(packet.header.to_user, 0);
        EXPECT_EQ(packet.header.main_type, 26);
        std::string text;
        for (std::string_view piece : packet.pieces)
            text += piece;
        // The ten bytes are the tag, a zero byte, the title "T" and another zero byte: 7 + 1 + 1 +
        // 1.
        EXPECT_TRUE(text.starts_with(std::string("FSX_GEN\0T\0", 10)));
        // The literals are split after \x04 because a hex escape takes every hex digit that
        // follows. Written in one piece, the 0 and F of "0FidoAddr" would become part of the
        // escape.
        EXPECT_TRUE(
            text.ends_with("\r\n\x04"
                           "0FidoAddr: Jane Roe\r\n\x04"
                           "0PID: " +
                           wwiv::program_id() + "\r\nBye for now.\r\n"))
            << ::testing::PrintToString(text);
    }
    EXPECT_EQ(out.told[0].described, "echomail to FSX_GEN @32765");
    EXPECT_EQ(out.told[1].described, "echomail to FSX_GEN @1");
}

// Every case but the last is sent on the FTN network, so the refusal comes from the tag, the
// addressee or the title and not from the kind of network.
TEST_F(EchoPlan, WhatNetworkfWouldSendNowhereOrWwivWouldNotTakeIsRefused) {
    struct Case {
        const char* what;
        wwiv::TrafficRequest request;
        int network;
        std::string sentence;
        Part part;
    };
    wwiv::TrafficRequest untitled = echo("FSX_GEN");
    untitled.title.clear();
    // The lengths sit one past their limits: 41 characters for a tag that may have 40, and 37 for
    // a name that may have 36. The bracketed address fails for its '('. "empty" is typed in small
    // letters, and the refusal names the file found in capitals, nEMPTY.net.
    const Case cases[] = {
        {"no uplinks' file", echo("NOLINK"), 2,
         "No uplink for NOLINK: there is no fido/nNOLINK.net; networkf would send it nowhere",
         Part::sub},
        {"an empty one", echo("empty"), 2,
         "No uplink for EMPTY: fido/nEMPTY.net lists none; networkf would send it nowhere",
         Part::sub},
        {"a tag too long", echo(std::string(41, 'A')), 2,
         "The area tag has 41 characters; WWIV takes at most 40", Part::sub},
        {"a blank in the tag", echo("FSX GEN"), 2,
         "\"FSX GEN\" is not an area tag: letters, digits and punctuation, without a blank, / or "
         "\\",
         Part::sub},
        {"a name networkf would cut", echo("FSX_GEN", "Bob (21:1/5)"), 2,
         "The addressee's name is 1 to 36 characters, without a '(' or a line break", Part::user},
        {"a name too long", echo("FSX_GEN", std::string(37, 'n')), 2,
         "The addressee's name is 1 to 36 characters, without a '(' or a line break", Part::user},
        {"no title", untitled, 2, "A post needs a title", Part::title},
        {"two subs carrying the tag", echo("TWICE"), 2,
         "TWICE names two subs: \"Twice A\" and \"Twice B\"", Part::sub},
        {"a WWIVnet network", echo("FSX_GEN"), 0, "TESTNET is not an FTN network", Part::network},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const wwiv::Planned planned = plan(c.request, c.network);
        ASSERT_FALSE(planned.plan);
        // Guards the index below. Only the first refusal is compared, so a request may bring
        // further ones.
        ASSERT_FALSE(planned.refusals.empty());
        EXPECT_EQ(planned.refusals[0].sentence, c.sentence);
        EXPECT_EQ(planned.refusals[0].part, c.part);
        EXPECT_FALSE(planned.refusals[0].forceable);
    }
    // The network refuses the kind before anything is typed.
    EXPECT_EQ(wwiv::network_refusal(Kind::echomail, config_.networks.records[0], "TESTNET"),
              "TESTNET is not an FTN network");
    // An empty string is the answer for a network that takes this kind.
    EXPECT_EQ(wwiv::network_refusal(Kind::echomail, config_.networks.records[2], "FIDONET"), "");
}

// The rows: every kind has its own, and one that has none is no other's.
TEST(PacketKindRows, EachKindItsRowAndNoneForAKindWithout) {
    // Asks for each kind by its number and checks that the row returned is marked with that same
    // kind. A row left out or in the wrong place would show up here.
    for (std::size_t i = 0; i < wwiv::kKindCount; ++i)
        EXPECT_EQ(static_cast<std::size_t>(wwiv::packet_kind(static_cast<Kind>(i)).kind), i);
    // One past the last kind has to throw, rather than hand back some other kind's row.
    EXPECT_THROW(wwiv::packet_kind(static_cast<Kind>(wwiv::kKindCount)), std::out_of_range);
    EXPECT_STREQ(wwiv::packet_kind(Kind::post).title_needed, "A post needs a title");
    // A null title_needed means that the kind can go without a title; otherwise it is the sentence
    // used for the refusal.
    EXPECT_EQ(wwiv::packet_kind(Kind::email).title_needed, nullptr);
}

// The run policy: the program of each pass, its arguments as started.
TEST_F(TrafficPlan, TheRunPolicyGivesEachPassItsProgramAndTheCommandAsStarted) {
    // Gives TESTNET a packet file and FIDONET a local.net. OTHERNET gets nothing, which is why no
    // program is due for it below.
    fixture::write_text(dir_ / "testnet/P-0-0.NET", "x");
    fixture::write_text(dir_ / "fido/local.net", "x");
    fixture::write_text(dir_ / "NETWORKC", "#!/bin/sh\n");
    ASSERT_EQ(::chmod((dir_ / "NETWORKC").c_str(), 0755), 0);
    const wwiv::NetworkTable& networks = config_.networks;
    const auto first = wwiv::program_run(wwiv::NetworkPass::route, networks, 0);
    ASSERT_TRUE(first);
    EXPECT_STREQ(first->program, "NETWORK1");
    // The program name is also the first argument, as a started process expects, and the network's
    // index follows after a dot: ".0" for TESTNET, ".2" for FIDONET.
    EXPECT_EQ(first->argv, (std::vector<std::string>{"NETWORK1", ".0"}));
    EXPECT_EQ(first->command(), "NETWORK1 .0");
    EXPECT_FALSE(wwiv::program_run(wwiv::NetworkPass::deliver, networks, 0));
    EXPECT_FALSE(wwiv::program_run(wwiv::NetworkPass::route, networks, 1));
    const auto ftn = wwiv::program_run(wwiv::NetworkPass::route, networks, 2);
    ASSERT_TRUE(ftn);
    // The path is an optional of its own inside the result, so it is checked separately. It is
    // tested only for NETWORKC, the one program this test puts in the tree.
    ASSERT_TRUE(ftn->path);
    EXPECT_EQ(ftn->command(), "NETWORKC --bindir=. .2");
    // The same network that got a program for the route pass gets none for the deliver pass, so
    // the answer depends on the pass as well as on the network.
    EXPECT_FALSE(wwiv::program_run(wwiv::NetworkPass::deliver, networks, 2));
}

}  // namespace
