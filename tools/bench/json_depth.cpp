// JSON nested without end: in a copy of the kit's BBS tree, config.json,
// data/networks.json or data/subs.json replaced by 8 MiB and 16 MiB of '['
// (the most config.json and networks.json may be), and each program that
// reads the file run on it, median of the runs: wall time and peak resident
// set (the child's own VmHWM). The floor is the same program on the kit's own
// files, in the same run. Not a test; run by hand:
//   build/json_depth [--bin DIR] [--kit DIR] [--runs N]
// (DIR holding vxnet, vxcfg and vortelix).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "child.h"
#include "kit.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMiB = 1024 * 1024;
constexpr std::size_t kSizes[] = {8 * kMiB, 16 * kMiB};

struct Reader {
    const char* file;                  // in the BBS tree
    std::vector<std::string> command;  // after the program's path
    const char* program;
};

void print(const std::string& what, const bench::ChildRun& r) {
    std::printf("  %-44s %9.1f ms %9.1f MiB  exit %d\n", what.c_str(), r.wall_ms,
                r.peak_kib / 1024.0, r.exit_code);
}

}  // namespace

int main(int argc, char** argv) {
    const bench::Options o = bench::parse_options(argc, argv, 5);
    const bench::Scratch scratch("vx-depth");
    const fs::path& root = scratch.root();
    const fs::path bbs = scratch.copy_bbs(o.kit);
    const std::string out = (root / "out").string();

    const Reader readers[] = {
        {"config.json", {"networks"}, "vxnet"},
        {"config.json", {"--force"}, "vxcfg"},
        {"config.json", {}, "vortelix"},
        {"data/networks.json", {"networks"}, "vxnet"},
        {"data/networks.json", {"--force"}, "vxcfg"},
        {"data/networks.json", {}, "vortelix"},
        {"data/subs.json", {"subs", "--net", "0"}, "vxnet"},
        {"data/subs.json",
         {"post", "--dry-run", "--sub", "GENERAL", "--host", "2", "--title", "T", "--file",
          "/dev/null", "--allow-empty"},
         "vxnet"},
    };
    std::printf("programs in %s, median of %d\n", o.bin.c_str(), o.runs);
    for (const Reader& r : readers) {
        std::vector<std::string> argv_ = {(fs::path(o.bin) / r.program).string()};
        argv_.insert(argv_.end(), r.command.begin(), r.command.end());
        std::string shown = r.program;
        for (const std::string& a : r.command)
            shown += " " + a;
        std::printf("%s, read by %s\n", r.file, shown.c_str());
        const fs::path file = bbs / r.file;
        const fs::path kept = root / "kept";
        fs::copy_file(file, kept, fs::copy_options::overwrite_existing);
        print("floor: the kit's own file", bench::median_run(o.runs, argv_, bbs, out));
        for (std::size_t size : kSizes) {
            std::ofstream(file, std::ios::binary | std::ios::trunc) << std::string(size, '[');
            print(std::to_string(size / kMiB) + " MiB of [",
                  bench::median_run(o.runs, argv_, bbs, out));
        }
        fs::copy_file(kept, file, fs::copy_options::overwrite_existing);
    }
    return 0;
}
