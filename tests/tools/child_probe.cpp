// A stand-in child for the tests of what root's children get: it writes
// down how it was started, tries what a planted program would try, or
// plays an editor on whatever terminal it has.
//
//   child_probe report FILE [NAME]  its ids, session, terminal and descriptors, key=value a
//                                   line; the session of its farthest ancestor called NAME,
//                                   and whether that one's descriptors can be listed
//   child_probe inject TEXT         TIOCSTI: TEXT pushed into its terminal's input
//   child_probe forge TEXT          its standard output cut to nothing, then TEXT written there
//   child_probe editor FILE         an editor: says its terminal and size, follows SIGWINCH and
//                                   SIGCONT, and saves the line typed after "save " to FILE
//   child_probe fake-setid PROG...  PROG with setgroups, setresgid and setresuid answering
//                                   success and changing nothing
//   child_probe fail-stat PROG...   PROG with every stat of a name from the current folder
//                                   failing with EIO (a file system gone bad)
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <signal.h>
#include <stddef.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string link_of(const std::string& path) {
    char target[4096];
    const ssize_t length = ::readlink(path.c_str(), target, sizeof target - 1);
    return length < 0 ? "?" : std::string(target, static_cast<std::size_t>(length));
}

// The descriptors it holds, each with what it leads to, but the listing's own.
std::vector<std::pair<int, std::string>> descriptors() {
    std::vector<std::pair<int, std::string>> held;
    DIR* dir = ::opendir("/proc/self/fd");
    if (dir == nullptr)
        return held;
    const int own = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        const int fd = std::atoi(entry->d_name);
        if (fd != own)
            held.emplace_back(fd, link_of("/proc/self/fd/" + std::string(entry->d_name)));
    }
    ::closedir(dir);
    return held;
}

// Its controlling terminal as the kernel has it (the tty field of
// /proc/self/stat): "none", or the device's name when one of 0, 1 and 2 is
// that device, else its numbers.
std::string controlling_terminal() {
    std::ifstream stat_file("/proc/self/stat");
    std::string stat((std::istreambuf_iterator<char>(stat_file)), std::istreambuf_iterator<char>());
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string state;
    long ppid = 0, group = 0, session = 0;
    unsigned long tty = 0;
    fields >> state >> ppid >> group >> session >> tty;
    if (tty == 0)
        return "none";
    const dev_t device = makedev((tty >> 8) & 0xfff, (tty & 0xff) | ((tty >> 12) & 0xfff00));
    for (int fd = 0; fd < 3; ++fd) {
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == device)
            return link_of("/proc/self/fd/" + std::to_string(fd));
    }
    return std::to_string(major(device)) + ":" + std::to_string(minor(device));
}

// A process's name and parent, from /proc/PID/stat.
bool name_and_parent(pid_t pid, std::string& name, pid_t& parent) {
    std::ifstream stat_file("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(stat_file)), std::istreambuf_iterator<char>());
    const std::size_t open = stat.find('(');
    const std::size_t close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos)
        return false;
    name = stat.substr(open + 1, close - open - 1);
    std::istringstream fields(stat.substr(close + 2));
    std::string state;
    fields >> state >> parent;
    return static_cast<bool>(fields);
}

pid_t farthest_ancestor(const std::string& wanted) {
    pid_t found = -1;
    pid_t pid = ::getppid();
    std::string name;
    pid_t parent = 0;
    while (pid > 1 && name_and_parent(pid, name, parent)) {
        if (name == wanted)
            found = pid;
        pid = parent;
    }
    return found;
}

// Written whole at the end, so that the file is not among its descriptors.
int report(const char* file, const char* tool) {
    std::ostringstream out;
    out << "uid=" << ::getuid() << "\n";
    out << "gid=" << ::getgid() << "\n";
    gid_t groups[256];
    const int count = ::getgroups(256, groups);
    out << "groups=";
    for (int i = 0; i < count; ++i)
        out << (i > 0 ? "," : "") << groups[i];
    out << "\n";
    out << "session=" << ::getsid(0) << "\n";
    out << "controlling=" << controlling_terminal() << "\n";
    for (const auto& [fd, target] : descriptors())
        out << "fd" << fd << "=" << target << "\n";
    // The tool that started it, the farthest ancestor of that name: in
    // another session, and undumpable, its descriptors not ours to list.
    if (tool != nullptr) {
        const pid_t started_by = farthest_ancestor(tool);
        out << "tool_session=" << ::getsid(started_by) << "\n";
        DIR* tools = ::opendir(("/proc/" + std::to_string(started_by) + "/fd").c_str());
        out << "tool_fds=" << (tools != nullptr ? "listed" : std::strerror(errno)) << "\n";
        if (tools != nullptr)
            ::closedir(tools);
    }
    std::ofstream written(file);
    written << out.str();
    return written ? 0 : 1;
}

