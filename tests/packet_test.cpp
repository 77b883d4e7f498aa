// Packet headers, packet file names and appending packets.
#include "wwiv/packets/packet.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "os/files.h"
#include "os/names.h"
#include "support/bbs_fixture.h"
#include "ui/current_network.h"
#include "ui/state.h"

namespace {

using fixture::Bytes;

TEST(PacketHeader, FieldsAreLittleEndianBackToBack) {
    wwiv::PacketHeader header;
    header.to_node = 1;
    header.to_user = 2;
    header.from_node = 3;
    header.from_user = 1;
    header.main_type = 2;
    header.minor_type = 0xA1B2;
    header.list_length = 0xC3D4;
    header.timestamp = 0x11223344;
    header.length = 0x55667788;
    header.method = 0xE5F6;
    const auto bytes = wwiv::encode_header(header);
    const std::array<std::uint8_t, 24> expected = {
        0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x01, 0x00, 0x02, 0x00, 0xB2, 0xA1,
        0xD4, 0xC3, 0x44, 0x33, 0x22, 0x11, 0x88, 0x77, 0x66, 0x55, 0xF6, 0xE5,
    };
    EXPECT_EQ(bytes, expected);
}

TEST(PacketHeader, DecodingGivesBackEveryField) {
    const std::array<std::uint8_t, 25> bytes = {
        0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x01, 0x00, 0x02, 0x00, 0xB2, 0xA1, 0xD4,
        0xC3, 0x44, 0x33, 0x22, 0x11, 0x88, 0x77, 0x66, 0x55, 0xF6, 0xE5, 0xFF,
    };
    const std::optional<wwiv::PacketHeader> header = wwiv::decode_header(bytes);
    ASSERT_TRUE(header);
    EXPECT_EQ(wwiv::encode_header(*header),
              (std::array<std::uint8_t, 24>{0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x01, 0x00,
                                            0x02, 0x00, 0xB2, 0xA1, 0xD4, 0xC3, 0x44, 0x33,
                                            0x22, 0x11, 0x88, 0x77, 0x66, 0x55, 0xF6, 0xE5}));
    EXPECT_EQ(header->to_node, 1);
    EXPECT_EQ(header->minor_type, 0xA1B2);
    EXPECT_EQ(header->timestamp, 0x11223344u);
    EXPECT_EQ(header->length, 0x55667788u);
    EXPECT_EQ(header->method, 0xE5F6);
    EXPECT_FALSE(wwiv::decode_header(std::span(bytes).first(23)));
}

// A packet file as bytes: headers with their lengths, then the texts.
std::string packet(std::uint16_t to_node, std::string_view text, std::uint32_t length) {
    wwiv::PacketHeader header;
    header.to_node = to_node;
    header.main_type = 15;
    header.length = length;
    const auto head = wwiv::encode_header(header);
    return std::string(head.begin(), head.end()) + std::string(text);
}

TEST(ReadPackets, WholeAndDamagedFilesAreTold) {
    const std::string one = packet(1, "Hello", 5);
    const std::string two = packet(2, "", 0);
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::uint16_t> to_nodes;  // of the packets found
        wwiv::PacketDamage damage;
        std::size_t damage_offset;
        std::size_t missing;
    };
    const std::vector<Case> cases = {
        {"empty file", "", {}, wwiv::PacketDamage::none, 0, 0},
        {"one packet", one, {1}, wwiv::PacketDamage::none, 0, 0},
        {"two packets, the second without text", one + two, {1, 2}, wwiv::PacketDamage::none, 0, 0},
        {"stray bytes after the last packet",
         one + "xyz",
         {1},
         wwiv::PacketDamage::short_header,
         one.size(),
         0},
        {"a header cut short",
         one + two.substr(0, 23),
         {1},
         wwiv::PacketDamage::short_header,
         one.size(),
         0},
        {"a text cut short",
         one + packet(3, "Hel", 5),
         {1, 3},
         wwiv::PacketDamage::short_text,
         one.size(),
         2},
        {"a length far past the end",
         packet(4, "abc", 0xFFFFFFFF),
         {4},
         wwiv::PacketDamage::short_text,
         0,
         0xFFFFFFFFu - 3},
    };
    for (const Case& c : cases) {
        const wwiv::PacketFile file = wwiv::read_packets(c.bytes);
        std::vector<std::uint16_t> to_nodes;
        for (const wwiv::ReadPacket& p : file.packets)
            to_nodes.push_back(p.header.to_node);
        EXPECT_EQ(to_nodes, c.to_nodes) << c.what;
        EXPECT_EQ(file.damage, c.damage) << c.what;
        EXPECT_EQ(file.whole(), c.damage == wwiv::PacketDamage::none) << c.what;
        if (c.damage != wwiv::PacketDamage::none) {
            EXPECT_EQ(file.damage_offset, c.damage_offset) << c.what;
            EXPECT_EQ(file.missing, c.missing) << c.what;
        }
    }
    const std::string cut = one + packet(3, "Hel", 5);
    const wwiv::PacketFile file = wwiv::read_packets(cut);
    EXPECT_EQ(file.packets[0].text, "Hello");
    EXPECT_EQ(file.packets[1].offset, one.size());
    EXPECT_EQ(file.packets[1].text, "Hel");
}

