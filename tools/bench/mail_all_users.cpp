// Time to send one e-mail to each of 10,000 users (one pass over user.lst,
// the packets composed, one packet file published: written under its
// temporary name in writes of at most 1 MiB, flushed to disk, linked) beside
// its floor: reading the same user.lst in the same 64 KB reads and writing a
// file of the same size in one write, flushed to disk as a published file
// must be. Not a test; run by hand.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "median.h"
#include "wwiv/packets/packet_kind.h"
#include "wwiv/traffic/mailing.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRuns = 11;
constexpr int kUsers = 10000;
constexpr std::size_t kTextSizes[] = {200, 4000};
constexpr std::size_t kReadSize = 64 * 1024;

template <typename F>
double median_ms(F&& work) {
    return bench::median_ms(kRuns, work);
}

// Record 0 and kUsers users, each with a name and a security level.
void write_user_list(const fs::path& file) {
    std::vector<char> record(wwiv::kUserRecordSize);
    std::ofstream out(file, std::ios::binary);
    out.write(record.data(), static_cast<std::streamsize>(record.size()));
    for (int i = 1; i <= kUsers; ++i) {
        std::fill(record.begin(), record.end(), '\0');
        const std::string name = "USER " + std::to_string(i);
        std::copy(name.begin(), name.end(), record.begin());
        record[wwiv::kUserSecurityLevelAt] = 10;
        out.write(record.data(), static_cast<std::streamsize>(record.size()));
    }
}

// The job: what vxnet email --all-users and the form do after the text is in.
std::size_t mail_everyone(const std::string& data, const std::string& packet_file,
                          const std::string& text) {
    const wwiv::ActiveUsers users = wwiv::active_users(data);
    const wwiv::PacketKind& kind = wwiv::packet_kind(wwiv::Kind::all_users);
    wwiv::MessageValues values{.to = {users.numbers.front(), 1},
                               .own_node = 1,
                               .sysop_name = "SYSOP",
                               .title = "To every user",
                               .text = text};
    values.reached = users.numbers.size();
    const wwiv::ComposedPacket mail = kind.compose(values);
    if (!wwiv::append_packets(packet_file, wwiv::packets_to_users(mail, users.numbers)))
        std::fprintf(stderr, "the packet file could not be written\n");
    return users.numbers.size();
}

// The floor: user.lst read through once, and a file of `size` bytes written
// in one write from a buffer made beforehand and flushed to disk.
void floor_job(const std::string& user_list, const std::string& file,
               const std::vector<char>& bytes) {
    std::vector<char> run(kReadSize);
    const int in = ::open(user_list.c_str(), O_RDONLY);
    while (::read(in, run.data(), run.size()) > 0) {
    }
    ::close(in);
    const int out = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (::write(out, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
        std::fprintf(stderr, "the floor's file could not be written\n");
    ::fsync(out);
    ::close(out);
}

}  // namespace

int main() {
    std::string pattern = (fs::temp_directory_path() / "vx-mailall-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path root = pattern;
    fs::create_directory(root / "data");
    write_user_list(root / "data" / wwiv::kUserListName);
    const std::string data = (root / "data").string() + "/";
    const std::string user_list = (root / "data" / wwiv::kUserListName).string();
    const std::string packet_file = (root / "P-0-0.NET").string();
    const std::string floor_file = (root / "floor.bin").string();

    std::printf("%7s  %6s  %11s  %10s  %10s  %6s\n", "users", "text", "file bytes", "mail ms",
                "floor ms", "ratio");
    for (std::size_t size : kTextSizes) {
        const std::string text(size, 'x');
        std::size_t sent = 0;
        const double mail = median_ms([&] {
            fs::remove(packet_file);
            sent = mail_everyone(data, packet_file, text);
        });
        const std::uintmax_t bytes = fs::file_size(packet_file);
        const std::vector<char> same(bytes, 'x');
        const double floor = median_ms([&] { floor_job(user_list, floor_file, same); });
        std::printf("%7zu  %6zu  %11ju  %10.2f  %10.2f  %6.2f\n", sent, size, bytes, mail, floor,
                    floor > 0 ? mail / floor : 0.0);
    }
    std::error_code ignored;
    fs::remove_all(root, ignored);
    return 0;
}
