// n<STYPE>.net: the subscribers of a hosted sub, read as WWIV reads them.
#include "wwiv/tree/subscribers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/bbs_fixture.h"

namespace {

using fixture::TempDir;
using Nodes = std::vector<std::uint16_t>;

// Checks how the text of a subscriber file becomes a list of node numbers, and how that file is
// found on disk. The table in wwiv_cases drives SubscriberParser twice, once with the whole text
// and once in pieces, always in the order feed, then finish. The ReadSubscribers tests then go
// through read_subscribers with real files in a temporary network directory, looking at the
// status, the nodes and the stopped flag.
const std::string kFixtures = std::string(VORTELIX_SOURCE_DIR) + "/tests/fixtures/wwiv5";

// A literal's bytes, 0 bytes included.
template <std::size_t N>
std::string raw(const char (&text)[N]) {
    // N counts the literal's terminator, hence the minus one. Building the string from the pointer
    // alone would end it at the first 0 byte, the very byte these cases are about.
    return std::string(text, N - 1);
}

// nodes is the expected result in ascending order without repeats, so "3\n5\n2\n" is listed as 2,
// 3, 5. stopped is set where a number too large for 64 bits ended the reading; nodes read before
// it are still kept.
struct Case {
    const char* what;
    std::string text;
    Nodes nodes;
    bool stopped = false;
};

// Each answer is what the kit's `wwivutil net subscribers` gave for a file of
// that text: WWIV's own reader, the one network2 uses (a post to a hosted sub
// with subscribers "3", "-1", "5", "abc", "0" and "70000" went on to 3, 5 and
// 65535; with a number past 64 bits after the 3, to 3 alone).
const std::vector<Case>& wwiv_cases() {
    // Negatives wrap as unsigned 64-bit numbers: -1 becomes 2 to the 64th minus 1, which is above
    // 65535 and counts as 65535, while -18446744073709551615 wraps to 1. For the cut at 4095
    // bytes, 4093 blanks and "123" give a first piece ending in "12" and a second holding "3",
    // hence nodes 3 and 12. Some literals are split in two so that a following digit is not taken
    // into the \x or \0 escape.
    static const std::vector<Case> cases = {
        {"one a line", "3\n5\n2\n", {2, 3, 5}},
        {"CR LF", "3\r\n5\r\n", {3, 5}},
        {"CR CR LF", "5\r\r\n", {5}},
        {"no final newline", "3\n12", {3, 12}},
        {"each once", "3\n3\n3\n2\n", {2, 3}},
        {"blank lines", "\n\n3\n \n\t\n", {3}},
        {"blanks around", "  \t 9 \n\v11\n\f4\n", {4, 9, 11}},
        {"CR alone does not end a line", "7\r8\n", {7}},
        {"a line starting with CR", "3\n\r4\n", {3, 4}},
        {"junk is no node",
         "abc\n0x10\n+-5\n- 5\n\x1a"
         "5\n",
         {}},
        {"junk after digits is ignored", "2x\n12 13\n1e3\n1.5\n5\x1a\n", {1, 2, 5, 12}},
        {"a leading plus and zeros", "+7\n010\n", {7, 10}},
        {"zero is skipped", "0\n-0\n00\n", {}},
        {"above 65535 counts as 65535", "65535\n65536\n70000\n4294967296\n", {65535}},
        {"negatives wrap in 64 bits", "-1\n -3\n-65536\n", {65535}},
        {"the most negative that wraps to 1", "-18446744073709551615\n", {1}},
        {"the largest 64-bit number", "18446744073709551615\n", {65535}},
        {"past 64 bits ends the reading", "3\n18446744073709551616\n4\n", {3}, true},
        {"past 64 bits, negative", "3\n-99999999999999999999\n5\n", {3}, true},
        {"a 0 byte ends the line",
         raw("1\0"
             "2\n6\0\n"),
         {1, 6}},
        {"a 0 byte before the number",
         raw("\0"
             "5\n"),
         {}},
        {"an FTN address is its zone", "21:1/1\n", {21}},
        // fgets into 4096 bytes: 4095 at most, so a longer line is read as
        // several, each a line of its own.
        {"a 4095-byte line, then the rest", std::string(4095, 'x') + "7\n", {7}},
        {"a 4096-byte line runs on", std::string(4096, 'x') + "7\n", {}},
        {"a 4095th byte that is a digit", std::string(4094, 'x') + "7\n", {}},
        {"two pieces later", std::string(8190, 'x') + "7\n", {7}},
        {"a number across the cut", std::string(4093, ' ') + "123\n", {3, 12}},
        {"a long run of blanks", std::string(100000, ' ') + "5\n", {5}},
        {"digits after long junk", "5" + std::string(5000, 'x') + "\n6\n", {5, 6}},
    };
    return cases;
}

// A last line without a newline is complete only when finish is called, so the nodes are taken
// from its return value.
TEST(SubscriberParser, ReadsEachLineAsWwivDoes) {
    for (const Case& c : wwiv_cases()) {
        SCOPED_TRACE(c.what);
        wwiv::SubscriberParser parser;
        parser.feed(c.text);
        EXPECT_EQ(parser.finish(), c.nodes);
        EXPECT_EQ(parser.stopped(), c.stopped);
    }
}

TEST(SubscriberParser, TheSameHoweverTheBytesArrive) {
    for (const Case& c : wwiv_cases()) {
        SCOPED_TRACE(c.what);
        // Pieces of one byte split numbers and CR LF pairs; 4095 and 4096 fall on and just past
        // the line limit. The limit has to be counted from the start of a line, not from the start
        // of a piece.
        for (std::size_t piece : {1u, 2u, 7u, 4095u, 4096u}) {
            SCOPED_TRACE(piece);
            wwiv::SubscriberParser parser;
            // substr shortens the last piece by itself when fewer than piece bytes are left.
            for (std::size_t at = 0; at < c.text.size(); at += piece)
                parser.feed(std::string_view(c.text).substr(at, piece));
            EXPECT_EQ(parser.finish(), c.nodes);
        }
    }
    EXPECT_EQ(wwiv::parse_subscribers(""), Nodes{});
}

// The name is "n", the subtype as given, then ".net". Folding the case would name a different file
// wherever the file system tells case apart.
TEST(SubscriberFileName, KeepsTheSubtypesCase) {
    // network2 named the file so when it took a sub-add request for HostSub.
    EXPECT_EQ(wwiv::subscriber_file_name("HostSub"), "nHostSub.net");
    EXPECT_EQ(wwiv::subscriber_file_name("1234"), "n1234.net");
}

class ReadSubscribers : public ::testing::Test {
  protected:
    // GoogleTest makes a new fixture object for each test, so each starts with its own root_ and
    // an empty testnet directory.
    void SetUp() override { fixture::make_directories(root_ / "testnet"); }
    std::string in_net(std::string_view name) const {
        return root_ / ("testnet/" + std::string(name));
    }

