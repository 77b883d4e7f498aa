// Packet writes that fail at every byte offset of the packet: the file size
// limit, and a full file system (a small tmpfs, where the machine lets us
// mount one). After each failure the folder holds what it held before (a
// file another writer made meanwhile keeps its bytes, the file written for
// the packet is gone again); with room for the whole packet it is published
// whole under a name of its own.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "support/bbs_fixture.h"
#include "support/form_session.h"
#include "ui/email_form.h"
#include "ui/ssm_form.h"
#include "ui/state.h"
#include "wwiv/packets/message.h"
#include "wwiv/packets/packet.h"

namespace {

using namespace form_session;
namespace fs = std::filesystem;

constexpr const char* kText = "Two lines of text\r\nfor the write faults.\r\n";
constexpr std::size_t kTextLength = 42;
// Default title and its 0 byte (53), "SYSOP #1 @5\r\n" (13), the date line (26).
constexpr std::size_t kEmailPacket = 24 + 53 + 13 + 26 + kTextLength;
constexpr const char* kSsm = "Write faults, one byte at a time";
constexpr std::size_t kSsmPacket = 24 + 32;
constexpr const char* kPacketFile = "NET/P-0-0.NET";

// A packet file as another writer left it: one whole packet of `size` bytes.
std::string earlier_packets(std::size_t size) {
    wwiv::PacketHeader header;
    header.to_node = 9;
    header.main_type = wwiv::kMainTypeSsm;
    header.length = static_cast<std::uint32_t>(size - wwiv::kPacketHeaderSize);
    const auto head = wwiv::encode_header(header);
    return std::string(head.begin(), head.end()) + std::string(header.length, 'e');
}

// The child's report goes to a file too: the limit is lifted first.
void lift_size_limit() {
    const rlimit none{RLIM_INFINITY, RLIM_INFINITY};
    ::setrlimit(RLIMIT_FSIZE, &none);
}

std::string read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What the child finds after its try: the other writer's file unchanged (or
// absent, when there was none), and beside it nothing, or one new file
// holding exactly the packet; anything else in the folder (a part file, a
// temporary one left behind) is told.
std::string outcome(const std::string& before, std::size_t packet_size) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator("NET")) {
        if (entry.path().filename() != "hold")
            names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    if (!before.empty()) {
        if (names.empty() || names.front() != "P-0-0.NET")
            return "lost";
        if (read_all(kPacketFile) != before)
            return "changed";
        names.erase(names.begin());
    }
    if (names.empty())
        return "unchanged";
    const std::string ours = before.empty() ? "P-0-0.NET" : "P-0-1.NET";
    if (names.size() == 1 && names.front() == ours) {
        const std::string after = read_all("NET/" + ours);
        if (after.size() == packet_size && wwiv::read_packets(after).whole())
            return "whole";
        return "damaged (" + std::to_string(after.size()) + " bytes)";
    }
    std::string report = "left:";
    for (const std::string& name : names)
        report += " " + name;
    return report;
}

// The sysop's editor: writes the text (with the file size limit lifted, as
// the limit is for the packet), and, for the existing-file case, has another
// writer's packet file appear under the name chosen before it ran.
std::string editor_script(const std::string& existing_from) {
    std::string body =
        "ulimit -f unlimited\n"
        "printf 'Two lines of text\\r\\nfor the write faults.\\r\\n' >\"$1\"\n";
    if (!existing_from.empty())
        body += "mv '" + existing_from + "' NET/P-0-0.NET\n";
    return body;
}

class WriteFaults : public ::testing::Test {
  protected:
    void SetUp() override {
        session = std::make_unique<Session>();
        ui::shell_state = ui::ShellState::running;
        ui::dest_user = 0;
        ui::dest_node = 0;
        // mv for the editor: PATH holds only the session's bin directory.
        for (const char* dir : {"/usr/bin/mv", "/bin/mv"}) {
            if (fs::exists(dir)) {
                fs::create_symlink(dir, session->bin() / "mv");
                break;
            }
        }
    }

