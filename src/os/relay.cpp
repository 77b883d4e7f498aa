#include "os/relay.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>

namespace os::relay {

namespace {

using Clock = std::chrono::steady_clock;

// What is still read after the child has ended, while something comes, and
// for at most this long: a child's child may hold its ends for ever.
constexpr std::chrono::milliseconds kDrainQuiet{100};
constexpr std::chrono::milliseconds kDrainLongest{1000};
// How often the child is looked at without a SIGCHLD.
constexpr std::chrono::milliseconds kLookAgain{250};
// Keys read ahead of a child that does not take them.
constexpr std::size_t kPendingKeys = 4096;

// Above the standard descriptors, closed on exec: a child takes its ends by
// dup2, and nothing else of ours.
int kept_apart(int fd) {
    if (fd < 0)
        return fd;
    if (fd > 2) {
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        return fd;
    }
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    ::close(fd);
    return moved;
}

void close_fd(int& fd) {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// Everything to fd, waiting while it cannot take more; false when it fails.
bool write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t put = ::write(fd, data, size);
        if (put < 0 && errno == EINTR)
            continue;
        if (put < 0 && errno == EAGAIN) {
            pollfd wait{fd, POLLOUT, 0};
            ::poll(&wait, 1, -1);
            continue;
        }
        if (put <= 0)
            return false;
        data += put;
        size -= static_cast<std::size_t>(put);
    }
    return true;
}

bool same_file(int a, int b) {
    struct stat sa {};
    struct stat sb {};
    return ::fstat(a, &sa) == 0 && ::fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

std::string system_words(int error) {
    return std::strerror(error);
}

// A descriptor copied from (a pipe's read end or the terminal's master) to
// one of ours. read gives false once nothing more will come.
struct Copy {
    int from = -1;
    int to = -1;
    bool copy_once(char* buffer, std::size_t size) {
        const ssize_t got = ::read(from, buffer, size);
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            return true;
        if (got <= 0)
            return false;  // the end, or EIO: every end of the child's terminal closed
        // Where ours cannot take it, the child's output is dropped, not left
        // to fill its pipe and stop it.
        if (to >= 0 && !write_all(to, buffer, static_cast<std::size_t>(got)))
            to = -1;
        return true;
    }
};

// Until the child has ended, whatever it takes.
void wait_plainly(pid_t pid, Ended& result) {
    int status = 0;
    pid_t got;
    do {
        got = ::waitpid(pid, &status, 0);
    } while (got == -1 && errno == EINTR);
    result.ended = got == pid;
    result.status = status;
}

}  // namespace

Relay::~Relay() {
    close_fd(master_);
    close_fd(slave_);
    close_fd(null_);
    for (int& fd : out_)
        close_fd(fd);
    for (int& fd : err_)
        close_fd(fd);
}

std::string Relay::prepare(int owner) {
    bool terminal[3];
    for (int k = 0; k < 3; ++k)
        terminal[k] = ::isatty(k) == 1;
    keys_ = terminal[0] ? 0 : -1;
    tty_ = terminal[1] ? 1 : terminal[2] ? 2 : terminal[0] ? 0 : -1;
    if (tty_ >= 0) {
        termios modes{};
        winsize size{};
        const bool have_modes = ::tcgetattr(tty_, &modes) == 0;
        const bool have_size = ::ioctl(tty_, TIOCGWINSZ, &size) == 0;
        if (::openpty(&master_, &slave_, nullptr, have_modes ? &modes : nullptr,
                      have_size ? &size : nullptr) != 0)
            return "no terminal of its own could be made for it: " + system_words(errno);
        master_ = kept_apart(master_);
        slave_ = kept_apart(slave_);
        if (master_ < 0 || slave_ < 0)
            return "no terminal of its own could be made for it: " + system_words(errno);
        const int flags = ::fcntl(master_, F_GETFL);
        ::fcntl(master_, F_SETFL, flags | O_NONBLOCK);
        // Its terminal is the account's, as a login would make it.
        if (owner >= 0 && ::geteuid() == 0 && ::fchown(slave_, static_cast<uid_t>(owner), -1) != 0)
            return "its terminal could not be given to it: " + system_words(errno);
    }
    if (terminal[0]) {
        child_[0] = slave_;
    } else {
        null_ = kept_apart(::open("/dev/null", O_RDONLY | O_CLOEXEC));
        if (null_ < 0)
            return "/dev/null could not be opened: " + system_words(errno);
        child_[0] = null_;
    }
    const auto make_pipe = [](int(&ends)[2]) {
        if (::pipe2(ends, O_CLOEXEC) != 0)
            return false;
        ends[0] = kept_apart(ends[0]);
        ends[1] = kept_apart(ends[1]);
        return ends[0] >= 0 && ends[1] >= 0;
    };
    if (terminal[1]) {
        child_[1] = slave_;
    } else {
        if (!make_pipe(out_))
            return "no pipe could be made for its output: " + system_words(errno);
        child_[1] = out_[1];
    }
    if (terminal[2]) {
        child_[2] = slave_;
    } else if (!terminal[1] && same_file(1, 2)) {
        // One file for both (2>&1): one pipe keeps their order.
        child_[2] = out_[1];
    } else {
        if (!make_pipe(err_))
            return "no pipe could be made for its output: " + system_words(errno);
        child_[2] = err_[1];
    }
    return {};
}

void Relay::close_child_ends() {
    close_fd(slave_);
    close_fd(null_);
    close_fd(out_[1]);
    close_fd(err_[1]);
    for (int& fd : child_)
        fd = -1;
}

Ended Relay::run(pid_t pid, const sigset_t& ending, int grace_ms) {
    Ended result;
    sigset_t watched = ending;
    sigaddset(&watched, SIGCHLD);
    sigaddset(&watched, SIGWINCH);
    sigaddset(&watched, SIGCONT);
    const int signals = ::signalfd(-1, &watched, SFD_CLOEXEC | SFD_NONBLOCK);

    termios found{};
    const bool have_found = keys_ >= 0 && ::tcgetattr(keys_, &found) == 0;
    bool raw = false;
    // Our terminal passes every key on as it comes while the child has it,
    // and only while we are in its foreground.
    const auto take_raw = [&] {
        if (!have_found || ::tcgetpgrp(keys_) != ::getpgrp())
            return;
        termios modes = found;
        ::cfmakeraw(&modes);
        raw = ::tcsetattr(keys_, TCSADRAIN, &modes) == 0;
    };
    const auto give_back = [&] {
        if (raw)
            ::tcsetattr(keys_, TCSADRAIN, &found);
        raw = false;
    };
    const auto follow_size = [&] {
        winsize size{};
        if (tty_ >= 0 && master_ >= 0 && ::ioctl(tty_, TIOCGWINSZ, &size) == 0)
            ::ioctl(master_, TIOCSWINSZ, &size);
    };
    // The child stopped (Ctrl-Z on its terminal): we stop as it would have
    // stopped us had it had ours, with our terminal's modes put back for the
    // shell; going on, it goes on.
    const auto stop_with_it = [&] {
        give_back();
        ::kill(::getpid(), SIGTSTP);
        take_raw();
        follow_size();
        ::kill(pid, SIGCONT);
    };
    const auto look_at_child = [&] {
        while (true) {
            int status = 0;
            const pid_t got = ::waitpid(pid, &status, WNOHANG | WUNTRACED);
            if (got == -1 && errno == EINTR)
                continue;
            if (got == pid && WIFSTOPPED(status)) {
                stop_with_it();
                continue;
            }
            if (got == pid) {
                result.ended = true;
                result.status = status;
            }
            return got != 0;  // ended, or lost (ECHILD)
        }
    };

    Copy terminal{master_, tty_};
    Copy output{out_[0], 1};
    Copy errors{err_[0], 2};
    bool keys_open = keys_ >= 0;
    std::string pending;
    std::optional<Clock::time_point> give_up;
    char buffer[16384];
    take_raw();
    bool done = signals < 0 ? true : look_at_child();
    while (!done) {
        pollfd fds[5];
        nfds_t count = 0;
        fds[count++] = {signals, POLLIN, 0};
        const nfds_t at_master = terminal.from >= 0 ? count++ : 99;
        if (at_master != 99)
            fds[at_master] = {terminal.from, short(POLLIN | (pending.empty() ? 0 : POLLOUT)), 0};
        const nfds_t at_keys = keys_open && raw && pending.size() < kPendingKeys ? count++ : 99;
        if (at_keys != 99)
            fds[at_keys] = {keys_, POLLIN, 0};
        const nfds_t at_out = output.from >= 0 ? count++ : 99;
        if (at_out != 99)
            fds[at_out] = {output.from, POLLIN, 0};
        const nfds_t at_err = errors.from >= 0 ? count++ : 99;
        if (at_err != 99)
            fds[at_err] = {errors.from, POLLIN, 0};
        // Looked at now and then too: in a program with threads SIGCHLD may
        // go to another that does not block it.
        int timeout = static_cast<int>(kLookAgain.count());
        if (give_up) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(*give_up - Clock::now());
            timeout = std::min(timeout, left.count() > 0 ? static_cast<int>(left.count()) : 0);
        }
        const int ready = ::poll(fds, count, timeout);
        if (ready < 0 && errno != EINTR)
            break;
        if (give_up && Clock::now() >= *give_up) {
            ::kill(pid, SIGKILL);
            wait_plainly(pid, result);
            break;
        }
        if (ready == 0)
            done = look_at_child();
        if (ready <= 0)
            continue;
        if (fds[0].revents != 0) {
            signalfd_siginfo info{};
            while (::read(signals, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
                const int sig = static_cast<int>(info.ssi_signo);
                if (sig == SIGCHLD) {
                    done = look_at_child() || done;
                } else if (sig == SIGWINCH) {
                    follow_size();
                } else if (sig == SIGCONT) {
                    // Stopped and gone on from outside: the shell had our terminal.
                    take_raw();
                    follow_size();
                } else if (result.caught == 0) {
                    result.caught = sig;
                    ::kill(pid, sig);
                    give_up = Clock::now() + std::chrono::milliseconds(grace_ms);
                }
            }
        }
        if (at_master != 99 && (fds[at_master].revents & POLLOUT) != 0) {
            const ssize_t put = ::write(terminal.from, pending.data(), pending.size());
            if (put > 0)
                pending.erase(0, static_cast<std::size_t>(put));
        }
        if (at_master != 99 && (fds[at_master].revents & (POLLIN | POLLHUP | POLLERR)) != 0 &&
            !terminal.copy_once(buffer, sizeof buffer))
            terminal.from = -1;
        if (at_keys != 99 && fds[at_keys].revents != 0) {
            const ssize_t got = ::read(keys_, buffer, sizeof buffer);
            if (got > 0)
                pending.append(buffer, static_cast<std::size_t>(got));
            else if (got == 0 || (errno != EINTR && errno != EAGAIN))
                keys_open = false;
        }
        if (at_out != 99 && fds[at_out].revents != 0 && !output.copy_once(buffer, sizeof buffer))
            output.from = -1;
        if (at_err != 99 && fds[at_err].revents != 0 && !errors.copy_once(buffer, sizeof buffer))
            errors.from = -1;
    }
    // Without a way to hear signals the child is waited for plainly.
    if (signals < 0)
        wait_plainly(pid, result);
    // What it wrote before it ended, which its terminal may still be
    // handing on.
    const auto stop_at = Clock::now() + kDrainLongest;
    while ((terminal.from >= 0 || output.from >= 0 || errors.from >= 0) && Clock::now() < stop_at) {
        pollfd fds[3];
        Copy* copies[3];
        nfds_t count = 0;
        for (Copy* copy : {&terminal, &output, &errors}) {
            if (copy->from < 0)
                continue;
            copies[count] = copy;
            fds[count++] = {copy->from, POLLIN, 0};
        }
        if (::poll(fds, count, static_cast<int>(kDrainQuiet.count())) <= 0)
            break;
        for (nfds_t i = 0; i < count; ++i) {
            if (fds[i].revents != 0 && !copies[i]->copy_once(buffer, sizeof buffer))
                copies[i]->from = -1;
        }
    }
    give_back();
    if (signals >= 0)
        ::close(signals);
    return result;
}

}  // namespace os::relay