    TempDir root_;
};

TEST_F(ReadSubscribers, TheFileNetwork2Wrote) {
    // network2 wrote it after sub-add requests from @3 and @5.
    std::filesystem::copy_file(kFixtures + "/nHostSub.net", in_net("nHostSub.net"));
    // The directory is given with a trailing slash here and without one in the tests below; the
    // path in read.file must not end up with two.
    const wwiv::Subscribers read = wwiv::read_subscribers(root_ / "testnet/", "HostSub");
    EXPECT_EQ(read.status, wwiv::Subscribers::Status::ok);
    EXPECT_EQ(read.nodes, (Nodes{3, 5}));
    EXPECT_FALSE(read.stopped);
    EXPECT_EQ(read.file, in_net("nHostSub.net"));
}

TEST_F(ReadSubscribers, OnlyTheExactNameIsTheSubsFile) {
    // Told a post for HostSub, network2 read nHostSub.net and none of these.
    fixture::write_text(in_net("nhostsub.net"), "7\n");
    fixture::write_text(in_net("NHOSTSUB.NET"), "5\n");
    wwiv::Subscribers read = wwiv::read_subscribers(root_ / "testnet", "HostSub");
    // Both files differ from nHostSub.net in letter case alone, and neither may stand in for it.
    EXPECT_EQ(read.status, wwiv::Subscribers::Status::missing);
    EXPECT_TRUE(read.nodes.empty());

    fixture::write_text(in_net("nHostSub.net"), "3\n");
    read = wwiv::read_subscribers(root_ / "testnet", "HostSub");
    EXPECT_EQ(read.status, wwiv::Subscribers::Status::ok);
    EXPECT_EQ(read.nodes, Nodes{3});
    // The folder, as WWIV stores it, in any letter case.
    fixture::ScopedChdir in_root(root_.path());
    read = wwiv::read_subscribers("TESTNET\\", "HostSub");
    EXPECT_EQ(read.nodes, Nodes{3});
    EXPECT_EQ(read.file, "testnet/nHostSub.net");
}

TEST_F(ReadSubscribers, WhatIsNoFileOrNoName) {
    std::filesystem::create_directory(in_net("nDIR.net"));
    struct Case {
        std::string stype;
        wwiv::Subscribers::Status status;
    };
    // A folder in its place is there, and said to be one.
    const Case cases[] = {
        {"NONE", wwiv::Subscribers::Status::missing},
        {"DIR", wwiv::Subscribers::Status::unreadable},
        {"../x", wwiv::Subscribers::Status::bad_name},
        {"a\\b", wwiv::Subscribers::Status::bad_name},
        {std::string("A\0B", 3), wwiv::Subscribers::Status::bad_name},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stype);
        const wwiv::Subscribers read = wwiv::read_subscribers(root_ / "testnet", c.stype);
        EXPECT_EQ(read.status, c.status);
        EXPECT_TRUE(read.nodes.empty());
        if (c.status == wwiv::Subscribers::Status::unreadable) {
            EXPECT_EQ(read.failure.text(),
                      "cannot be opened for reading: It is a folder, not a regular file");
        }
    }
}