    // Runs the e-mail form once in a child whose packet writes may reach
    // `limit` bytes of file size; returns the outcome it found.
    std::string email_with_size_limit(const std::string& before, rlim_t limit) {
        const fixture::ChildResult child = fixture::run_in_child([&] {
            const rlimit fsize{limit, RLIM_INFINITY};
            if (::setrlimit(RLIMIT_FSIZE, &fsize) != 0)
                ::_exit(99);
            push_keys({kF1, 'k'});  // 'k' answers "Unable to write"
            ui::email_form();
            lift_size_limit();
            std::printf("%s", outcome(before, kEmailPacket).c_str());
        });
        EXPECT_EQ(child.exit_code, 0) << child.err;
        return child.out;
    }

    std::unique_ptr<Session> session;
};

TEST_F(WriteFaults, AnEmailCutOffAtEveryByteByTheFileSizeLimit) {
    for (bool existing : {false, true}) {
        SCOPED_TRACE(existing ? "beside a file another writer made meanwhile" : "a new file");
        const std::string before = existing ? earlier_packets(40) : "";
        session->script("ed", editor_script(existing ? session->bin() / "earlier" : ""));
        session->set_editor("ed");
        for (std::size_t room = 0; room <= kEmailPacket; ++room) {
            SCOPED_TRACE("room for " + std::to_string(room) + " bytes");
            fs::remove_all(session->root() / "NET");
            fs::create_directory(session->root() / "NET");
            if (existing)
                session->write("bin/earlier", before);
            EXPECT_EQ(email_with_size_limit(before, room),
                      room == kEmailPacket ? "whole" : "unchanged");
        }
    }
}

TEST_F(WriteFaults, AnSsmCutOffAtEveryByteByTheFileSizeLimit) {
    // A new file, through the form.
    for (std::size_t room = 0; room <= kSsmPacket; ++room) {
        SCOPED_TRACE("new file, room for " + std::to_string(room) + " bytes");
        const fixture::ChildResult child = fixture::run_in_child([&] {
            const rlimit fsize{room, RLIM_INFINITY};
            if (::setrlimit(RLIMIT_FSIZE, &fsize) != 0)
                ::_exit(99);
            push_keys({kTab, kTab});
            push_text(kSsm);
            push_keys({kF1, 'k'});
            ui::ssm_form();
            lift_size_limit();
            std::printf("%s", outcome("", kSsmPacket).c_str());
        });
        EXPECT_EQ(child.exit_code, 0) << child.err;
        EXPECT_EQ(child.out, room == kSsmPacket ? "whole" : "unchanged");
        fs::remove_all(session->root() / "NET");
        fs::create_directory(session->root() / "NET");
    }
    // A file that came into being after the name was chosen: the publication itself.
    const std::string before = earlier_packets(33);
    const wwiv::Ssm ssm = wwiv::compose_ssm({1, 2}, 5, kSsm, 786000000u);
    for (std::size_t room = 0; room <= kSsmPacket; ++room) {
        SCOPED_TRACE("existing file, room for " + std::to_string(room) + " bytes");
        fs::remove_all(session->root() / "NET");
        fs::create_directory(session->root() / "NET");
        session->write(kPacketFile, before);
        const fixture::ChildResult child = fixture::run_in_child([&] {
            const rlimit fsize{room, RLIM_INFINITY};
            if (::setrlimit(RLIMIT_FSIZE, &fsize) != 0)
                ::_exit(99);
            const bool sent =
                static_cast<bool>(wwiv::append_packet(kPacketFile, ssm.header, ssm.pieces()));
            lift_size_limit();
            std::printf("%s%s", sent ? "sent, " : "refused, ", outcome(before, kSsmPacket).c_str());
        });
        EXPECT_EQ(child.out, room == kSsmPacket ? "sent, whole" : "refused, unchanged");
    }
}

