#include "video/term_signals.h"

#include <fcntl.h>
#include <linux/kd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

namespace video {

namespace {

// Written from signal handlers: filled once when the terminal comes up.
char g_reset_text[256];
std::size_t g_reset_length = 0;
int g_signal_fd = -1;
termios g_signal_termios{};
volatile sig_atomic_t g_signal_ready = 0;
volatile sig_atomic_t g_signal_tone = 0;
volatile sig_atomic_t g_terminal_away = 0;
volatile sig_atomic_t g_continued = 0;

constexpr int kFatalSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGSEGV,
                                 SIGABRT, SIGBUS, SIGFPE, SIGILL};
constexpr int kSignalCount = sizeof kFatalSignals / sizeof kFatalSignals[0];
struct sigaction g_found_actions[kSignalCount];

constexpr int kJobSignals[] = {SIGTSTP, SIGCONT};
constexpr int kJobSignalCount = sizeof kJobSignals / sizeof kJobSignals[0];
struct sigaction g_found_job_actions[kJobSignalCount];

// The self-pipe: read end for the wait, write end for the handlers. Made
// once, kept for the process's life, closed on exec.
int g_wakeup[2] = {-1, -1};
// The resize action the terminal library put in, which still runs first.
struct sigaction g_library_resize {};

void wake_up() {
    const char byte = 0;
    // Full means a wake-up is pending already.
    ssize_t ignored = write(g_wakeup[1], &byte, 1);
    (void)ignored;
}

void on_resize(int sig, siginfo_t* info, void* context) {
    const int saved_errno = errno;
    if (g_library_resize.sa_flags & SA_SIGINFO) {
        g_library_resize.sa_sigaction(sig, info, context);
    } else if (g_library_resize.sa_handler != SIG_DFL && g_library_resize.sa_handler != SIG_IGN) {
        g_library_resize.sa_handler(sig);
    }
    wake_up();
    errno = saved_errno;
}

// The terminal as found, as on_fatal_signal leaves it; only while it is the
// program's and the program has it in the foreground.
void hand_terminal_back() {
    if (!g_signal_ready || g_terminal_away || tcgetpgrp(g_signal_fd) != getpgrp())
        return;
    ssize_t ignored = write(g_signal_fd, g_reset_text, g_reset_length);
    (void)ignored;
    tcsetattr(g_signal_fd, TCSADRAIN, &g_signal_termios);
}

// Stops the way SIGTSTP's default would, with the terminal handed back first.
void on_stop(int) {
    const int saved_errno = errno;
    hand_terminal_back();
    struct sigaction by_default {};
    by_default.sa_handler = SIG_DFL;
    sigemptyset(&by_default.sa_mask);
    struct sigaction ours {};
    sigaction(SIGTSTP, &by_default, &ours);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &stop, nullptr);
    raise(SIGTSTP);
    // Here after SIGCONT; or at once in an orphaned process group, where the
    // stop is dropped, and the terminal must be taken back all the same.
    sigaction(SIGTSTP, &ours, nullptr);
    g_continued = 1;
    wake_up();
    errno = saved_errno;
}

void on_continue(int) {
    const int saved_errno = errno;
    g_continued = 1;
    wake_up();
    errno = saved_errno;
}

void on_fatal_signal(int sig) {
    if (g_signal_tone) {
        g_signal_tone = 0;
        ioctl(g_signal_fd, KIOCSOUND, 0);
    }
    if (g_signal_ready) {
        g_signal_ready = 0;
        ssize_t ignored = write(g_signal_fd, g_reset_text, g_reset_length);
        (void)ignored;
        tcsetattr(g_signal_fd, TCSANOW, &g_signal_termios);
    }
    // SA_RESETHAND has put the default action back.
    raise(sig);
}

}  // namespace

void save_signal_actions() {
    for (int i = 0; i < kSignalCount; ++i)
        sigaction(kFatalSignals[i], nullptr, &g_found_actions[i]);
    for (int i = 0; i < kJobSignalCount; ++i)
        sigaction(kJobSignals[i], nullptr, &g_found_job_actions[i]);
}

void arm_signal_restore(int fd, const termios& found, std::string_view reset_text) {
    if (g_wakeup[0] < 0 && pipe2(g_wakeup, O_CLOEXEC | O_NONBLOCK) != 0)
        g_wakeup[0] = g_wakeup[1] = -1;
    if (reset_text.size() >= sizeof g_reset_text)
        reset_text = {};
    std::memcpy(g_reset_text, reset_text.data(), reset_text.size());
    g_reset_length = reset_text.size();
    g_signal_fd = fd;
    g_signal_termios = found;
    g_signal_ready = 1;

    struct sigaction action {};
    action.sa_handler = on_fatal_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    for (int i = 0; i < kSignalCount; ++i) {
        if (g_found_actions[i].sa_handler == SIG_IGN)
            continue;
        sigaction(kFatalSignals[i], &action, nullptr);
    }

    // In place of the terminal library's own stop handler, which repaints
    // its own idea of the screen (blank where the screen writer draws).
    g_terminal_away = 0;
    g_continued = 0;
    constexpr void (*kJobHandlers[kJobSignalCount])(int) = {on_stop, on_continue};
    for (int i = 0; i < kJobSignalCount; ++i) {
        if (g_found_job_actions[i].sa_handler == SIG_IGN)
            continue;
        struct sigaction job {};
        job.sa_handler = kJobHandlers[i];
        sigemptyset(&job.sa_mask);
        sigaction(kJobSignals[i], &job, nullptr);
    }

    // A resize wakes the wait; the library's own action (which makes its
    // next read return KEY_RESIZE) runs first. Not restarted, as the
    // library's is not, so a wait it interrupts returns.
    struct sigaction resize {};
    resize.sa_sigaction = on_resize;
    resize.sa_flags = SA_SIGINFO;
    sigemptyset(&resize.sa_mask);
    struct sigaction before {};
    sigaction(SIGWINCH, nullptr, &before);
    if (before.sa_sigaction != on_resize)
        g_library_resize = before;
    sigaction(SIGWINCH, &resize, nullptr);
}

void disarm_signal_restore() {
    g_signal_ready = 0;
    for (int i = 0; i < kSignalCount; ++i)
        sigaction(kFatalSignals[i], &g_found_actions[i], nullptr);
    for (int i = 0; i < kJobSignalCount; ++i)
        sigaction(kJobSignals[i], &g_found_job_actions[i], nullptr);
    sigaction(SIGWINCH, &g_library_resize, nullptr);
}

void signal_tone_on(bool on) {
    g_signal_tone = on ? 1 : 0;
}

void signal_terminal_away(bool away) {
    g_terminal_away = away ? 1 : 0;
}

bool take_continued() {
    if (!g_continued)
        return false;
    g_continued = 0;
    return true;
}

int signal_wakeup_fd() {
    return g_wakeup[0];
}

void drain_signal_wakeups() {
    char bytes[64];
    while (g_wakeup[0] >= 0 && read(g_wakeup[0], bytes, sizeof bytes) > 0) {
    }
}

}  // namespace video
