// Wake-ups while waiting on the main menu, beside dialog and whiptail in the
// same run.
//
//   build/idle_wakeups [--program PATH] [--seconds N]
//
// Each program starts on a pseudo-terminal of its own (on_a_terminal.h) and
// is left until it waits for a key; then nothing is typed for N seconds (5)
// and /proc tells how often it went off the processor meanwhile (voluntary
// and involuntary context switches: every wake-up adds at least one, as the
// process sleeps again), how much CPU it had (the scheduler's count) and what
// it wrote. The floor of each is 0: a process asleep until a key or a signal
// comes. Where it waits is the system call it sleeps in, with its timeout.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "on_a_terminal.h"

namespace {

struct Idle {
    long wakeups = -1;
    long long cpu_us = -1;
    long bytes = -1;
    std::string waits_in;
};

// The wait as /proc/PID/syscall shows it: poll's and ppoll's timeout, and
// select's or read's having none.
std::string waits_in(pid_t pid) {
    std::istringstream call(bench::proc_text(pid, "syscall"));
    long number = -1;
    std::string a1, a2, a3;
    call >> number >> a1 >> a2 >> a3;
    switch (number) {
        case 0:
            return "read";
        case 7:
            return a3 == "0xffffffff"
                       ? "poll, no timeout"
                       : "poll, timeout " + std::to_string(std::strtol(a3.c_str(), nullptr, 16)) +
                             " ms";
        case 23:
            return "select";
        case 270:
            return "pselect6";
        case 271:
            return "ppoll";
        default:
            return "system call " + std::to_string(number);
    }
}

Idle measure(const bench::Program& p, const std::string& root, int seconds) {
    Idle idle;
    emu::PtyProgram run(bench::launch(p, root));
    if (!bench::settle(run)) {
        std::fprintf(stderr, "idle_wakeups: %s never waited for a key\n", p.name.c_str());
        return idle;
    }
    const pid_t pid = run.pid();
    idle.waits_in = waits_in(pid);
    const long switches = bench::context_switches(pid);
    const long long cpu = bench::cpu_ns(pid);
    const std::size_t bytes = run.raw().size();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < until)
        run.pump(100);
    idle.wakeups = bench::context_switches(pid) - switches;
    idle.cpu_us = (bench::cpu_ns(pid) - cpu) / 1000;
    idle.bytes = static_cast<long>(run.raw().size() - bytes);
    run.send("\033");
    run.wait_exit(std::chrono::seconds(5));
    return idle;
}

}  // namespace

int main(int argc, char** argv) {
    std::string program = VORTELIX_BINARY;
    int seconds = 5;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string opt = argv[i];
        if (opt == "--program")
            program = argv[i + 1];
        else if (opt == "--seconds")
            seconds = std::max(1, std::atoi(argv[i + 1]));
    }
    const bench::Tree tree;
    const std::string root = tree.root();
    std::printf("Idle on the main menu for %d s, TERM=xterm-256color, %dx%d, %s\n", seconds,
                bench::kCols, bench::kRows, bench::machine().c_str());
    std::printf("program: %s\n\n", program.c_str());
    std::printf("| Program | wake-ups | CPU while idle (us) | bytes written | waits in |\n");
    std::printf("|---|---:|---:|---:|---|\n");
    std::printf("| floor | 0 | 0 | 0 | |\n");
    for (const bench::Program& p : bench::programs(program)) {
        const Idle idle = measure(p, root, seconds);
        std::printf("| %s | %ld | %lld | %ld | %s |\n", p.name.c_str(), idle.wakeups, idle.cpu_us,
                    idle.bytes, idle.waits_in.c_str());
    }
    return 0;
}
