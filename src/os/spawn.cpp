#include "os/spawn.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <string_view>

#include "os/guarded.h"
#include "os/names.h"
#include "os/process.h"
#include "os/relay.h"
#include "os/take_ids.h"

extern char** environ;

namespace os {
namespace {

// Only what exec can start counts; a directory has its x bit too.
bool is_program(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// DOS looks names up without regard to case, and completes a bare name with
// .COM, then .EXE. The spelling as given wins over other spellings.
std::optional<std::string> find_in_directory(const std::string& dir, const std::string& name,
                                             EntryTest wanted) {
    if (name.empty())
        return std::nullopt;
    std::vector<std::string> candidates{name};
    if (name.find('.') == std::string::npos) {
        candidates.push_back(name + ".COM");
        candidates.push_back(name + ".EXE");
    }
    for (const std::string& candidate : candidates) {
        std::string found = find_entry(dir, candidate, wanted);
        if (!found.empty())
            return join_path(dir, found);
    }
    return std::nullopt;
}

// A regular file that exec would refuse for want of its x bit.
bool is_file_but_no_program(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) != 0;
}

// The file the search ends at, of those wanted, whoever may have written it.
std::optional<std::string> find_candidate(const std::string& program, ProgramSearch search,
                                          EntryTest wanted) {
    const std::size_t slash = program.rfind('/');
    if (slash != std::string::npos) {
        const std::string dir = slash == 0 ? "/" : program.substr(0, slash);
        return find_in_directory(dir, program.substr(slash + 1), wanted);
    }
    if (search == ProgramSearch::here_then_path) {
        if (auto here = find_in_directory("", program, wanted))
            return here;
    }
    for (const std::string& folder : path_folders()) {
        if (auto found = find_in_directory(folder, program, wanted))
            return found;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> find_program(const std::string& program, ProgramSearch search,
                                        const Account* as) {
    std::optional<std::string> found = find_candidate(program, search, is_program);
    // As root, a program another account could have put there is not
    // started, nor one found later along PATH in its stead.
    if (found && as == nullptr && !guarded::program_distrust(*found).empty())
        return std::nullopt;
    return found;
}

std::optional<std::string> find_non_executable(const std::string& program, ProgramSearch search) {
    return find_candidate(program, search, is_file_but_no_program);
}

std::string program_refusal(const std::string& program, ProgramSearch search) {
    const std::optional<std::string> found = find_candidate(program, search, is_program);
    if (!found)
        return {};
    const std::string why = guarded::program_distrust(*found);
    return why.empty() ? why : *found + " " + why;
}

namespace {

// DOS hands a child one command tail, the strings joined by blanks, and the
// child's start-up splits it at blanks again: " .1" arrives as ".1".
std::vector<std::string> command_tail_words(const std::vector<std::string>& argv) {
    std::string tail;
    for (std::size_t i = 1; i < argv.size(); ++i) {
        tail += ' ';
        tail += argv[i];
    }
    std::vector<std::string> words;
    std::size_t pos = 0;
    while (true) {
        pos = tail.find_first_not_of(" \t", pos);
        if (pos == std::string::npos)
            break;
        const std::size_t end = tail.find_first_of(" \t", pos);
        words.push_back(tail.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
        if (end == std::string::npos)
            break;
        pos = end;
    }
    return words;
}

// Ctrl-C and Ctrl-\ go to the whole foreground group; while a child runs they
// are meant for it alone. SIGCHLD inherited as ignored would have the kernel
// reap the child, and the wait would lose its status.
struct SignalsForTheWait {
    struct sigaction old_int;
    struct sigaction old_quit;
    struct sigaction old_child;
    SignalsForTheWait() {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(SIGINT, &ignore, &old_int);
        sigaction(SIGQUIT, &ignore, &old_quit);
        struct sigaction by_default {};
        by_default.sa_handler = SIG_DFL;
        sigemptyset(&by_default.sa_mask);
        sigaction(SIGCHLD, &by_default, &old_child);
    }
    ~SignalsForTheWait() {
        sigaction(SIGINT, &old_int, nullptr);
        sigaction(SIGQUIT, &old_quit, nullptr);
        sigaction(SIGCHLD, &old_child, nullptr);
    }
    SignalsForTheWait(const SignalsForTheWait&) = delete;
    SignalsForTheWait& operator=(const SignalsForTheWait&) = delete;
};

}  // namespace

namespace {

// How long a child told to end (SIGTERM or SIGHUP passed on) may take before
// it is killed; an editor saving its recovery file needs a moment.
constexpr std::chrono::seconds kChildGrace{2};

// The ending signals that are passed on to the child: only those that would
// end us now (an ignored SIGHUP under nohup stays ignored, a blocked one
// stays the caller's).
sigset_t signals_to_pass_on(const sigset_t& blocked) {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : {SIGTERM, SIGHUP}) {
        struct sigaction action {};
        sigaction(sig, nullptr, &action);
        if (action.sa_handler != SIG_IGN && !sigismember(&blocked, sig))
            sigaddset(&set, sig);
    }
    return set;
}

enum class Child { running, ended, lost };

Child look_at(pid_t pid, int& status) {
    pid_t waited;
    do {
        waited = waitpid(pid, &status, WNOHANG);
    } while (waited == -1 && errno == EINTR);
    if (waited == pid)
        return Child::ended;
    return waited == 0 ? Child::running : Child::lost;
}

struct WaitResult {
    bool ended = false;  // status holds how it ended
    int status = 0;
    int caught = 0;  // the ending signal passed on, or 0
};

// Waits for the child with SIGCHLD and the ending signals blocked, taking
// each as it comes, so none is lost between a look at the child and the
// wait. An ending signal goes on to the child, which gets kChildGrace to end
// before SIGKILL.
WaitResult wait_for_child(pid_t pid, const sigset_t& ending) {
    sigset_t wake = ending;
    sigaddset(&wake, SIGCHLD);
    WaitResult result;
    Child child;
    while ((child = look_at(pid, result.status)) == Child::running) {
        const int sig = sigwaitinfo(&wake, nullptr);
        if (sig > 0 && sig != SIGCHLD) {
            result.caught = sig;
            kill(pid, sig);
            break;
        }
    }
    if (result.caught != 0) {
        const auto give_up = std::chrono::steady_clock::now() + kChildGrace;
        while ((child = look_at(pid, result.status)) == Child::running) {
            const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(
                give_up - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                kill(pid, SIGKILL);
                pid_t waited;
                do {
                    waited = waitpid(pid, &result.status, 0);
                } while (waited == -1 && errno == EINTR);
                child = waited == pid ? Child::ended : Child::lost;
                break;
            }
            const timespec timeout{static_cast<time_t>(left.count() / 1000000000),
                                   static_cast<long>(left.count() % 1000000000)};
            sigtimedwait(&wake, nullptr, &timeout);
        }
    }
    result.ended = child == Child::ended;
    return result;
}

}  // namespace

namespace {

// How the child is started, made ready before the fork: after it the child
// makes only system calls.
struct Start {
    std::vector<char*> argv;
    char** envp = nullptr;
    const char* path = nullptr;
    // As root, the program held open once checked: started from it, or for a
    // script, whose interpreter must read it by name, from its path once it
    // is seen to name the same file.
    int program = -1;
    bool script = false;
    // The account it takes before it starts, when not ours.
    const Account* as = nullptr;
    // Its own session and terminal (the relay's ends), or ours as they are.
    bool own_session = false;
    int controlling = -1;
    int fds[3] = {0, 1, 2};
    int report = -1;  // the pipe its exec's failure is written to
};

bool is_script(int program) {
    char start[2] = {};
    return ::pread(program, start, sizeof start, 0) == 2 && start[0] == '#' && start[1] == '!';
}

// Every descriptor above 2 is closed by the exec: the report pipe stays open
// until then. Without close_range, one by one.
void close_the_rest_on_exec() {
    if (::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC) == 0)
        return;
    const long most = ::sysconf(_SC_OPEN_MAX);
    for (long fd = 3; fd < (most > 0 ? most : 1024); ++fd)
        ::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
}

[[noreturn]] void report_and_end(const Start& start, int error) {
    ssize_t ignored = ::write(start.report, &error, sizeof error);
    (void)ignored;
    ::_exit(127);
}

// The program itself: the account taken, then the exec.
[[noreturn]] void become_program(const Start& start, pid_t monitor) {
    int error = 0;
    close_the_rest_on_exec();
    if (start.as != nullptr &&
        detail::take_ids(start.as->uid, start.as->gid, start.as->groups.data(),
                         start.as->groups.size()) != detail::kIdsTaken)
        error = errno != 0 ? errno : EPERM;
    // Set after the ids, which would clear it: killed, the monitor takes
    // the program with it.
    if (error == 0 && monitor > 0 &&
        (::prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0) != 0 || ::getppid() != monitor))
        error = ESRCH;
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    if (error == 0 && start.program >= 0 && !start.script) {
        ::syscall(SYS_execveat, start.program, "", start.argv.data(), start.envp, AT_EMPTY_PATH);
        error = errno;
    } else if (error == 0 && start.program >= 0) {
        struct stat held {};
        struct stat named {};
        if (::fstat(start.program, &held) == 0 && ::stat(start.path, &named) == 0 &&
            held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
            ::execve(start.path, start.argv.data(), start.envp);
            error = errno;
        } else {
            error = ESTALE;
        }
    } else if (error == 0) {
        ::execve(start.path, start.argv.data(), start.envp);
        error = errno;
    }
    report_and_end(start, error);
}

// The leader of the child's own session, as sudo's monitor is: the program
// runs in a process group of its own below it, so that its terminal's
// Ctrl-Z can stop it (a group whose parent is in another session would have
// it dropped). A stop of the program stops the monitor, which the relay
// sees as its child's stop; the relay's SIGCONT lets both go on. Ending
// signals go on to the program's group; the program's end is the monitor's.
[[noreturn]] void run_monitor(const Start& start) {
    sigset_t watched;
    sigemptyset(&watched);
    for (int sig : {SIGCHLD, SIGTERM, SIGHUP})
        sigaddset(&watched, sig);
    sigset_t blocked = watched;
    // The program's group is made the terminal's from the background.
    sigaddset(&blocked, SIGTTOU);
    ::sigprocmask(SIG_SETMASK, &blocked, nullptr);
    int terminal = -1;
    for (int k = 0; k < 3; ++k) {
        if (start.controlling >= 0 && start.fds[k] == start.controlling)
            terminal = k;
    }
    const pid_t monitor = ::getpid();
    const pid_t program = ::fork();
    if (program < 0)
        report_and_end(start, errno);
    if (program == 0) {
        ::setpgid(0, 0);
        if (terminal >= 0)
            ::tcsetpgrp(terminal, ::getpid());
        become_program(start, monitor);
    }
    ::setpgid(program, program);
    // Nothing of ours stays open here: the report is the program's to give.
    ::syscall(SYS_close_range, 3U, ~0U, 0U);
    while (true) {
        const int sig = ::sigwaitinfo(&watched, nullptr);
        if (sig == SIGTERM || sig == SIGHUP) {
            ::kill(-program, sig);
            continue;
        }
        int status = 0;
        pid_t got;
        while ((got = ::waitpid(program, &status, WNOHANG | WUNTRACED)) == program) {
            if (WIFSTOPPED(status)) {
                ::raise(SIGSTOP);
                ::kill(-program, SIGCONT);
                continue;
            }
            ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
        }
        if (got < 0 && errno == ECHILD)
            ::_exit(127);
    }
}

[[noreturn]] void start_child(const Start& start) {
    // It starts clean: our ignored SIGINT/SIGQUIT and any blocked signal
    // would otherwise survive the exec.
    struct sigaction by_default {};
    by_default.sa_handler = SIG_DFL;
    sigemptyset(&by_default.sa_mask);
    for (int sig = 1; sig < NSIG; ++sig) {
        if (sig != SIGKILL && sig != SIGSTOP)
            ::sigaction(sig, &by_default, nullptr);
    }
    if (start.own_session && ::setsid() < 0)
        report_and_end(start, errno);
    if (start.controlling >= 0 && ::ioctl(start.controlling, TIOCSCTTY, 0) != 0)
        report_and_end(start, errno);
    for (int k = 0; k < 3; ++k) {
        if (start.fds[k] != k && ::dup2(start.fds[k], k) < 0)
            report_and_end(start, errno);
    }
    if (start.own_session)
        run_monitor(start);
    become_program(start, 0);
}

// The child's report: 0 once its exec went through (the pipe closed by it),
// else why it did not start.
int exec_report(int report) {
    int error = 0;
    ssize_t got;
    do {
        got = ::read(report, &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    return got == static_cast<ssize_t>(sizeof error) ? (error != 0 ? error : EIO) : 0;
}

}  // namespace

int run_program(const std::string& path, const std::vector<std::string>& argv) {
    std::vector<std::string> words = command_tail_words(argv);
    words.insert(words.begin(), path);
    return run_program_args(path, words);
}

int run_program_args(const std::string& path, const std::vector<std::string>& argv,
                     const Account* as) {
    std::vector<std::string> words = argv;
    Start start;
    for (std::string& word : words)
        start.argv.push_back(word.data());
    start.argv.push_back(nullptr);
    start.envp = environ;
    start.path = path.c_str();
    if (as != nullptr && (as->uid == 0 || ::geteuid() != 0))
        as = nullptr;
    start.as = as;
    // Root starts only the program it checked, and from the descriptor it
    // checked; another account starts it by name, as it always has.
    guarded::Program program;
    if (::geteuid() == 0 && as == nullptr) {
        program = guarded::open_program(path);
        if (!program.fd.ok())
            return -1;
        start.program = program.fd.get();
        start.script = is_script(start.program);
    }
    // A child of a program root started never has root's terminal: one of
    // its own, relayed, when it runs as another account.
    relay::Relay relay;
    const bool relayed = root_handed_over() || as != nullptr;
    if (relayed) {
        if (!relay.prepare(as != nullptr ? static_cast<int>(as->uid) : -1).empty())
            return -1;
        start.own_session = true;
        start.controlling = relay.controlling();
        for (int k = 0; k < 3; ++k)
            start.fds[k] = relay.child_fd(k);
    }
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return -1;
    start.report = report[1];

    std::fflush(nullptr);  // what we wrote comes before what the child writes

    int result = -1;
    int caught = 0;
    sigset_t old_mask;
    {
        SignalsForTheWait for_the_wait;
        sigprocmask(SIG_SETMASK, nullptr, &old_mask);
        const sigset_t ending = signals_to_pass_on(old_mask);
        sigset_t wait_mask = ending;
        sigaddset(&wait_mask, SIGCHLD);
        if (relayed) {
            sigaddset(&wait_mask, SIGWINCH);
            sigaddset(&wait_mask, SIGCONT);
        }
        sigprocmask(SIG_BLOCK, &wait_mask, nullptr);
        const pid_t pid = ::fork();
        if (pid == 0)
            start_child(start);
        ::close(report[1]);
        relay.close_child_ends();
        int status = 0;
        bool ended = false;
        if (pid > 0 && exec_report(report[0]) != 0) {
            pid_t waited;
            do {
                waited = waitpid(pid, &status, 0);
            } while (waited == -1 && errno == EINTR);
        } else if (pid > 0 && relayed) {
            const relay::Ended waited = relay.run(
                pid, ending, static_cast<int>(std::chrono::milliseconds(kChildGrace).count()));
            ended = waited.ended;
            status = waited.status;
            caught = waited.caught;
        } else if (pid > 0) {
            const WaitResult waited = wait_for_child(pid, ending);
            ended = waited.ended;
            status = waited.status;
            caught = waited.caught;
        }
        ::close(report[0]);
        if (ended && WIFEXITED(status)) {
            result = WEXITSTATUS(status);
        } else if (ended && WIFSIGNALED(status)) {
            // As the shells report it; never -1, since the child did start.
            result = 128 + WTERMSIG(status);
        }
    }
    sigprocmask(SIG_SETMASK, &old_mask, nullptr);
    // The child has ended: the signal now takes its own course with us (the
    // terminal is restored and the program ends), leaving no private folder.
    if (caught != 0) {
        PrivateFolder::remove_all_now();
        raise(caught);
    }
    return result;
}

namespace {

int find_and_run(int mode, const std::string& program, const std::vector<std::string>& argv,
                 ProgramSearch search) {
    if (mode != kSpawnWait)
        return -1;
    const std::optional<std::string> path = find_program(program, search);
    return path ? run_program(*path, argv) : -1;
}

}  // namespace

int spawn_run(int mode, const std::string& program, const std::vector<std::string>& argv) {
    return find_and_run(mode, program, argv, ProgramSearch::here_then_path);
}

int spawn_run_search(int mode, const std::string& program, const std::vector<std::string>& argv) {
    return find_and_run(mode, program, argv, ProgramSearch::path_only);
}

}  // namespace os
