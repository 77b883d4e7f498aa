// Peak memory of a whole session from start to Esc on the main menu, beside
// dialog and whiptail in the same run, and what holds it.
//
//   build/peak_memory [--program PATH] [--runs N]
//
// Each program starts on a pseudo-terminal of its own (on_a_terminal.h), is
// left until it waits for a key, gets Esc and is waited for. Its peak is the
// kernel's maximum resident set for it (wait4's ru_maxrss), which covers the
// farewell and the exit too; it also counts what the fork copied of this
// process before the exec, so the floor is /bin/true started the same way,
// and a program's figure is its own wherever it stands above that. VmHWM,
// read while the program waits, is printed beside it. The runs go round the
// programs in turn, N times (11): where a library lands in memory decides
// how many of its pages the kernel maps in around the ones touched, so the
// figures move by some 100 KiB from run to run; the median and the range
// are printed.
//
// Then, from /proc/PID/smaps while each waits on its menu once more, what is
// resident by mapping: the program's own file (its code and tables), each
// library, the locale's files, the heap (the terminal library's screens and
// terminfo, and the program's own buffers), other anonymous memory (static
// data, the C library's) and the stack.
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "on_a_terminal.h"

namespace {

struct Peak {
    long maxrss_kib = -1;
    long hwm_waiting_kib = -1;
};

Peak session(const bench::Program& p, const std::string& root, bool waits_for_a_key) {
    Peak peak;
    emu::PtyProgram run(bench::launch(p, root));
    if (bench::start_to_esc(run, p, "peak_memory", waits_for_a_key, [&](pid_t pid) {
            peak.hwm_waiting_kib = bench::status_field(pid, "VmHWM");
        }))
        peak.maxrss_kib = run.usage().ru_maxrss;
    return peak;
}

// What a mapping of smaps is counted under.
std::string holder(const std::string& path, const std::string& program) {
    if (path.empty())
        return "other anonymous (static data, the C library's)";
    if (path == "[heap]")
        return "heap";
    if (path == "[stack]")
        return "stack";
    if (path.front() == '[')
        return "kernel's pages (vdso, vvar)";
    if (path == program)
        return "the program's file (code, tables)";
    if (path.find("/locale/") != std::string::npos)
        return "locale";
    if (path.find("/gconv/") != std::string::npos)
        return "gconv cache";
    const std::size_t slash = path.rfind('/');
    std::string file = path.substr(slash + 1);
    const std::size_t so = file.find(".so");
    return so == std::string::npos ? file : file.substr(0, so);
}

// Resident KiB by holder, while the program waits on its menu.
std::map<std::string, long> resident(const bench::Program& p, const std::string& root) {
    std::map<std::string, long> held;
    emu::PtyProgram run(bench::launch(p, root));
    if (!bench::settle(run))
        return held;
    std::istringstream smaps(bench::proc_text(run.pid(), "smaps"));
    std::string current;
    for (std::string line; std::getline(smaps, line);) {
        if (line.empty())
            continue;
        if (std::isxdigit(static_cast<unsigned char>(line[0])) && line.find('-') < 17 &&
            line.find(' ') > line.find('-')) {
            std::istringstream fields(line);
            std::string range, perms, offset, device, inode, path;
            fields >> range >> perms >> offset >> device >> inode;
            std::getline(fields >> std::ws, path);
            current = holder(path, p.argv[0]);
        } else if (line.rfind("Rss:", 0) == 0) {
            held[current] += std::atol(line.c_str() + 4);
        }
    }
    held["total (VmRSS)"] = bench::status_field(run.pid(), "VmRSS");
    run.send("\033");
    run.wait_exit(std::chrono::seconds(5));
    return held;
}

std::string range(std::vector<double> v) {
    if (v.empty())
        return "-";
    std::sort(v.begin(), v.end());
    return std::to_string(static_cast<long>(v.front())) + "-" +
           std::to_string(static_cast<long>(v.back()));
}

}  // namespace

int main(int argc, char** argv) {
    std::string program = VORTELIX_BINARY;
    int runs = 11;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string opt = argv[i];
        if (opt == "--program")
            program = argv[i + 1];
        else if (opt == "--runs")
            runs = std::max(1, std::atoi(argv[i + 1]));
    }
    std::vector<bench::Program> list = bench::programs(program);
    const bench::Program floor{"floor: /bin/true", {"/bin/true"}};
    const bench::Tree tree;
    const std::string root = tree.root();

    std::vector<std::vector<double>> maxrss(list.size()), hwm(list.size());
    std::vector<double> floor_rss;
    for (int r = 0; r < runs; ++r) {
        floor_rss.push_back(static_cast<double>(session(floor, root, false).maxrss_kib));
        for (std::size_t i = 0; i < list.size(); ++i) {
            const Peak peak = session(list[i], root, true);
            if (peak.maxrss_kib >= 0)
                maxrss[i].push_back(static_cast<double>(peak.maxrss_kib));
            if (peak.hwm_waiting_kib >= 0)
                hwm[i].push_back(static_cast<double>(peak.hwm_waiting_kib));
        }
    }

    std::printf(
        "Start to Esc on the main menu, %d runs each in turn, TERM=xterm-256color, %dx%d, %s\n",
        runs, bench::kCols, bench::kRows, bench::machine().c_str());
    std::printf("program: %s\n\n", program.c_str());
    std::printf("| Program | peak RSS, median (KiB) | range | VmHWM waiting, median (KiB) |\n");
    std::printf("|---|---:|---:|---:|\n");
    std::printf("| %s | %.0f | %s | |\n", floor.name.c_str(), bench::median(floor_rss),
                range(floor_rss).c_str());
    for (std::size_t i = 0; i < list.size(); ++i)
        std::printf("| %s | %.0f | %s | %.0f |\n", list[i].name.c_str(), bench::median(maxrss[i]),
                    range(maxrss[i]).c_str(), bench::median(hwm[i]));

    std::vector<std::map<std::string, long>> held;
    std::map<std::string, bool> holders;
    for (const bench::Program& p : list) {
        held.push_back(resident(p, root));
        for (const auto& [name, kib] : held.back())
            holders[name] = true;
    }
    std::printf("\nResident while waiting on the menu (KiB, one run):\n\n| Held by |");
    for (const bench::Program& p : list)
        std::printf(" %s |", p.name.c_str());
    std::printf("\n|---|");
    for (std::size_t i = 0; i < list.size(); ++i)
        std::printf("---:|");
    std::printf("\n");
    for (const auto& [name, any] : holders) {
        std::printf("| %s |", name.c_str());
        for (const auto& h : held) {
            auto it = h.find(name);
            std::printf(" %s |", it == h.end() ? "-" : std::to_string(it->second).c_str());
        }
        std::printf("\n");
    }
    return 0;
}