// A post that WWIV's network software sends to several systems names them in
// a list between header and text; length counts the text alone.
TEST(ReadPackets, ANodeListBetweenHeaderAndTextIsSkippedAsWwivReadsIt) {
    wwiv::PacketHeader post;
    post.main_type = 26;
    post.list_length = 3;
    post.length = 4;
    const auto head = wwiv::encode_header(post);
    const std::string list = {2, 0, 5, 0, 9, 1};
    const std::string listed = std::string(head.begin(), head.end()) + list + "Post";
    const std::string after = packet(7, "Hi", 2);

    const std::string bytes = listed + after;  // the views point into it
    const wwiv::PacketFile file = wwiv::read_packets(bytes);
    ASSERT_TRUE(file.whole());
    ASSERT_EQ(file.packets.size(), 2u);
    EXPECT_EQ(file.packets[0].list, (std::vector<std::uint16_t>{2, 5, 265}));
    EXPECT_EQ(file.packets[0].text, "Post");
    EXPECT_EQ(file.packets[1].offset, listed.size());
    EXPECT_EQ(file.packets[1].header.to_node, 7);
    EXPECT_EQ(file.packets[1].text, "Hi");

    // A list cut short: the list and the whole text are missing from there.
    const std::string cut_bytes = after + listed.substr(0, 24 + 3);
    const wwiv::PacketFile cut = wwiv::read_packets(cut_bytes);
    EXPECT_EQ(cut.damage, wwiv::PacketDamage::short_text);
    EXPECT_EQ(cut.damage_offset, after.size());
    EXPECT_EQ(cut.missing, 3u + 4u);
    ASSERT_EQ(cut.packets.size(), 2u);
    EXPECT_EQ(cut.packets[1].list, std::vector<std::uint16_t>{2});
    EXPECT_EQ(cut.packets[1].text, "");
}

class PacketFileTest : public ::testing::Test {
  protected:
    void SetUp() override { chdir_ = std::make_unique<fixture::ScopedChdir>(dir_.path()); }
    void TearDown() override {
        chdir_.reset();
        ui::config.networks = wwiv::NetworkTable{};
        ui::current_network = ui::CurrentNetwork{};
    }

    // Makes a one-network table with that stored directory current.
    void use_directory(const std::string& stored) {
        ui::config.networks = fixture::network_table({{"TestNet", stored, 7}});
        ui::select_network(0);
    }

    static wwiv::PacketHeader header_for(std::uint32_t length) {
        wwiv::PacketHeader header;
        header.to_node = 1;
        header.to_user = 2;
        header.from_node = 7;
        header.from_user = 1;
        header.main_type = 2;
        header.timestamp = 786000000;
        header.length = length;
        return header;
    }

    static Bytes packet_bytes(const wwiv::PacketHeader& header, std::string_view text) {
        const auto head = wwiv::encode_header(header);
        // Sized once: g++ 12 sees a false out-of-bounds copy in a growing insert.
        Bytes bytes(head.size() + text.size());
        std::copy(head.begin(), head.end(), bytes.begin());
        std::copy(text.begin(), text.end(),
                  bytes.begin() + static_cast<std::ptrdiff_t>(head.size()));
        return bytes;
    }

    fixture::TempDir dir_;
    std::unique_ptr<fixture::ScopedChdir> chdir_;
};

