// What the start-up, idle and memory benchmarks share: a BBS tree for the
// program, the programs measured side by side in one run (vortelix on both
// output paths, dialog and whiptail with the main menu's seven labels, where
// installed, and a floor), each started on a pseudo-terminal of its own at
// 80x25 with TERM=xterm-256color, and what /proc tells of a process.
#pragma once

#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "scratch.h"
#include "support/pty_program.h"

namespace bench {

constexpr int kRows = 25;
constexpr int kCols = 80;

// --- a BBS tree: CONFIG.DAT, data/NETWORKS.DAT with 25 networks and their
// folders, VORTX.CFG and NOTE.TXT, byte by byte ---------------------------------------

constexpr int kNetworks = 25;
constexpr std::size_t kBbsConfigSize = 5660;
constexpr std::size_t kDataDirectoryOffset = 204;
constexpr std::size_t kSysopNameOffset = 836;
constexpr std::size_t kNetworkRecordSize = 100;
constexpr std::size_t kNetworkNameOffset = 1;
constexpr std::size_t kNetworkDirectoryOffset = 17;
constexpr std::size_t kNetworkOwnNodeOffset = 86;
constexpr std::size_t kProgramConfigSize = 2048;

inline void put(std::string& image, std::size_t offset, const std::string& text) {
    image.replace(offset, text.size(), text);
}

inline void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The benchmarks' BBS tree, in a scratch folder of its own that goes with
// it: ten networks, VORTX.CFG and a NOTE.TXT to send.
class Tree {
  public:
    Tree() { fill(scratch_.root().string()); }
    std::string root() const { return scratch_.root().string(); }

