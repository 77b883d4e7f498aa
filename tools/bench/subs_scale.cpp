// subs.json at the sizes WWIV reads: in a copy of the kit's BBS tree, a
// subs.json of N subs laid out as WWIV writes it (about 580 bytes a sub, each
// carried on network 0 and hosted at @2), and for each N, median of the runs:
//   vxnet subs --net 0                 every sub listed
//   vxnet post --dry-run --sub <last>  the post's reading, to the last sub
//   wwivutil subs areas                the anchor: WWIV's own listing
// each with its wall time, time per sub and peak resident set (the child's
// own VmHWM). Not a test; run by hand:
//   build/subs_scale [--vxnet PATH] [--kit DIR] [--runs N]
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "child.h"
#include "kit.h"

namespace {

namespace fs = std::filesystem;

constexpr int kSizes[] = {1, 5000, 25000, 100000};

std::string stype(int i) {
    return "S" + std::to_string(i);
}

// One sub as WWIV's writer lays it out, four spaces an indent.
void write_sub(std::string& out, int i, bool last) {
    out += "        {\n";
    out += "            \"name\": \"Sub number " + std::to_string(i) + "\",\n";
    out += "            \"filename\": \"SUB" + std::to_string(i) + "\",\n";
    out += "            \"key\": 0,\n";
    out += "            \"read_acs\": \"user.sl >= 10\",\n";
    out += "            \"post_acs\": \"user.sl >= 20\",\n";
    out += "            \"anony\": 0,\n";
    out += "            \"maxmsgs\": 50,\n";
    out += "            \"storage_type\": 2,\n";
    out += "            \"nets\": [\n";
    out += "                {\n";
    out += "                    \"stype\": \"" + stype(i) + "\",\n";
    out += "                    \"flags\": 0,\n";
    out += "                    \"net_num\": 0,\n";
    out += "                    \"host\": 2,\n";
    out += "                    \"category\": 0\n";
    out += "                }\n";
    out += "            ],\n";
    out += "            \"conf\": \"\",\n";
    out += "            \"colorize_text\": false\n";
    out += last ? "        }\n" : "        },\n";
}

std::uintmax_t write_subs(const fs::path& file, int count) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    std::string chunk = "{\n    \"version\": 1,\n    \"subs\": [\n";
    for (int i = 0; i < count; ++i) {
        write_sub(chunk, i, i + 1 == count);
        if (chunk.size() > (1 << 20)) {
            out << chunk;
            chunk.clear();
        }
    }
    chunk += "    ]\n}\n";
    out << chunk;
    out.close();
    return fs::file_size(file);
}

void print(const char* what, int subs, const bench::ChildRun& r) {
    std::printf("  %-34s %9.1f ms %8.2f us/sub %8.1f MiB %6.1f ms cpu%s\n", what, r.wall_ms,
                r.wall_ms * 1000.0 / subs, r.peak_kib / 1024.0, r.cpu_ms,
                r.exit_code == 0 ? "" : "  (failed)");
}

}  // namespace

int main(int argc, char** argv) {
    const bench::Options o = bench::parse_options(argc, argv, 5);
    const bench::Scratch scratch("vx-subs");
    const fs::path& root = scratch.root();
    const fs::path bbs = scratch.copy_bbs(o.kit);
    const std::string wwivutil = (fs::path(o.kit) / "bin" / "wwivutil").string();
    const std::string text = (root / "text").string();
    std::ofstream(text) << "A post.\n";
    const std::string out = (root / "out").string();

    std::printf("vxnet %s, wwivutil %s, median of %d\n", o.vxnet.c_str(), wwivutil.c_str(), o.runs);
    for (int size : kSizes) {
        // The kit's own subs.json (one local sub) for the smallest.
        std::uintmax_t bytes = fs::file_size(bbs / "data" / "subs.json");
        if (size > 1)
            bytes = write_subs(bbs / "data" / "subs.json", size);
        std::printf("%d subs, %.1f MB\n", size, bytes / 1e6);
        const int last = size - 1;
        print("vxnet subs --net 0", size,
              bench::median_run(o.runs, {o.vxnet, "subs", "--net", "0"}, bbs, out));
        if (size > 1) {
            print("vxnet post --dry-run (last sub)", size,
                  bench::median_run(o.runs,
                                    {o.vxnet, "post", "--dry-run", "--sub", stype(last), "--title",
                                     "T", "--file", text},
                                    bbs, out));
        }
        print("wwivutil subs areas", size,
              bench::median_run(o.runs, {wwivutil, "subs", "areas"}, bbs, out));
    }
    return 0;
}
