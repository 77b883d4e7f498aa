// A program run as a child for the benchmarks: its wall time from the fork to
// its exit, its CPU time, its own peak resident set (VmHWM, read as it exits:
// the resource usage of a child would count the pages of this process that
// the fork copied) and the bytes it wrote to standard output.
#pragma once

#include <fcntl.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace bench {

struct ChildRun {
    int exit_code = -1;
    double wall_ms = 0;
    double cpu_ms = 0;  // user and system
    long peak_kib = 0;
    long long output_bytes = 0;
};

inline long peak_resident_kib(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return 0;
}

// argv[0] is the program's path; run in cwd with standard input from input
// and standard output into output (a file, which is replaced), standard
// error to /dev/null.
inline ChildRun run_child(const std::vector<std::string>& argv, const std::string& cwd,
                          const std::string& output, const std::string& input = "/dev/null") {
    std::vector<std::string> strings = argv;
    std::vector<char*> args;
    for (std::string& s : strings)
        args.push_back(s.data());
    args.push_back(nullptr);

    ChildRun run;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0)
        return run;
    if (pid == 0) {
        const int in = open(input.c_str(), O_RDONLY);
        const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open("/dev/null", O_WRONLY);
        if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 ||
            dup2(err, 2) < 0 || chdir(cwd.c_str()) != 0)
            _exit(127);
        ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    bool first = true;
    rusage usage{};
    while (true) {
        if (wait4(pid, &status, 0, &usage) < 0) {
            if (errno == EINTR)
                continue;
            return run;
        }
        if (!WIFSTOPPED(status))
            break;
        int pass_on = 0;
        if (first) {
            // The stop at exec: from here on, stop again at the exit.
            first = false;
            ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACEEXIT);
        } else if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
            run.peak_kib = peak_resident_kib(pid);
        } else {
            pass_on = WSTOPSIG(status);
        }
        ptrace(PTRACE_CONT, pid, nullptr, pass_on);
    }
    run.wall_ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    const auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
    run.cpu_ms = ms(usage.ru_utime) + ms(usage.ru_stime);
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    struct stat written {};
    if (stat(output.c_str(), &written) == 0)
        run.output_bytes = written.st_size;
    return run;
}

// The median of each figure over runs of the same command.
inline ChildRun median_run(int runs, const std::vector<std::string>& argv, const std::string& cwd,
                           const std::string& output, const std::string& input = "/dev/null") {
    std::vector<ChildRun> all;
    for (int i = 0; i < runs; ++i)
        all.push_back(run_child(argv, cwd, output, input));
    const auto median = [&](auto field) {
        std::sort(all.begin(), all.end(),
                  [&](const ChildRun& a, const ChildRun& b) { return field(a) < field(b); });
        return field(all[all.size() / 2]);
    };
    ChildRun m = all.front();
    m.wall_ms = median([](const ChildRun& r) { return r.wall_ms; });
    m.cpu_ms = median([](const ChildRun& r) { return r.cpu_ms; });
    m.peak_kib = median([](const ChildRun& r) { return r.peak_kib; });
    m.output_bytes = median([](const ChildRun& r) { return r.output_bytes; });
    m.exit_code = std::max_element(all.begin(), all.end(), [](const auto& a, const auto& b) {
                      return a.exit_code < b.exit_code;
                  })->exit_code;
    return m;
}

}  // namespace bench
