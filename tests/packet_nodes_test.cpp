// A node list after a packet's header: written as WWIV writes it, read back,
// and the nodes mail for every node's sysop goes to.
#include "wwiv/packets/packet_nodes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/bbs_fixture.h"

namespace {

using fixture::TempDir;
using Nodes = std::vector<std::uint16_t>;

const std::string kFixtures = std::string(VORTELIX_SOURCE_DIR) + "/tests/fixtures/wwiv5";

TEST(EncodeNodeList, SixteenBitsEachLittleEndianInOrder) {
    struct Case {
        Nodes nodes;
        std::string bytes;
    };
    const Case cases[] = {
        {{}, ""},
        {{2, 5}, std::string("\x02\x00\x05\x00", 4)},
        {{0x1234, 0xFFFF, 1}, std::string("\x34\x12\xFF\xFF\x01\x00", 6)},
        {{300, 3}, std::string("\x2C\x01\x03\x00", 4)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(wwiv::encode_node_list(c.nodes), c.bytes);
    }
}

TEST(ListedHeader, ToNodeZeroWithTheCount) {
    wwiv::PacketHeader header;
    header.to_node = 7;
    header.to_user = 1;
    header.from_node = 1;
    header.main_type = 2;
    header.length = 101;
    const std::optional<wwiv::PacketHeader> listed = wwiv::listed_header(header, 3);
    ASSERT_TRUE(listed.has_value());
    wwiv::PacketHeader expected = header;
    expected.to_node = 0;
    expected.list_length = 3;
    EXPECT_EQ(*listed, expected);
    EXPECT_EQ(wwiv::listed_header(header, 65535)->list_length, 65535);
    EXPECT_FALSE(wwiv::listed_header(header, 65536).has_value());
}

// network1 wrote s2.net when it split an e-mail to @2, @3 and @5 of testnet
// (tosys 0, list 2, 3, 5) from @1: @3 went to s3.net alone, @2 and @5 (@5
// through @2) into s2.net with a list of both.
TEST(ListedPacket, AsNetwork1WroteOne) {
    const std::string file = fixture::read_text(kFixtures + "/s2.net");
    const wwiv::PacketFile read = wwiv::read_packets(file);
    ASSERT_TRUE(read.whole());
    ASSERT_EQ(read.packets.size(), 1u);
    const wwiv::ReadPacket& packet = read.packets.front();
    EXPECT_EQ(packet.list, (Nodes{2, 5}));
    EXPECT_EQ(packet.header.to_node, 0);
    EXPECT_EQ(packet.header.to_user, 1);
    EXPECT_EQ(packet.header.length, 101u);
    EXPECT_EQ(packet.text.substr(0, 11), std::string_view("All sysops\0", 11));

    // The same bytes from this side: header, list, text.
    const std::optional<wwiv::PacketHeader> header = wwiv::listed_header(packet.header, 2);
    ASSERT_TRUE(header.has_value());
    const auto head = wwiv::encode_header(*header);
    const std::string again = std::string(head.begin(), head.end()) +
                              wwiv::encode_node_list(Nodes{2, 5}) + std::string(packet.text);
    EXPECT_EQ(again, file);
}

TEST(ListedPacket, AppendedAndReadBack) {
    TempDir dir;
    Nodes nodes;
    for (std::uint16_t n = 2; n < 2000; n += 3)
        nodes.push_back(n);
    const std::string list = wwiv::encode_node_list(nodes);
    const std::string text = std::string("Title\0Sysop #1 @1\r\n", 19) + "date\r\nbody\r\n";
    wwiv::PacketHeader plain;
    plain.to_user = 1;
    plain.from_node = 1;
    plain.from_user = 1;
    plain.main_type = 2;
    plain.timestamp = 1798200000;
    plain.length = static_cast<std::uint32_t>(text.size());
    const std::optional<wwiv::PacketHeader> header = wwiv::listed_header(plain, nodes.size());
    ASSERT_TRUE(header.has_value());
    // A packet with a list, then one without, in one write.
    const wwiv::OutgoingPacket packets[] = {{*header, {list, text}}, {plain, {text}}};
    const std::string name = dir / "P-0-0.NET";
    ASSERT_TRUE(wwiv::append_packets(name, packets));

    const std::string file = fixture::read_text(name);
    const wwiv::PacketFile read = wwiv::read_packets(file);
    ASSERT_TRUE(read.whole());
    ASSERT_EQ(read.packets.size(), 2u);
    EXPECT_EQ(read.packets[0].header, *header);
    EXPECT_EQ(read.packets[0].list, nodes);
    EXPECT_EQ(read.packets[0].text, text);
    EXPECT_EQ(read.packets[1].header, plain);
    EXPECT_TRUE(read.packets[1].list.empty());
    EXPECT_EQ(read.packets[1].text, text);
}

// ---------------------------------------------------------------------------
// The nodes to list

TEST(RoutedNodes, TheKitsTestnetFromNodeOne) {
    // bbsdata.net as network3 compiled testnet: nodes 1, 2, 3 and 5.
    const fixture::Bytes bytes = fixture::read_bytes(kFixtures + "/bbsdata.net");
    const wwiv::NodeList list = wwiv::NodeList::decode(bytes);
    ASSERT_EQ(list.count(), 4u);
    EXPECT_EQ(wwiv::routed_nodes(list, 1), (Nodes{2, 3, 5}));
    EXPECT_EQ(wwiv::routed_nodes(list, 2), (Nodes{1, 3, 5}));
}

TEST(RoutedNodes, OnlyNodesWithARouteAndNeverThisOne) {
    const wwiv::NodeList list = wwiv::NodeList::decode(fixture::node_list_image({
        {9, 1},
        {1, 1},
        {4, wwiv::kNoRoute},  // known, but WWIV found no way there
        {3, 1},
        {0, 1},  // node 0 is this system to WWIV
        {65535, 3},
        {2, 2},
        {3, 1},  // a second record for a node: WWIV keeps the first
    }));
    EXPECT_EQ(wwiv::routed_nodes(list, 1), (Nodes{2, 3, 9, 65535}));
    EXPECT_EQ(wwiv::routed_nodes(list, 9), (Nodes{1, 2, 3, 65535}));
    EXPECT_EQ(wwiv::routed_nodes(wwiv::NodeList{}, 1), Nodes{});
}

}  // namespace
