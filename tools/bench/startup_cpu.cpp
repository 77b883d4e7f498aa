// The CPU of a whole session from start to Esc on the main menu, beside
// dialog and whiptail in the same run.
//
//   build/startup_cpu [--program PATH] [--runs N] [--callgrind]
//
// Each program starts on a pseudo-terminal of its own (on_a_terminal.h), is
// left until it waits for a key, gets Esc and is waited for; its CPU is the
// user and system time the kernel reports for it at its end (wait4), which
// counts the whole process from the fork on: exec, the dynamic linker, the
// first frame, the farewell, the exit. The runs go round the programs in
// turn, N times (21), so a slow moment of the machine falls on all alike;
// the figures are the median and the range. The floor is /bin/true started
// the same way: what starting and ending any process on the terminal costs.
// With --callgrind each program also runs once under valgrind's callgrind,
// whose count of instructions (user space only) repeats from run to run.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "on_a_terminal.h"

namespace {

struct Session {
    double cpu_ms = -1;
    long bytes = -1;
};

double cpu_ms_of(const rusage& u) {
    const auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
    return ms(u.ru_utime) + ms(u.ru_stime);
}

Session start_to_esc(const bench::Program& p, const std::string& root, bool waits_for_a_key) {
    Session s;
    emu::PtyProgram run(bench::launch(p, root));
    if (!bench::start_to_esc(run, p, "startup_cpu", waits_for_a_key, [](pid_t) {}))
        return s;
    s.cpu_ms = cpu_ms_of(run.usage());
    s.bytes = static_cast<long>(run.raw().size());
    return s;
}

// Instructions of one session under callgrind, or -1.
long long instructions(const bench::Program& p, const std::string& root) {
    char name[] = "/tmp/vx-bench-callgrind-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0)
        return -1;
    close(fd);
    bench::Program traced = p;
    traced.argv.insert(traced.argv.begin(), {"/usr/bin/valgrind", "--tool=callgrind", "-q",
                                             std::string("--callgrind-out-file=") + name});
    start_to_esc(traced, root, true);
    std::ifstream out(name);
    long long total = -1;
    for (std::string line; std::getline(out, line);) {
        if (line.rfind("totals:", 0) == 0)
            total = std::atoll(line.c_str() + 7);
    }
    unlink(name);
    return total;
}

std::string range(const std::vector<double>& v) {
    if (v.empty())
        return "-";
    char text[64];
    std::snprintf(text, sizeof text, "%.2f-%.2f", *std::min_element(v.begin(), v.end()),
                  *std::max_element(v.begin(), v.end()));
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    std::string program = VORTELIX_BINARY;
    int runs = 21;
    bool callgrind = false;
    for (int i = 1; i < argc; ++i) {
        const std::string opt = argv[i];
        if (opt == "--program" && i + 1 < argc)
            program = argv[++i];
        else if (opt == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (opt == "--callgrind")
            callgrind = bench::installed("/usr/bin/valgrind");
    }
    std::vector<bench::Program> list = bench::programs(program);
    const bench::Program floor{"floor: /bin/true", {"/bin/true"}};
    const bench::Tree tree;
    const std::string root = tree.root();

    std::vector<std::vector<double>> cpu(list.size());
    std::vector<double> floor_cpu;
    std::vector<long> bytes(list.size(), -1);
    for (int r = 0; r < runs; ++r) {
        floor_cpu.push_back(start_to_esc(floor, root, false).cpu_ms);
        for (std::size_t i = 0; i < list.size(); ++i) {
            const Session s = start_to_esc(list[i], root, true);
            if (s.cpu_ms >= 0)
                cpu[i].push_back(s.cpu_ms);
            bytes[i] = s.bytes;
        }
    }
    double dialog = -1;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i].name.rfind("dialog", 0) == 0)
            dialog = bench::median(cpu[i]);
    }

    std::printf(
        "Start to Esc on the main menu, %d runs each in turn, TERM=xterm-256color, %dx%d, %s\n",
        runs, bench::kCols, bench::kRows, bench::machine().c_str());
    std::printf("program: %s\n\n", program.c_str());
    std::printf("| Program | CPU, median (ms) | range (ms) | against dialog | bytes written |%s\n",
                callgrind ? " instructions (callgrind) |" : "");
    std::printf("|---|---:|---:|---:|---:|%s\n", callgrind ? "---:|" : "");
    std::printf("| %s | %.2f | %s | | |%s\n", floor.name.c_str(), bench::median(floor_cpu),
                range(floor_cpu).c_str(), callgrind ? " |" : "");
    for (std::size_t i = 0; i < list.size(); ++i) {
        const double m = bench::median(cpu[i]);
        char against[32] = "-";
        if (dialog > 0 && m >= 0)
            std::snprintf(against, sizeof against, "%.2fx", m / dialog);
        std::string counted;
        if (callgrind)
            counted = " " + std::to_string(instructions(list[i], root)) + " |";
        std::printf("| %s | %.2f | %s | %s | %ld |%s\n", list[i].name.c_str(), m,
                    range(cpu[i]).c_str(), against, bytes[i], counted.c_str());
    }
    return 0;
}
