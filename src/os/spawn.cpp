#include "os/spawn.h"

#include <dirent.h>
#include <spawn.h>
#include <sys/stat.h>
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
    const char* path = std::getenv("PATH");
    if (path == nullptr)
        return std::nullopt;
    std::string_view rest = path;
    while (true) {
        const std::size_t colon = rest.find(':');
        // An empty entry is the current directory, as the shells read it.
        if (auto found = find_in_directory(std::string(rest.substr(0, colon)), program, wanted)) {
            return found;
        }
        if (colon == std::string_view::npos)
            break;
        rest.remove_prefix(colon + 1);
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> find_program(const std::string& program, ProgramSearch search) {
    std::optional<std::string> found = find_candidate(program, search, is_program);
    // As root, a program another account could have put there is not
    // started, nor one found later along PATH in its stead.
    if (found && !guarded::program_distrust(*found).empty())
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

struct SpawnAttributes {
    posix_spawnattr_t attr;
    SpawnAttributes() {
        posix_spawnattr_init(&attr);
        // The child starts clean: our ignored SIGINT/SIGQUIT and any blocked
        // signal would otherwise survive the exec.
        sigset_t all;
        sigfillset(&all);
        posix_spawnattr_setsigdefault(&attr, &all);
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigmask(&attr, &none);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    }
    ~SpawnAttributes() { posix_spawnattr_destroy(&attr); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
};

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

int run_program(const std::string& path, const std::vector<std::string>& argv) {
    std::vector<std::string> words = command_tail_words(argv);
    words.insert(words.begin(), path);
    return run_program_args(path, words);
}

int run_program_args(const std::string& path, const std::vector<std::string>& argv) {
    std::vector<std::string> words = argv;
    std::vector<char*> child_argv;
    for (std::string& word : words)
        child_argv.push_back(word.data());
    child_argv.push_back(nullptr);

    SpawnAttributes attributes;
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
        sigprocmask(SIG_BLOCK, &wait_mask, nullptr);
        pid_t pid = 0;
        // glibc's posix_spawn reports a failing exec (missing interpreter,
        // wrong format) as its own result, so -1 is reliable here.
        if (posix_spawn(&pid, path.c_str(), nullptr, &attributes.attr, child_argv.data(),
                        environ) == 0) {
            const WaitResult waited = wait_for_child(pid, ending);
            caught = waited.caught;
            if (waited.ended && WIFEXITED(waited.status)) {
                result = WEXITSTATUS(waited.status);
            } else if (waited.ended && WIFSIGNALED(waited.status)) {
                // As the shells report it; never -1, since the child did start.
                result = 128 + WTERMSIG(waited.status);
            }
        }
    }
    sigprocmask(SIG_SETMASK, &old_mask, nullptr);
    // The child has ended: the signal now takes its own course with us (the
    // terminal is restored and the program ends).
    if (caught != 0)
        raise(caught);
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
