// The network table and the current network.
#include "app/network.h"

#include <gtest/gtest.h>

#include "support/bbs_fixture.h"

namespace {

using fixture::NetworkEntry;

class NetworkTest : public ::testing::Test {
  protected:
    void TearDown() override {
        app::network_table = app::NetworkTable{};
        app::current_network = app::CurrentNetwork{};
    }

    void use_table(const std::vector<NetworkEntry>& networks) {
        records_ = fixture::networks_image(networks);
        app::network_table.count = static_cast<std::int16_t>(networks.size());
        app::network_table.records = networks.empty() ? nullptr : records_.data();
    }

    static void expect_current(int index) {
        const std::uint8_t* record = app::network_table.records + index * 100;
        EXPECT_EQ(app::current_network.index, index);
        // References into the record, not copies.
        EXPECT_EQ(app::current_network.name, reinterpret_cast<const char*>(record + 1));
        EXPECT_EQ(app::current_network.directory, reinterpret_cast<const char*>(record + 17));
        EXPECT_EQ(app::current_network.own_node, app::network_own_node(index));
        EXPECT_TRUE(app::network_is_current());
    }

    fixture::Bytes records_;
};

const std::vector<NetworkEntry> kThree = {
    {"WWIVnet", "NET\\WWIVNET\\", 1},
    {"FidoNet", "NET\\FIDO\\", 65535},
    {"TestNet", "testnet/", 4242},
};

TEST_F(NetworkTest, WithAnEmptyTableNothingBecomesCurrent) {
    use_table({});
    app::select_network(0);
    EXPECT_EQ(app::current_network.index, 0);
    EXPECT_EQ(app::current_network.own_node, 0);
    EXPECT_EQ(app::current_network.name, nullptr);
    EXPECT_EQ(app::current_network.directory, nullptr);
    EXPECT_FALSE(app::network_is_current());
    EXPECT_EQ(app::current_name(), "(null)");
    EXPECT_EQ(app::current_directory(), "");
}

TEST_F(NetworkTest, SelectingMakesTheRecordCurrent) {
    use_table(kThree);
    for (int i : {0, 2, 1, 1}) {
        app::select_network(static_cast<std::int16_t>(i));
        expect_current(i);
        EXPECT_EQ(app::current_name(), kThree[i].name);
        EXPECT_EQ(app::current_directory(), kThree[i].directory);
        EXPECT_EQ(app::current_network.own_node, kThree[i].own_node);
    }
}

TEST_F(NetworkTest, OutOfRangeNumbersChangeNothing) {
    use_table(kThree);
    app::select_network(2);
    for (int i : {5, 3, -1, -32768, 32767}) {
        app::select_network(static_cast<std::int16_t>(i));
        expect_current(2);
    }
}

TEST_F(NetworkTest, OwnNodeIsUnsignedLittleEndian) {
    use_table({{"A", "a/", 65535}, {"B", "b/", 0x0102}});
    EXPECT_EQ(app::network_own_node(0), 65535);
    EXPECT_EQ(app::network_own_node(1), 0x0102);
    app::select_network(0);
    EXPECT_EQ(app::current_network.own_node, 65535);
}

TEST_F(NetworkTest, FieldsWithoutNulStopAtTheirWidth) {
    const std::string name16 = "ABCDEFGHIJKLMNOP";
    const std::string dir69(69, 'd');
    use_table({{name16, dir69, 0x4141}, {"next", "next/", 2}});
    EXPECT_EQ(app::network_name(0), name16);
    EXPECT_EQ(app::network_directory(0), dir69);
    app::select_network(0);
    EXPECT_EQ(app::current_name(), name16);
    EXPECT_EQ(app::current_directory(), dir69);
    EXPECT_EQ(app::network_name(1), "next");
}

TEST_F(NetworkTest, AccessorsOutsideTheTableAreEmpty) {
    use_table(kThree);
    EXPECT_EQ(app::network_name(3), "");
    EXPECT_EQ(app::network_directory(-1), "");
    EXPECT_EQ(app::network_own_node(3), 0);
}

}  // namespace
