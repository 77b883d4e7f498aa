// vxnet queue and queue --json on a queue of 100,000 e-mails (each with a
// title and a text of 2,000 bytes), laid out two ways in network 0's folder
// of a copy of the kit's BBS tree: 100 packet files of 1,000 packets, and
// 100,000 packet files of one. Median of the runs: wall time, peak resident
// set (the child's own VmHWM) and the bytes written to standard output, with
// the ratio of --json to the plain list, which is its floor. Not a test; run
// by hand:
//   build/queue_json [--vxnet PATH] [--kit DIR] [--runs N]
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "child.h"
#include "kit.h"
#include "wwiv/packets/message.h"
#include "wwiv/packets/packet_kind.h"

namespace {

namespace fs = std::filesystem;

constexpr int kPackets = 100000;
constexpr int kPerFile[] = {1000, 1};

// The bytes of one e-mail packet from #1 @1 to #1 @5, as vxnet writes it.
std::string email_packet(const std::string& text, int number) {
    const std::string title = "Message number " + std::to_string(number);
    const wwiv::MessageValues values{.to = {1, 5},
                                     .own_node = 1,
                                     .sysop_name = "SYSOP",
                                     .title = title,
                                     .text = text,
                                     .timestamp = 1700000000};
    const wwiv::ComposedPacket packet = wwiv::packet_kind(wwiv::Kind::email).compose(values);
    const auto head = wwiv::encode_header(packet.header);
    std::string bytes(head.begin(), head.end());
    for (std::string_view piece : packet.pieces())
        bytes.append(piece);
    return bytes;
}

void make_queue(const fs::path& folder, int per_file, const std::string& text) {
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("P-0-", 0) == 0)
            fs::remove(entry.path());
    }
    int number = 0;
    for (int file = 0; number < kPackets; ++file) {
        std::string bytes;
        for (int i = 0; i < per_file && number < kPackets; ++i)
            bytes += email_packet(text, number++);
        std::ofstream(folder / ("P-0-" + std::to_string(file) + ".NET"), std::ios::binary) << bytes;
    }
}

void print(const char* what, const bench::ChildRun& r, const bench::ChildRun& plain) {
    std::printf("  %-20s %9.1f ms %6.2fx %12lld bytes %6.2fx %8.1f MiB  exit %d\n", what, r.wall_ms,
                r.wall_ms / plain.wall_ms, r.output_bytes,
                static_cast<double>(r.output_bytes) / static_cast<double>(plain.output_bytes),
                r.peak_kib / 1024.0, r.exit_code);
}

}  // namespace

int main(int argc, char** argv) {
    const bench::Options o = bench::parse_options(argc, argv, 3);
    const bench::Scratch scratch("vx-queue");
    const fs::path& root = scratch.root();
    const fs::path bbs = scratch.copy_bbs(o.kit);
    const std::string out = (root / "out").string();
    std::string text;
    while (text.size() < 2000)
        text += "A line of the message's text, as long as lines go.\r\n";
    text.resize(2000);

    std::printf("vxnet %s, %d e-mails of %zu text bytes, median of %d\n", o.vxnet.c_str(), kPackets,
                text.size(), o.runs);
    for (int per_file : kPerFile) {
        make_queue(bbs / "testnet", per_file, text);
        std::printf("%d packet files of %d\n", (kPackets + per_file - 1) / per_file, per_file);
        const bench::ChildRun plain =
            bench::median_run(o.runs, {o.vxnet, "queue", "--net", "0"}, bbs, out);
        const bench::ChildRun json =
            bench::median_run(o.runs, {o.vxnet, "queue", "--net", "0", "--json"}, bbs, out);
        print("queue (the floor)", plain, plain);
        print("queue --json", json, plain);
    }
    return 0;
}