TEST_F(ReadSubscribers, AFileOfAnySizeInOnePass) {
    // Every node from 1 to 65535, seven times over in a 3 MB file, read
    // across many of the reader's blocks.
    std::string text;
    for (int round = 0; round < 7; ++round) {
        // Counts down so that the file is in descending order and the ascending result has to come
        // from the reader. The unsigned counter ends the loop on reaching 0.
        for (unsigned node = 65535; node >= 1; --node)
            text += std::to_string(node) + "\r\n";
    }
    fixture::write_text(in_net("nBIG.net"), text);
    wwiv::Subscribers read = wwiv::read_subscribers(root_ / "testnet", "BIG");
    ASSERT_EQ(read.status, wwiv::Subscribers::Status::ok);
    ASSERT_EQ(read.nodes.size(), 65535u);
    EXPECT_EQ(read.nodes.front(), 1);
    EXPECT_EQ(read.nodes.back(), 65535);

    // The oversized number stands between two full copies, so the 65535 nodes must come from the
    // first. The status stays ok; stopped alone tells that the rest was not read.
    fixture::write_text(in_net("nBIG.net"), text + "99999999999999999999\n" + text);
    read = wwiv::read_subscribers(root_ / "testnet", "BIG");
    EXPECT_EQ(read.status, wwiv::Subscribers::Status::ok);
    EXPECT_TRUE(read.stopped);
    EXPECT_EQ(read.nodes.size(), 65535u);
}

TEST_F(ReadSubscribers, ALastLineWithoutItsNewlineCountsToo) {
    struct Case {
        const char* text;
        Nodes nodes;
        bool stopped;
    };
    // In the second case the oversized number is ended by the end of the file, so stopped must
    // also be right when it is set by the very last line.
    const Case cases[] = {
        {"3\n4", {3, 4}, false},
        {"3\n99999999999999999999", {3}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        fixture::write_text(in_net("nLAST.net"), c.text);
        const wwiv::Subscribers read = wwiv::read_subscribers(root_ / "testnet", "LAST");
        EXPECT_EQ(read.nodes, c.nodes);
        EXPECT_EQ(read.stopped, c.stopped);
    }
}

}  // namespace