// The folder of the packets on a tmpfs that is full but for `free_pages`
// whole pages (a tmpfs allocates whole pages, so a new file fails at its
// first byte or not at all). Set up inside the child, in a mount namespace of
// its own.
constexpr std::size_t kPage = 4096;

enum class Mounted { yes, not_allowed, failed };

// free_pages kReadOnly: the tmpfs is made read-only once the held file is in it.
constexpr std::size_t kReadOnly = ~std::size_t{0};

Mounted mount_full_tmpfs(const std::string& held_file, const std::string& held_bytes,
                         std::size_t free_pages) {
    if (::unshare(CLONE_NEWNS) != 0)
        return Mounted::not_allowed;
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", "NET", "tmpfs", 0, "size=64k,mode=0755") != 0)
        return errno == EPERM ? Mounted::not_allowed : Mounted::failed;
    if (free_pages == kReadOnly) {
        fs::create_directory("NET/hold");
        { std::ofstream(held_file, std::ios::binary) << held_bytes; }
        return ::mount(nullptr, "NET", nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0
                   ? Mounted::yes
                   : Mounted::failed;
    }
    fs::create_directory("NET/hold");
    { std::ofstream(held_file, std::ios::binary) << held_bytes; }
    { std::ofstream("NET/hold/reserve", std::ios::binary) << std::string(free_pages * kPage, 'r'); }
    // Every free page taken, then the filler's own last page filled.
    std::FILE* filler = std::fopen("NET/hold/filler", "wb");
    if (filler == nullptr)
        return Mounted::failed;
    std::setvbuf(filler, nullptr, _IONBF, 0);
    const std::string chunk(kPage, 'f');
    while (std::fwrite(chunk.data(), 1, chunk.size(), filler) == chunk.size()) {
    }
    while (std::fputc('f', filler) != EOF) {
    }
    std::fclose(filler);
    fs::remove("NET/hold/reserve");
    return Mounted::yes;
}

// A full file system, or one that is read-only: the packet's file cannot
// be made or take its first byte, the sysop is told the system's reason, and
// nothing is left of it, beside another writer's file or alone; with one page
// free it is published whole.
TEST_F(WriteFaults, AnEmailOnAFullOrReadOnlyFileSystem) {
    const std::string held = "NET/hold/P-0-0.NET";
    struct Try {
        std::size_t free_pages;
        const char* told;  // the reason on the screen; empty: sent
    };
    const Try tries[] = {
        {0, "No space left on device."}, {kReadOnly, "Read-only file system."}, {1, ""}};
    for (bool existing : {false, true}) {
        for (const Try& t : tries) {
            SCOPED_TRACE(std::string(existing ? "beside another writer's file" : "alone") +
                         ", told " + t.told);
            // On a read-only file system the other writer's file is there before.
            const bool read_only = t.free_pages == kReadOnly;
            session->script("ed", editor_script(existing && !read_only ? held : ""));
            session->set_editor("ed");
            const std::string before = existing ? earlier_packets(kPage - 100) : "";
            const fixture::ChildResult child = fixture::run_in_child([&] {
                const Mounted mounted = mount_full_tmpfs(existing && read_only ? kPacketFile : held,
                                                         existing ? before : "held", t.free_pages);
                if (mounted != Mounted::yes)
                    ::_exit(mounted == Mounted::not_allowed ? 77 : 98);
                push_keys({kF1, 'k'});
                ui::email_form();
                const bool told = *t.told != '\0' && find_on_screen(t.told).has_value();
                std::printf("%s%s", outcome(before, kEmailPacket).c_str(), told ? ", told" : "");
            });
            if (child.exit_code == 77)
                GTEST_SKIP() << "no tmpfs can be mounted here (needs root in a mount namespace)";
            ASSERT_EQ(child.exit_code, 0) << child.err;
            EXPECT_EQ(child.out, *t.told == '\0' ? "whole" : "unchanged, told");
        }
    }
}

}  // namespace