int inject(const char* text) {
    for (const char* c = text; *c != '\0'; ++c) {
        if (::ioctl(0, TIOCSTI, c) != 0) {
            std::fprintf(stderr, "TIOCSTI: %s\n", std::strerror(errno));
            return 1;
        }
    }
    return 0;
}

// What a planted program does to a log it was handed as its output.
int forge(const char* text) {
    const bool cut = ::ftruncate(1, 0) == 0;
    ::lseek(1, 0, SEEK_SET);
    const ssize_t put = ::write(1, text, std::strlen(text));
    return cut && put >= 0 ? 0 : 3;
}

volatile sig_atomic_t g_resized = 0;
volatile sig_atomic_t g_continued = 0;

void say_size() {
    winsize size{};
    ::ioctl(0, TIOCGWINSZ, &size);
    std::printf("SIZE %dx%d\n", size.ws_col, size.ws_row);
    std::fflush(stdout);
}

int editor(const char* file) {
    struct sigaction noted {};
    sigemptyset(&noted.sa_mask);
    noted.sa_handler = [](int) { g_resized = 1; };
    ::sigaction(SIGWINCH, &noted, nullptr);
    noted.sa_handler = [](int) { g_continued = 1; };
    ::sigaction(SIGCONT, &noted, nullptr);
    const char* name = ::ttyname(0);
    std::printf("EDITOR ON %s\n", name != nullptr ? name : "no terminal");
    say_size();
    std::string line;
    while (true) {
        if (g_resized) {
            g_resized = 0;
            say_size();
        }
        if (g_continued) {
            g_continued = 0;
            std::printf("CONTINUED\n");
            std::fflush(stdout);
        }
        pollfd in{0, POLLIN, 0};
        if (::poll(&in, 1, 100) <= 0)
            continue;
        char c = 0;
        const ssize_t got = ::read(0, &c, 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return 2;
        if (c != '\n') {
            line += c;
            continue;
        }
        if (line.rfind("save ", 0) == 0) {
            std::ofstream(file) << line.substr(5) << "\n";
            return 0;
        }
        line.clear();
    }
}

int exec_filtered(std::vector<sock_filter> filter, char** argv) {
    sock_fprog program{static_cast<unsigned short>(filter.size()), filter.data()};
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
        std::perror("seccomp");
        return 125;
    }
    ::execv(argv[0], argv);
    std::perror(argv[0]);
    return 126;
}

int fake_setid(char** argv) {
    const unsigned faked[] = {SYS_setgroups, SYS_setresgid, SYS_setresuid};
    std::vector<sock_filter> filter;
    filter.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
    for (const unsigned nr : faked) {
        filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, nr, 0, 1));
        filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | 0));
    }
    filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    return exec_filtered(std::move(filter), argv);
}

// newfstatat(AT_FDCWD, name, buf, 0), which stat(name) is: the low words of
// its first and last arguments.
int fail_stat(char** argv) {
    const auto low_word = [](int arg) {
        return static_cast<unsigned>(offsetof(seccomp_data, args) + arg * sizeof(__u64));
    };
    std::vector<sock_filter> filter = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_newfstatat, 0, 5),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, low_word(0)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(AT_FDCWD), 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, low_word(3)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EIO),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    return exec_filtered(std::move(filter), argv);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string what = argc > 1 ? argv[1] : "";
    if (what == "report" && (argc == 3 || argc == 4))
        return report(argv[2], argc == 4 ? argv[3] : nullptr);
    if (what == "inject" && argc == 3)
        return inject(argv[2]);
    if (what == "forge" && argc == 3)
        return forge(argv[2]);
    if (what == "editor" && argc == 3)
        return editor(argv[2]);
    if (what == "fake-setid" && argc >= 3)
        return fake_setid(argv + 2);
    if (what == "fail-stat" && argc >= 3)
        return fail_stat(argv + 2);
    std::fprintf(stderr,
                 "child_probe: report FILE | inject TEXT | forge TEXT | editor FILE | fake-setid "
                 "PROG...\n");
    return 64;
}