TEST_F(PacketFileTest, TheFirstFreeNumberIsTakenFillingGaps) {
    struct Case {
        const char* what;
        std::vector<std::string> present;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"empty folder", {}, "net/P-0-0.NET"},
        {"gap at 1", {"P-0-0.NET", "P-0-2.NET"}, "net/P-0-1.NET"},
        {"0 to 9 taken",
         {"P-0-0.NET", "P-0-1.NET", "P-0-2.NET", "P-0-3.NET", "P-0-4.NET", "P-0-5.NET", "P-0-6.NET",
          "P-0-7.NET", "P-0-8.NET", "P-0-9.NET"},
         "net/P-0-10.NET"},
        {"lower-case names count", {"p-0-0.net", "P-0-1.net"}, "net/P-0-2.NET"},
        {"other names do not", {"P-0-00.NET", "P-1-0.NET", "LOCAL.NET"}, "net/P-0-0.NET"},
    };
    use_directory("net/");
    for (const Case& c : cases) {
        std::filesystem::remove_all("net");
        fixture::make_directories("net");
        for (const std::string& name : c.present)
            fixture::write_text("net/" + name, "x");
        EXPECT_EQ(wwiv::next_packet_name(ui::current_directory()), c.expected) << c.what;
    }
}

// Whatever holds a name takes it: a folder, FIFO or dangling link named
// P-0-0.NET can never take a packet, and choosing it again would fail every send.
TEST_F(PacketFileTest, AnyEntryOfThatNameTakesIt) {
    struct Case {
        const char* what;
        std::function<void(const std::string&)> make;
    };
    const Case cases[] = {
        {"a folder", [](const std::string& at) { fixture::make_directories(at); }},
        {"a FIFO", [](const std::string& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0644), 0); }},
        {"a dangling link",
         [](const std::string& at) { std::filesystem::create_symlink("nowhere", at); }},
        {"a link to a file",
         [](const std::string& at) {
             fixture::write_text("elsewhere", "x");
             std::filesystem::create_symlink("../elsewhere", at);
         }},
        {"an unreadable file",
         [](const std::string& at) {
             fixture::write_text(at, "x");
             std::filesystem::permissions(at, std::filesystem::perms::none);
         }},
    };
    use_directory("net/");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all("net");
        std::filesystem::remove("elsewhere");
        fixture::make_directories("net");
        c.make("net/p-0-0.net");
        EXPECT_EQ(wwiv::next_packet_name(ui::current_directory()), "net/P-0-1.NET");
    }
    // A folder that took the chosen name meanwhile sends the packet on to
    // the next free one.
    fixture::make_directories("net/P-0-5.NET");
    const os::Result<std::string> sent = wwiv::append_packet("net/P-0-5.NET", header_for(0), {});
    EXPECT_EQ(sent, std::string("net/P-0-1.NET")) << sent.reason();
}

// A link planted under the chosen name (while the editor ran, say) must not
// carry the packet to its target: as root, that could be any file. The
// packet takes the next free name instead.
TEST_F(PacketFileTest, ALinkUnderThePacketNameGetsNothingAndItsTargetStaysUntouched) {
    struct Case {
        const char* target;
        bool target_exists;
    };
    const Case cases[] = {{"../victim", true}, {"../victim", false}};
    fixture::make_directories("net");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target_exists ? "to a file" : "to a file yet to be made");
        std::filesystem::remove("victim");
        if (c.target_exists)
            fixture::write_text("victim", "root's own");
        std::filesystem::create_symlink(c.target, "net/P-0-0.NET");
        const std::string_view pieces[] = {"packet text"};
        const os::Result<std::string> sent =
            wwiv::append_packet("net/P-0-0.NET", header_for(11), pieces);
        EXPECT_EQ(sent, std::string("net/P-0-1.NET")) << sent.reason();
        if (c.target_exists) {
            EXPECT_EQ(fixture::read_bytes("victim"), fixture::bytes_of("root's own"));
        } else {
            EXPECT_FALSE(std::filesystem::exists("victim"));
        }
        EXPECT_TRUE(std::filesystem::is_symlink("net/P-0-0.NET"));
        EXPECT_EQ(fixture::read_bytes("net/P-0-1.NET"),
                  packet_bytes(header_for(11), "packet text"));
        std::filesystem::remove("net/P-0-0.NET");
        std::filesystem::remove("net/P-0-1.NET");
    }
}

// A lower-case tree with many packets waiting: the name after all of them,
// and a gap among them found.
TEST_F(PacketFileTest, TenThousandLowerCaseFilesGiveTheNextNumber) {
    constexpr int kFiles = 10000;
    use_directory("NET\\");
    fixture::make_directories("net");
    for (int n = 0; n < kFiles; ++n)
        fixture::write_text("net/p-0-" + std::to_string(n) + ".net", "");
    EXPECT_EQ(wwiv::next_packet_name(ui::current_directory()), "NET/P-0-10000.NET");
    std::filesystem::remove("net/p-0-9876.net");
    EXPECT_EQ(wwiv::next_packet_name(ui::current_directory()), "NET/P-0-9876.NET");
}