  private:
    static void fill(const std::string& root);
    Scratch scratch_{"vx-bench"};
};

inline void Tree::fill(const std::string& root) {
    std::string config(kBbsConfigSize, '\0');
    put(config, kDataDirectoryOffset, "data/");
    put(config, kSysopNameOffset, "Bench Sysop");
    write_file(root + "/CONFIG.DAT", config);
    mkdir((root + "/data").c_str(), 0755);
    std::string records;
    for (int i = 0; i < kNetworks; ++i) {
        std::string record(kNetworkRecordSize, '\0');
        std::string net = "Net" + std::to_string(i + 1);
        std::string folder = "net" + std::to_string(i + 1) + "/";
        put(record, kNetworkNameOffset, net);
        put(record, kNetworkDirectoryOffset, folder);
        int node = 10 + i;
        record[kNetworkOwnNodeOffset] = static_cast<char>(node & 0xFF);
        record[kNetworkOwnNodeOffset + 1] = static_cast<char>(node >> 8);
        records += record;
        mkdir((root + "/" + folder).c_str(), 0755);
    }
    write_file(root + "/data/NETWORKS.DAT", records);
    std::string program(kProgramConfigSize, '\0');
    put(program, 0, "VORTXCFG");
    program[8] = 1;
    write_file(root + "/VORTX.CFG", program);
    write_file(root + "/NOTE.TXT", "A message for the benchmark.\r\nSecond line.\r\n");
}

// --- the programs -------------------------------------------------------------------

struct Program {
    std::string name;  // as the tables print it
    std::vector<std::string> argv;
    std::vector<std::string> env = {};  // beside the common environment
};

inline bool installed(const std::string& path) {
    return access(path.c_str(), X_OK) == 0;
}

// vortelix as built (or --program), on its screen writer and on ncurses;
// dialog --menu and whiptail --menu with the main menu's labels.
inline std::vector<Program> programs(const std::string& vortelix) {
    static const char* const kLabels[] = {
        "Email",          "Ssm",        "Post", "Mail all users", "Run network files",
        "Choose network", "Exit system"};
    std::vector<Program> list = {{"vortelix", {vortelix}},
                                 {"vortelix (ncurses)", {vortelix}, {"VORTELIX_OUTPUT=ncurses"}}};
    for (const char* tool : {"dialog", "whiptail"}) {
        const std::string path = std::string("/usr/bin/") + tool;
        if (!installed(path)) {
            std::printf("%s is not installed (apt-get install %s): left out.\n", tool, tool);
            continue;
        }
        Program p{std::string(tool) + " --menu", {path, "--menu", "Vortelix", "16", "40", "7"}};
        for (int i = 0; i < 7; ++i) {
            p.argv.push_back(std::to_string(i + 1));
            p.argv.push_back(kLabels[i]);
        }
        list.push_back(p);
    }
    return list;
}

inline emu::Launch launch(const Program& p, const std::string& cwd) {
    emu::Launch l;
    l.argv = p.argv;
    l.env = emu::environment_without({"TERM=", "LANG=", "LC_", "EDITOR", "VORTELIX_", "TMUX",
                                      "LINES=", "COLUMNS=", "ESCDELAY=", "NEWT_"});
    l.env.push_back("TERM=xterm-256color");
    l.env.push_back("LC_ALL=C.UTF-8");
    l.env.insert(l.env.end(), p.env.begin(), p.env.end());
    l.cwd = cwd;
    l.rows = kRows;
    l.cols = kCols;
    l.watch_input = true;
    return l;
}

// Until the program waits for a key with all it wrote read (asleep in poll
// or select, or read as dialog and whiptail wait).
inline bool settle(emu::PtyProgram& run) {
    const emu::Settling how{std::chrono::seconds(20), std::chrono::milliseconds(1500), true};
    return run.settle(0, how) && !run.exited();
}

// A session from start to Esc: the program is left until it waits for a key
// (`waiting` then looks at it), gets Esc and is waited for. A floor that ends
// by itself (waits_for_a_key false) is only waited for. False, said on
// stderr, when it never waits or does not end.
template <typename Waiting>
bool start_to_esc(emu::PtyProgram& run, const Program& p, const char* tool, bool waits_for_a_key,
                  Waiting&& waiting) {
    if (waits_for_a_key) {
        if (!settle(run)) {
            std::fprintf(stderr, "%s: %s never waited for a key\n", tool, p.name.c_str());
            return false;
        }
        waiting(run.pid());
        run.send("\033");
    }
    if (!run.wait_exit(std::chrono::seconds(20))) {
        std::fprintf(stderr, "%s: %s did not end on Esc\n", tool, p.name.c_str());
        return false;
    }
    return true;
}

// --- what /proc tells ----------------------------------------------------------------

inline std::string proc_text(pid_t pid, const char* what) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/" + what);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A field of /proc/PID/status, in its own unit (kB for memory).
inline long status_field(pid_t pid, const std::string& field) {
    std::istringstream status(proc_text(pid, "status"));
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(field + ":", 0) == 0)
            return std::atol(line.c_str() + field.size() + 1);
    }
    return -1;
}

// Every time the process went off the processor, by its own wait or not: a
// wake-up counts at least one, as the process sleeps again.
inline long context_switches(pid_t pid) {
    return status_field(pid, "voluntary_ctxt_switches") +
           status_field(pid, "nonvoluntary_ctxt_switches");
}

// The CPU time it has had, in nanoseconds (the scheduler's own count).
inline long long cpu_ns(pid_t pid) {
    return std::atoll(proc_text(pid, "schedstat").c_str());
}

// --- the figures ----------------------------------------------------------------------

inline double median(std::vector<double> v) {
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

inline std::string machine() {
    utsname u{};
    uname(&u);
    std::ifstream cpu("/proc/cpuinfo");
    std::string line, model;
    while (std::getline(cpu, line)) {
        if (line.rfind("model name", 0) == 0) {
            model = line.substr(line.find(':') + 2);
            break;
        }
    }
    return std::string(u.sysname) + " " + u.release + " " + u.machine +
           (model.empty() ? "" : ", " + model) + ", " +
           std::to_string(sysconf(_SC_NPROCESSORS_ONLN)) + " cores";
}

}  // namespace bench
