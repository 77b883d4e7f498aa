// Whether a packet can reach its addressee: the network's type and its node list.
#include "wwiv/traffic/addressee.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/bbs_fixture.h"

namespace {

using wwiv::NetworkType;
using wwiv::NetworkTypeCode;
using wwiv::Reach;

constexpr std::uint16_t kOwnNode = 5;

wwiv::NetworkRecord network_of(NetworkTypeCode type, std::string directory = "net/") {
    wwiv::NetworkRecord network;
    network.type = type;
    network.name = "TESTNET";
    network.directory = std::move(directory);
    network.own_node = kOwnNode;
    return network;
}

// Nodes 1 and 7 with routes, 9 listed without one; the own node 5 is not listed.
wwiv::NodeList sample_list() {
    return wwiv::NodeList::decode(fixture::node_list_image({{1, 1}, {7, 1}, {9, 0xFFFF}}));
}

TEST(CheckAddressee, OnlyAWwivnetNetworkCarriesThePackets) {
    const wwiv::NodeList nodes = sample_list();
    const NetworkTypeCode types[] = {NetworkType::ftn, NetworkType::internet, NetworkType::news,
                                     NetworkTypeCode(NetworkTypeCode::kUnknown),
                                     NetworkTypeCode(7)};
    for (NetworkTypeCode type : types) {
        SCOPED_TRACE(wwiv::describe(type));
        const wwiv::NetworkRecord network = network_of(type);
        // Whatever the node, even the own one, and with or without a list.
        for (std::uint16_t node : {std::uint16_t{1}, kOwnNode, std::uint16_t{0}}) {
            EXPECT_EQ(wwiv::check_addressee(network, node, &nodes), Reach::not_wwivnet);
            EXPECT_EQ(wwiv::check_addressee(network, node, nullptr), Reach::not_wwivnet);
        }
    }
}

TEST(CheckAddressee, OnAWwivnetNetworkTheNodeListDecides) {
    const wwiv::NetworkRecord network = network_of(NetworkType::wwivnet);
    const wwiv::NodeList nodes = sample_list();
    const wwiv::NodeList empty = wwiv::NodeList::decode({});
    struct Case {
        std::uint16_t node;
        const wwiv::NodeList* list;
        Reach expected;
    };
    const Case cases[] = {
        {1, &nodes, Reach::reachable},
        {7, &nodes, Reach::reachable},
        {9, &nodes, Reach::no_route},
        {99, &nodes, Reach::unknown_node},
        {65535, &nodes, Reach::unknown_node},
        {kOwnNode, &nodes, Reach::reachable},  // not in the list, still this system
        {0, &nodes, Reach::reachable},
        // An empty list is a list: it knows no node.
        {1, &empty, Reach::unknown_node},
        {kOwnNode, &empty, Reach::reachable},
        // No list at all: nothing to go by, every node counts.
        {99, nullptr, Reach::reachable},
        {9, nullptr, Reach::reachable},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(wwiv::check_addressee(network, c.node, c.list), c.expected)
            << "node " << c.node << (c.list == nullptr ? " without a list" : "");
    }
}

TEST(CheckAddressee, ReadsTheNodeListInTheNetworksFolderAtEachCall) {
    fixture::TempDir root;
    fixture::ScopedChdir inside(root.path());
    fixture::make_directories("Net/TestNet");
    const wwiv::NetworkRecord network = network_of(NetworkType::wwivnet, "NET\\TESTNET");

    EXPECT_EQ(wwiv::check_addressee(network, 99), Reach::reachable);  // no list yet
    fixture::write_bytes("Net/TestNet/bbsdata.net", fixture::node_list_image({{1, 1}}));
    EXPECT_EQ(wwiv::check_addressee(network, 99), Reach::unknown_node);
    EXPECT_EQ(wwiv::check_addressee(network, 1), Reach::reachable);
    EXPECT_EQ(wwiv::check_addressee(network, kOwnNode), Reach::reachable);
    // Compiled again by WWIV meanwhile, now with node 99.
    fixture::write_bytes("Net/TestNet/bbsdata.net", fixture::node_list_image({{1, 1}, {99, 1}}));
    EXPECT_EQ(wwiv::check_addressee(network, 99), Reach::reachable);

    // The folder of an FTN network is not looked at.
    const wwiv::NetworkRecord fido = network_of(NetworkType::ftn, "NET\\TESTNET");
    EXPECT_EQ(wwiv::check_addressee(fido, 1), Reach::not_wwivnet);
}

}  // namespace
