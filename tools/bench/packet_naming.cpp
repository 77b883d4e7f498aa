// Time to choose the next packet file name in a folder of lower-case
// p-0-<n>.net files (as a lower-case tree holds them), and to publish a
// packet file there as a send does (the name chosen, then one small packet
// written, flushed and linked under it; the file is removed again after each
// run), beside the floor: one read of the same folder's names and nothing
// else. Median of 21 runs each. Not a test; run by hand.
#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "median.h"
#include "wwiv/packets/packet.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRuns = 21;
constexpr int kSizes[] = {0, 1000, 10000, 100000};

template <typename F>
double median_ms(F&& work) {
    return bench::median_ms(kRuns, work);
}

// The floor: every entry of the folder read once.
std::size_t read_folder(const std::string& dir) {
    std::size_t count = 0;
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr)
        return 0;
    while (::readdir(d) != nullptr)
        ++count;
    ::closedir(d);
    return count;
}

// A send's publication: the name, then the file under it.
std::string publish(const std::string& folder) {
    const wwiv::PacketHeader header{
        .to_node = 1, .to_user = 1, .from_node = 1, .from_user = 1, .main_type = 15, .length = 5};
    const std::string_view text = "Hello";
    const os::Result<std::string> made =
        wwiv::append_packet(wwiv::next_packet_name(folder), header, std::span(&text, 1));
    if (!made)
        std::fprintf(stderr, "not published: %s\n", made.reason().c_str());
    return made.value;
}

}  // namespace

int main() {
    std::string pattern = (fs::temp_directory_path() / "vx-naming-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path root = pattern;
    std::printf("%8s  %-18s  %10s  %12s  %10s  %8s  %8s\n", "files", "chosen", "naming ms",
                "publish ms", "floor ms", "naming/", "publish/");
    int made = 0;
    for (int size : kSizes) {
        for (; made < size; ++made)
            std::ofstream(root / ("p-0-" + std::to_string(made) + ".net"));
        const std::string folder = root.string() + "/";
        std::string chosen;
        const double naming = median_ms([&] { chosen = wwiv::next_packet_name(folder); });
        const double publishing = median_ms([&] { fs::remove(publish(folder)); });
        std::size_t entries = 0;
        const double floor = median_ms([&] { entries = read_folder(root.string()); });
        std::printf("%8d  %-18s  %10.3f  %12.3f  %10.3f  %7.1fx  %7.1fx\n", size,
                    chosen.substr(folder.size()).c_str(), naming, publishing, floor,
                    floor > 0 ? naming / floor : 0.0, floor > 0 ? publishing / floor : 0.0);
        if (entries != static_cast<std::size_t>(size) + 2)
            std::fprintf(stderr, "floor read %zu entries\n", entries);
    }
    std::error_code ignored;
    fs::remove_all(root, ignored);
    return 0;
}