TEST_F(PacketFileTest, TheNameIsTheStoredDirectoryWithOneSeparator) {
    struct Case {
        const char* stored;
        const char* folder;  // on disk
        const char* expected;
    };
    const Case cases[] = {
        {"NET\\TESTNET\\", "net/testnet", "NET/TESTNET/P-0-0.NET"},
        {"testnet/", "testnet", "testnet/P-0-0.NET"},
        {"testnet", "testnet", "testnet/P-0-0.NET"},
        {"", "", "P-0-0.NET"},
    };
    for (const Case& c : cases) {
        for (const std::string& entry : fixture::list_directory(dir_.path())) {
            std::filesystem::remove_all(entry);
        }
        use_directory(c.stored);
        if (*c.folder != '\0')
            fixture::make_directories(c.folder);
        EXPECT_EQ(wwiv::next_packet_name(ui::current_directory()), c.expected) << c.stored;
        // Existing packets are seen through the stored spelling as well.
        const std::string existing = std::string(c.folder) + (*c.folder ? "/" : "") + "p-0-0.net";
        fixture::write_text(existing, "x");
        std::string second = c.expected;
        second.replace(second.size() - 5, 1, "1");
        EXPECT_EQ(wwiv::next_packet_name(ui::current_directory()), second) << c.stored;
    }
}

TEST_F(PacketFileTest, AnAbsoluteDirectoryIsUsedAsStored) {
    const fixture::TempDir short_folder(fixture::TempDir::Short::path);
    const std::string folder = short_folder / "abs/net";
    fixture::make_directories(folder);
    use_directory(folder);
    EXPECT_EQ(wwiv::next_packet_name(ui::current_directory()), folder + "/P-0-0.NET");
}

TEST_F(PacketFileTest, ChoosingANameTouchesNoFile) {
    use_directory("net/");
    fixture::make_directories("net");
    EXPECT_EQ(wwiv::next_packet_name(ui::current_directory()), "net/P-0-0.NET");
    EXPECT_EQ(wwiv::next_packet_name(ui::current_directory()), "net/P-0-0.NET");
    EXPECT_TRUE(fixture::list_directory(dir_.path() + "/net").empty());
}

