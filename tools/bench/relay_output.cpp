// What the relay costs a child's output: a child writes 64 MiB to its
// standard output, started by the spawner as root's children are started in
// a tree another account owns (below a monitor, on a pipe or a terminal of
// its own that we copy from) and, the floor, as a child is started
// otherwise (our own descriptor, written by the child itself); and the time
// a start of /bin/true takes either way. Where our
// output goes is the same for both: a pipe whose far end a thread empties,
// or a terminal whose master a thread empties. Run as root (the child runs
// as nobody); not a test, run by hand.
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "median.h"
#include "os/identity.h"
#include "os/spawn.h"

namespace {

constexpr int kRuns = 7;
constexpr const char* kBytes = "67108864";  // 64 MiB

// Our standard output made the write end of `sink` for the while, a thread
// reading the other end: counted, thrown away.
struct Sink {
    int saved = -1;
    int reader = -1;
    std::thread drain;
    explicit Sink(bool terminal) {
        int ends[2];
        if (terminal) {
            if (::openpty(&ends[0], &ends[1], nullptr, nullptr, nullptr) != 0)
                std::perror("openpty");
            termios raw{};
            ::tcgetattr(ends[1], &raw);
            ::cfmakeraw(&raw);
            ::tcsetattr(ends[1], TCSANOW, &raw);
        } else if (::pipe(ends) != 0) {
            std::perror("pipe");
        }
        reader = ends[0];
        saved = ::dup(1);
        ::dup2(ends[1], 1);
        ::close(ends[1]);
        // The thread takes no signal meant for the spawner's wait.
        sigset_t all;
        sigset_t before;
        sigfillset(&all);
        ::pthread_sigmask(SIG_SETMASK, &all, &before);
        drain = std::thread([fd = reader] {
            std::vector<char> buffer(1 << 16);
            while (::read(fd, buffer.data(), buffer.size()) > 0) {
            }
        });
        ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    }
    ~Sink() {
        ::dup2(saved, 1);
        ::close(saved);
        // Our end gone, the reader sees the end (a terminal: EIO).
        drain.join();
        ::close(reader);
    }
};

double run_ms(bool relayed, bool terminal, const std::vector<std::string>& argv) {
    os::Account nobody;
    nobody.uid = 65534;
    nobody.gid = 65534;
    nobody.groups = {65534};
    nobody.name = "nobody";
    Sink sink(terminal);
    return bench::median_ms(kRuns, [&] {
        os::run_program_args(argv.front(), {argv.begin() + 1, argv.end()},
                             relayed ? &nobody : nullptr);
    });
}

}  // namespace

int main() {
    if (::geteuid() != 0) {
        std::fprintf(stderr, "relay_output: run as root (its children run as nobody)\n");
        return 1;
    }
    const std::vector<std::string> flood = {"/usr/bin/head", "head", "-c", kBytes, "/dev/zero"};
    const std::vector<std::string> nothing = {"/bin/true", "true"};
    for (const bool terminal : {false, true}) {
        const double floor = run_ms(false, terminal, flood);
        const double relayed = run_ms(true, terminal, flood);
        std::fprintf(stderr,
                     "%-9s 64 MiB: child's own descriptor %7.1f ms (%6.0f MiB/s), relayed %7.1f ms "
                     "(%6.0f MiB/s), %.2fx\n",
                     terminal ? "terminal" : "pipe", floor, 64 / (floor / 1000), relayed,
                     64 / (relayed / 1000), relayed / floor);
        std::fprintf(stderr, "%-9s a start of true: %.2f ms, relayed %.2f ms\n",
                     terminal ? "terminal" : "pipe", run_ms(false, terminal, nothing),
                     run_ms(true, terminal, nothing));
    }
    return 0;
}