TEST_F(PacketFileTest, AppendCreatesTheFileWithHeaderAndPiecesInOrder) {
    use_directory("NET\\");
    fixture::make_directories("Net");
    const std::string name = wwiv::next_packet_name(ui::current_directory());
    const std::string_view pieces[] = {"Sysop #1 @7\r\n", "", "Hello.\r\n"};
    const auto header = header_for(21);
    EXPECT_EQ(wwiv::append_packet(name, header, pieces), std::string("NET/P-0-0.NET"));
    // Nothing else is left in the folder: the temporary name is gone.
    EXPECT_EQ(fixture::list_directory(dir_.path() + "/Net"), std::vector<std::string>{"P-0-0.NET"});
    EXPECT_EQ(fixture::read_bytes("Net/P-0-0.NET"),
              packet_bytes(header, "Sysop #1 @7\r\nHello.\r\n"));
    struct stat st {};
    ASSERT_EQ(::stat("Net/P-0-0.NET", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, os::mode_under_umask(0644));
}

TEST_F(PacketFileTest, APacketWithoutTextIsTheHeaderAlone) {
    ASSERT_TRUE(wwiv::append_packet("P-0-0.NET", header_for(0), {}));
    EXPECT_EQ(fixture::read_bytes("P-0-0.NET"), packet_bytes(header_for(0), ""));
}

// A file that came under the chosen name meanwhile (another writer's, or one
// WWIV's network1 is reading) is never written: the packet takes the next
// free name, and the other file keeps its bytes.
TEST_F(PacketFileTest, AFileThatTookTheNameMeanwhileKeepsItsBytes) {
    const Bytes first = packet_bytes(header_for(5), "first");
    fixture::write_bytes("P-0-0.NET", first);
    fixture::write_bytes("P-0-1.NET", first);
    const std::string_view pieces[] = {"second"};
    EXPECT_EQ(wwiv::append_packet("P-0-0.NET", header_for(6), pieces), std::string("P-0-2.NET"));
    EXPECT_EQ(fixture::read_bytes("P-0-0.NET"), first);
    EXPECT_EQ(fixture::read_bytes("P-0-1.NET"), first);
    EXPECT_EQ(fixture::read_bytes("P-0-2.NET"), packet_bytes(header_for(6), "second"));
    EXPECT_EQ(fixture::list_directory(dir_.path()),
              (std::vector<std::string>{"P-0-0.NET", "P-0-1.NET", "P-0-2.NET"}));
}

TEST_F(PacketFileTest, AppendFailsWithTheSystemsReasonWhenTheFolderIsMissing) {
    const os::Result<std::string> sent = wwiv::append_packet("nosuch/P-0-0.NET", header_for(0), {});
    EXPECT_FALSE(sent);
    EXPECT_EQ(sent.value, "nosuch/P-0-0.NET");
    EXPECT_EQ(sent.reason(), "No such file or directory");
    EXPECT_TRUE(fixture::list_directory(dir_.path()).empty());
}

// The names in the folder, and those that WWIV's network1 would take up
// (p*.net in any letter case).
std::vector<std::string> packet_names(const std::string& folder) {
    std::vector<std::string> found;
    for (const std::string& name : fixture::list_directory(folder)) {
        if (name.size() >= 5 && (name[0] == 'p' || name[0] == 'P') &&
            os::same_ignoring_case(name.substr(name.size() - 4), ".net"))
            found.push_back(name);
    }
    return found;
}

std::vector<std::string> temporary_names(const std::string& folder) {
    std::vector<std::string> found;
    for (const std::string& name : fixture::list_directory(folder)) {
        if (wwiv::is_temporary_packet_name(name))
            found.push_back(name);
    }
    return found;
}

// A write cut short by the file size limit, at every byte of the packet, is
// told with the system's reason and leaves nothing behind: no packet file,
// no temporary one. The limit's signal, left at its default as the program
// has it, must not end the program half-way through the packet.
TEST_F(PacketFileTest, AWriteCutShortAtAnyByteLeavesNothing) {
    const std::string text(100, 't');
    const Bytes earlier = packet_bytes(header_for(8), "earlier!");
    fixture::write_bytes("P-0-0.NET", earlier);
    for (rlim_t room = 0; room < 124; ++room) {
        const fixture::ChildResult child = fixture::run_in_child([&] {
            std::signal(SIGXFSZ, SIG_DFL);
            rlimit limit{room, RLIM_INFINITY};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
                ::_exit(99);
            const std::string_view pieces[] = {text};
            const os::Result<std::string> sent =
                wwiv::append_packet("P-0-0.NET", header_for(100), pieces);
            // The report goes to a file too: the limit is lifted first.
            const rlimit none{RLIM_INFINITY, RLIM_INFINITY};
            ::setrlimit(RLIMIT_FSIZE, &none);
            std::printf("%s: %s", sent.value.c_str(), sent.reason().c_str());
            std::fflush(stdout);
            ::_exit(sent ? 0 : 1);
        });
        ASSERT_EQ(child.signal, 0) << "room " << room;
        EXPECT_EQ(child.exit_code, 1) << "room " << room;
        EXPECT_EQ(child.out, "P-0-1.NET: File too large") << "room " << room;
        EXPECT_EQ(fixture::list_directory(dir_.path()), std::vector<std::string>{"P-0-0.NET"})
            << "room " << room;
    }
    EXPECT_EQ(fixture::read_bytes("P-0-0.NET"), earlier);
    // With room for all of it the same packet goes through.
    const fixture::ChildResult child = fixture::run_in_child([&] {
        rlimit limit{124, RLIM_INFINITY};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const std::string_view pieces[] = {text};
        ::_exit(wwiv::append_packet("P-0-0.NET", header_for(100), pieces) ? 0 : 1);
    });
    EXPECT_EQ(child.exit_code, 0);
    EXPECT_EQ(fixture::read_bytes("P-0-1.NET").size(), 124u);
}

// Several packets go out in one file: all of them, or, when the write fails
// anywhere, none of them.
TEST_F(PacketFileTest, SeveralPacketsAreWrittenAllOrNone) {
    const auto as_text = [](const wwiv::PacketHeader& header, std::string_view text) {
        const auto head = wwiv::encode_header(header);
        return std::string(head.begin(), head.end()) + std::string(text);
    };
    const std::string first_text = "first";
    const std::string second_title = std::string("Title") + '\0';
    const std::string second_text = "second";
    const std::vector<wwiv::OutgoingPacket> packets = {
        {header_for(5), {first_text}},
        {header_for(12), {second_title, "", second_text}},
    };
    const Bytes both = fixture::bytes_of(as_text(header_for(5), first_text) +
                                         as_text(header_for(12), second_title + second_text));
    // Room for nothing, for the first packet alone, for half the second.
    for (rlim_t room : {rlim_t{0}, rlim_t{29}, rlim_t{40}, rlim_t{both.size() - 1}}) {
        const fixture::ChildResult child = fixture::run_in_child([&] {
            rlimit limit{room, RLIM_INFINITY};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
                ::_exit(99);
            ::_exit(wwiv::append_packets("P-0-0.NET", packets) ? 0 : 1);
        });
        EXPECT_EQ(child.exit_code, 1) << "room " << room;
        EXPECT_TRUE(fixture::list_directory(dir_.path()).empty()) << "room " << room;
    }
    EXPECT_EQ(wwiv::append_packets("P-0-0.NET", packets), std::string("P-0-0.NET"));
    EXPECT_EQ(fixture::read_bytes("P-0-0.NET"), both);
    // No packets make no file.
    EXPECT_TRUE(wwiv::append_packets("P-0-1.NET", {}));
    EXPECT_EQ(fixture::list_directory(dir_.path()), std::vector<std::string>{"P-0-0.NET"});
}

// Mail to every user: thousands of packets, more than one write's worth
// (1 MiB), read back whole and in order; a failure in a later write leaves
// nothing either.
TEST_F(PacketFileTest, ManyPacketsPastOneWriteAreWrittenWholeOrNotAtAll) {
    constexpr std::size_t kCount = 2500;
    const std::string text(600, 'm');
    std::vector<wwiv::OutgoingPacket> packets;
    for (std::size_t i = 0; i < kCount; ++i) {
        wwiv::PacketHeader header = header_for(static_cast<std::uint32_t>(text.size()));
        header.to_user = static_cast<std::uint16_t>(i + 1);
        packets.push_back({header, {text}});
    }
    const std::size_t size = kCount * (wwiv::kPacketHeaderSize + text.size());
    ASSERT_GT(size, std::size_t{1} << 20);
    const fixture::ChildResult child = fixture::run_in_child([&] {
        rlimit limit{rlim_t{size - 1}, RLIM_INFINITY};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            ::_exit(99);
        ::_exit(wwiv::append_packets("P-0-0.NET", packets) ? 0 : 1);
    });
    EXPECT_EQ(child.exit_code, 1);
    EXPECT_TRUE(fixture::list_directory(dir_.path()).empty());

    ASSERT_EQ(wwiv::append_packets("P-0-0.NET", packets), std::string("P-0-0.NET"));
    const Bytes bytes = fixture::read_bytes("P-0-0.NET");
    const wwiv::PacketFile read = wwiv::read_packets(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    EXPECT_TRUE(read.whole());
    ASSERT_EQ(read.packets.size(), kCount);
    for (std::size_t i = 0; i < kCount; ++i) {
        EXPECT_EQ(read.packets[i].header, packets[i].header) << i;
        EXPECT_EQ(read.packets[i].text, text) << i;
    }
}

// A child process that holds an flock on a file until it is told to let go,
// as WWIV's network1 holds a packet file while it reads it.
class LockHolder {
  public:
    LockHolder(const std::string& path, int operation) {
        int ready[2];
        EXPECT_EQ(::pipe(ready), 0);
        EXPECT_EQ(::pipe(release_), 0);
        std::fflush(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            // Its own copy of the release end would keep the read below from
            // ever seeing the parent let go.
            ::close(release_[1]);
            ::close(ready[0]);
            const int fd = ::open(path.c_str(), O_RDONLY);
            if (fd < 0 || ::flock(fd, operation) != 0)
                ::_exit(1);
            char c = 'x';
            if (::write(ready[1], &c, 1) != 1)
                ::_exit(1);
            ::read(release_[0], &c, 1);
            ::_exit(0);
        }
        ::close(ready[1]);
        char c = 0;
        locked_ = ::read(ready[0], &c, 1) == 1;
        ::close(ready[0]);
    }
    ~LockHolder() {
        ::close(release_[1]);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        ::close(release_[0]);
    }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;
    bool locked() const { return locked_; }

  private:
    pid_t pid_ = -1;
    int release_[2] = {-1, -1};
    bool locked_ = false;
};

// Another program's lock on a packet file (network1 reading it) stops no
// send: the file is neither waited for nor written.
TEST_F(PacketFileTest, ALockAnotherProgramHoldsIsNeverWaitedFor) {
    const Bytes earlier = packet_bytes(header_for(8), "earlier!");
    fixture::write_bytes("P-0-0.NET", earlier);
    const LockHolder holder("P-0-0.NET", LOCK_EX);
    ASSERT_TRUE(holder.locked());
    const std::string_view pieces[] = {"late"};
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(wwiv::append_packet("P-0-0.NET", header_for(4), pieces), std::string("P-0-1.NET"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_EQ(fixture::read_bytes("P-0-0.NET"), earlier);
    EXPECT_EQ(fixture::read_bytes("P-0-1.NET"), packet_bytes(header_for(4), "late"));
}

constexpr wwiv::PublishStep kSteps[] = {wwiv::PublishStep::created, wwiv::PublishStep::written,
                                        wwiv::PublishStep::flushed, wwiv::PublishStep::linked,
                                        wwiv::PublishStep::unlinked};
constexpr const char* kStepNames[] = {"created", "written", "flushed", "linked", "unlinked"};

// What a reader that takes every p*.net finds in the folder: each file holds
// exactly one of the packets written, whole; no two files are one.
void expect_only_whole_packets(const std::string& folder, const std::vector<Bytes>& allowed) {
    std::set<ino_t> inodes;
    for (const std::string& name : packet_names(folder)) {
        const std::string path = folder + "/" + name;
        const Bytes bytes = fixture::read_bytes(path);
        EXPECT_NE(std::find(allowed.begin(), allowed.end(), bytes), allowed.end())
            << name << " holds " << bytes.size() << " bytes";
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_TRUE(inodes.insert(st.st_ino).second) << name << " shares its file";
    }
}

// A writer stopped after each step of its work: a reader sees no packet
// until it is whole; another writer meanwhile neither takes its temporary
// file away nor its name; continued, it finishes under a name of its own.
TEST_F(PacketFileTest, AWriterStoppedAtEveryStepShowsNoReaderAPartFile) {
    fixture::make_directories("net");
    const std::string folder = dir_.path() + "/net";
    const std::string text(3000, 's');
    const std::string_view pieces[] = {text};
    const Bytes stopped_packet = packet_bytes(header_for(3000), text);
    const std::string_view other_pieces[] = {"other"};
    const Bytes other_packet = packet_bytes(header_for(5), "other");
    for (std::size_t i = 0; i < std::size(kSteps); ++i) {
        SCOPED_TRACE(std::string("stopped after ") + kStepNames[i]);
        std::filesystem::remove_all("net");
        fixture::make_directories("net");
        std::fflush(nullptr);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            const wwiv::OutgoingPacket packet{header_for(3000), {pieces[0]}};
            const os::Result<std::string> sent = wwiv::append_packets(
                "net/P-0-0.NET", std::span(&packet, 1), [&](wwiv::PublishStep step) {
                    if (step == kSteps[i])
                        ::raise(SIGSTOP);
                });
            ::_exit(sent ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, WUNTRACED), pid);
        ASSERT_TRUE(WIFSTOPPED(status));

        expect_only_whole_packets(folder, {stopped_packet});
        const bool published =
            kSteps[i] == wwiv::PublishStep::linked || kSteps[i] == wwiv::PublishStep::unlinked;
        EXPECT_EQ(packet_names(folder).size(), published ? 1u : 0u);
        EXPECT_EQ(temporary_names(folder).size(),
                  kSteps[i] == wwiv::PublishStep::unlinked ? 0u : 1u);
        // Another writer with the same first choice, while this one waits.
        const os::Result<std::string> other =
            wwiv::append_packet("net/P-0-0.NET", header_for(5), other_pieces);
        EXPECT_EQ(other, std::string(published ? "net/P-0-1.NET" : "net/P-0-0.NET"));
        EXPECT_EQ(temporary_names(folder).size(),
                  kSteps[i] == wwiv::PublishStep::unlinked ? 0u : 1u)
            << "the stopped writer's file was taken from it";

        ::kill(pid, SIGCONT);
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        expect_only_whole_packets(folder, {stopped_packet, other_packet});
        EXPECT_EQ(packet_names(folder), (std::vector<std::string>{"P-0-0.NET", "P-0-1.NET"}));
        EXPECT_TRUE(temporary_names(folder).empty());
    }
}

// A writer killed after each step leaves no packet but a whole one, and at
// most a temporary file that is never taken for a packet; the next writer
// clears it away and publishes under a name of its own.
TEST_F(PacketFileTest, AWriterKilledAtEveryStepLeavesNoPartFileAndItsLeftoversAreCleared) {
    fixture::make_directories("net");
    const std::string folder = dir_.path() + "/net";
    const std::string_view pieces[] = {"killed"};
    const Bytes killed_packet = packet_bytes(header_for(6), "killed");
    const std::string_view next_pieces[] = {"next"};
    const Bytes next_packet = packet_bytes(header_for(4), "next");
    for (std::size_t i = 0; i < std::size(kSteps); ++i) {
        SCOPED_TRACE(std::string("killed after ") + kStepNames[i]);
        std::filesystem::remove_all("net");
        fixture::make_directories("net");
        const fixture::ChildResult child = fixture::run_in_child([&] {
            const wwiv::OutgoingPacket packet{header_for(6), {pieces[0]}};
            wwiv::append_packets("net/P-0-0.NET", std::span(&packet, 1),
                                 [&](wwiv::PublishStep step) {
                                     if (step == kSteps[i])
                                         ::raise(SIGKILL);
                                 });
        });
        ASSERT_EQ(child.signal, SIGKILL);
        const bool published =
            kSteps[i] == wwiv::PublishStep::linked || kSteps[i] == wwiv::PublishStep::unlinked;
        expect_only_whole_packets(folder, {killed_packet});
        EXPECT_EQ(packet_names(folder).size(), published ? 1u : 0u);
        EXPECT_EQ(temporary_names(folder).size(),
                  kSteps[i] == wwiv::PublishStep::unlinked ? 0u : 1u);

        EXPECT_EQ(wwiv::append_packet(wwiv::next_packet_name("net"), header_for(4), next_pieces),
                  std::string(published ? "net/P-0-1.NET" : "net/P-0-0.NET"));
        expect_only_whole_packets(folder, {killed_packet, next_packet});
        EXPECT_EQ(packet_names(folder).size(), published ? 2u : 1u);
        EXPECT_TRUE(temporary_names(folder).empty());
    }
}

// Sends into a folder of many waiting files: each publication takes the name
// chosen for it, the first free one, gaps first; a spelling of it that came
// in any letter case after the choice is passed over for the next free name
// and left as it is; a dead writer's leftover that the choice saw is cleared.
TEST_F(PacketFileTest, AmongManyFilesEachSendTakesTheFirstFreeName) {
    constexpr int kFiles = 5000;
    fixture::make_directories("net");
    for (int n = 0; n < kFiles; ++n) {
        if (n != 17 && n != 2500)
            fixture::write_text("net/p-0-" + std::to_string(n) + ".net", "");
    }
    fixture::write_text("net/vortelix-dead00.tmp", "left over");
    const auto send = [&] {
        return wwiv::append_packet(wwiv::next_packet_name("net"), header_for(0), {});
    };
    EXPECT_EQ(send(), std::string("net/P-0-17.NET"));
    EXPECT_TRUE(temporary_names("net").empty());

    const std::string chosen = wwiv::next_packet_name("net");
    EXPECT_EQ(chosen, "net/P-0-2500.NET");
    fixture::write_text("net/p-0-2500.Net", "another writer's");
    EXPECT_EQ(wwiv::append_packet(chosen, header_for(0), {}), std::string("net/P-0-5000.NET"));
    EXPECT_EQ(fixture::read_text("net/p-0-2500.Net"), "another writer's");
    EXPECT_FALSE(std::filesystem::exists("net/P-0-2500.NET"));

    EXPECT_EQ(send(), std::string("net/P-0-5001.NET"));
    EXPECT_EQ(fixture::list_directory("net").size(), static_cast<std::size_t>(kFiles + 2));
    EXPECT_EQ(fixture::read_bytes("net/P-0-5001.NET"), packet_bytes(header_for(0), ""));
}

// Only what our writers name their temporary files is ever cleared, and only
// a regular file no writer holds; anything else of the folder stays.
TEST_F(PacketFileTest, ClearingTakesOnlyAbandonedTemporaryFilesOfOurs) {
    fixture::make_directories("net");
    fixture::write_text("elsewhere", "x");
    const std::vector<std::string> kept = {
        "vortelix-abc12.tmp",     // a letter short
        "vortelix-ABC123.tmp",    // capitals: not a name we make
        "vortelix-abc123.tmp.1",  // a suffix more
        "xvortelix-abc123.tmp",  "notes.tmp",
    };
    for (const std::string& name : kept)
        fixture::write_text("net/" + name, "kept");
    std::filesystem::create_symlink("../elsewhere", "net/vortelix-link00.tmp");
    fixture::make_directories("net/vortelix-folder.tmp");
    fixture::write_text("net/vortelix-held00.tmp", "held");
    fixture::write_text("net/vortelix-gone00.tmp", "gone");
    const LockHolder holder("net/vortelix-held00.tmp", LOCK_EX);
    ASSERT_TRUE(holder.locked());

    ASSERT_TRUE(wwiv::append_packet("net/P-0-0.NET", header_for(0), {}));
    std::vector<std::string> expected = kept;
    expected.insert(expected.end(), {"P-0-0.NET", "vortelix-folder.tmp", "vortelix-held00.tmp",
                                     "vortelix-link00.tmp"});
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(fixture::list_directory(dir_.path() + "/net"), expected);
    EXPECT_EQ(fixture::read_text("elsewhere"), "x");
}

}  // namespace
