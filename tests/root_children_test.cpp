// What root's children get, without a terminal: root runs the built vxnet in
// a tree the second account (nobody) owns, and the network program nobody
// could have planted there (a stand-in that writes down how it was started,
// or does what a planted program would) finds no descriptor, terminal or
// group of root's, nor a root it can trace. The ids root takes, and when it
// refuses to take them. Only root can run these: each says so and is
// skipped otherwise.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/bbs_fixture.h"
#include "support/second_account.h"
#include "support/tool_run.h"

namespace {

namespace fs = std::filesystem;
using fixture::read_text;
using tool_run::RunOptions;
using tool_run::RunResult;
using namespace second_account;

fixture::BbsLayout one_network() {
    return fixture::wwiv5_layout({{"TestNet", "net/testnet/", 1, 0}});
}

RunOptions options_in(const std::string& cwd, std::vector<std::string> env = {}) {
    RunOptions options;
    options.cwd = cwd;
    options.set_env = {"TZ=UTC", "TERM=dumb", "LC_ALL=C.UTF-8", "PATH=/usr/bin:/bin"};
    options.set_env.insert(options.set_env.end(), env.begin(), env.end());
    options.unset_env = {"WWIV_DIR", "VISUAL",           "EDITOR", "NO_COLOR",
                         "LANG",     "VORTELIX_AS_ROOT", "TMPDIR"};
    return options;
}

// The stand-in's record: key=value a line, fdN for each descriptor it held.
std::map<std::string, std::string> report_of(const std::string& path) {
    std::map<std::string, std::string> values;
    for (const std::string& line : fixture::lines_of(read_text(path))) {
        const std::size_t equals = line.find('=');
        if (equals != std::string::npos)
            values[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return values;
}

std::vector<std::string> descriptors_in(const std::map<std::string, std::string>& report) {
    std::vector<std::string> held;
    for (const auto& [key, value] : report) {
        if (key.rfind("fd", 0) == 0)
            held.push_back(key);
    }
    return held;
}

// A tree with work for network1, which is the script given.
struct Tree {
    fixture::TempDir top;
    std::string root = top / "bbs";
    explicit Tree(const std::string& network1) {
        fs::create_directory(root);
        fixture::make_bbs_tree(root, one_network());
        fixture::write_text(root + "/net/testnet/P-0-0.NET", "waiting");
        fixture::write_text(root + "/network1", "#!/bin/sh\n" + network1);
        ::chmod((root + "/network1").c_str(), 0755);
    }
};

std::string probe(const std::string& what) {
    return second_account::reachable(CHILD_PROBE) + " " + what + "\n";
}

// Audit point 1: started by root in nobody's tree, vxnet is nobody's, and
// network1 holds nothing of root's: no descriptor but 0, 1 and 2 (root's
// shell had the secret open as 7), input from /dev/null, output through
// pipes vxnet copies from, a session of its own without a terminal, and
// vxnet out of its reach.
TEST(RootsChildren, WithoutATerminalTheyGetDevNullPipesAndNothingElseOfRoots) {
    VX_NEEDS_ROOT();
    fixture::TempDir vault;
    fixture::write_text(vault / "secret", "TOPSECRET");
    ::chmod((vault / "secret").c_str(), 0600);
    Tree tree(probe("report \"$PWD/report\" vxnet") + "echo \"network1 says hello\"\nexit 3\n");
    give_to_nobody(tree.root);
    const RunResult run = tool_run::run(
        "/bin/sh", {"-c", "exec 7<\"$1\"; exec \"$2\" run", "sh", vault / "secret", VXNET_BINARY},
        options_in(tree.root));
    EXPECT_EQ(run.exit_code, 1) << run.err;
    // Its output shown as before, its status kept.
    EXPECT_NE(run.out.find("network1 says hello\n"), std::string::npos) << run.out;
    EXPECT_NE(run.err.find("TestNet: network1 .0 failed with exit status 3"), std::string::npos)
        << run.err;
    const auto report = report_of(tree.root + "/report");
    EXPECT_EQ(report.at("uid"), "65534");
    EXPECT_EQ(report.at("groups"), "65534");
    EXPECT_EQ(descriptors_in(report), (std::vector<std::string>{"fd0", "fd1", "fd2"}));
    EXPECT_EQ(report.at("fd0"), "/dev/null");
    EXPECT_EQ(report.at("fd1").rfind("pipe:", 0), 0u) << report.at("fd1");
    EXPECT_EQ(report.at("fd2").rfind("pipe:", 0), 0u) << report.at("fd2");
    EXPECT_NE(report.at("session"), report.at("tool_session"));
    EXPECT_EQ(report.at("controlling"), "none");
    EXPECT_EQ(report.at("tool_fds"), "Permission denied");
}

// A relayed child's status is its own, a signal's end as the shells tell it;
// an ending signal to vxnet goes on to it, and vxnet ends once it has.
TEST(RootsChildren, ARelayedChildsStatusAndAnEndingSignalAreKept) {
    VX_NEEDS_ROOT();
    struct Case {
        const char* what;
        const char* script;
        const char* said;  // in vxnet's output; nullptr: vxnet itself ends by SIGTERM
    };
    const Case cases[] = {
        {"it ends well", "exit 0\n", "TestNet: network1 ended with exit status 0"},
        {"it fails", "exit 9\n", "TestNet: network1 .0 failed with exit status 9"},
        {"a signal ends it", "kill -TERM $$\n", "TestNet: network1 .0 failed with exit status 143"},
        {"vxnet is told to end meanwhile",
         "trap 'echo TERM >\"$PWD/trapped\"; exit 4' TERM\n"
         "kill -TERM $(ps -o ppid= -p $PPID)\n"
         "sleep 10 & wait $!\n",
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Tree tree(c.script);
        give_to_nobody(tree.root);
        const auto started = std::chrono::steady_clock::now();
        const RunResult run = tool_run::run(VXNET_BINARY, {"run"}, options_in(tree.root));
        const auto took = std::chrono::steady_clock::now() - started;
        if (c.said != nullptr) {
            EXPECT_NE((run.out + run.err).find(c.said), std::string::npos) << run.out << run.err;
            continue;
        }
        EXPECT_EQ(run.exit_code, -1) << run.err;
        EXPECT_EQ(read_text(tree.root + "/trapped"), "TERM\n");
        EXPECT_LT(took, std::chrono::seconds(5));
    }
}

// Root's shell hands vxnet a log only root may write: the program nobody
// planted cuts it and writes its own line, and only its line gets there,
// after root's, as vxnet copies it.
TEST(RootsChildren, APlantedProgramCannotCutOrForgeRootsLog) {
    VX_NEEDS_ROOT();
    Tree tree(probe("forge 'forged line'"));
    give_to_nobody(tree.root);
    fixture::TempDir logs;
    const std::string log = logs / "run.log";
    fixture::write_text(log, "root's own line\n");
    ::chmod(log.c_str(), 0600);
    const RunResult run =
        tool_run::run("/bin/sh", {"-c", "exec \"$1\" run >>\"$2\" 2>&1", "sh", VXNET_BINARY, log},
                      options_in(tree.root));
    EXPECT_EQ(run.exit_code, 1) << run.err;
    const std::string written = read_text(log);
    EXPECT_EQ(written.rfind("root's own line\nvxnet: Running as nobody", 0), 0u) << written;
    EXPECT_NE(written.find("forged line"), std::string::npos) << written;
    EXPECT_NE(written.find("network1 .0 failed with exit status 3"), std::string::npos) << written;
}

// Not only nobody's: whoever runs it, a child never has more than 0, 1 and 2.
TEST(RootsChildren, NoChildEverHoldsADescriptorButTheStandardThree) {
    VX_NEEDS_ROOT();
    struct Case {
        const char* what;
        bool vxnet_as_nobody;  // else root, in a tree root owns
        const char* uid;
    };
    const Case cases[] = {
        {"root in a tree root owns", false, "0"},
        {"a sysop who is not root, in its own tree", true, "65534"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fixture::TempDir reports;
        ::chmod(reports.path().c_str(), 0777);
        Tree tree(probe("report " + reports / "report"));
        if (c.vxnet_as_nobody)
            give_to_nobody(tree.root);
        RunOptions options = options_in(tree.root);
        options.as_unprivileged = c.vxnet_as_nobody;
        const std::vector<std::string> args = {"-c", "exec 7</etc/hostname; exec \"$1\" run", "sh",
                                               second_account::reachable(VXNET_BINARY)};
        const RunResult run = tool_run::run("/bin/sh", args, options);
        EXPECT_EQ(run.exit_code, 0) << run.err;
        const auto report = report_of(reports / "report");
        EXPECT_EQ(report.at("uid"), c.uid);
        EXPECT_EQ(descriptors_in(report), (std::vector<std::string>{"fd0", "fd1", "fd2"}));
    }
}

}  // namespace

namespace {

// vxnet run started by root with root's supplementary groups 0 and 27, in a
// mount namespace of its own where /etc/passwd and /etc/group are the test's
// (when given): the account database of each case.
RunResult run_with_accounts(const std::string& root, const std::string& passwd,
                            const std::string& group, const std::vector<std::string>& wrap = {}) {
    std::vector<std::string> args = {
        "-m",
        "/bin/sh",
        "-c",
        "if [ -n \"$1\" ]; then mount --bind \"$1\" /etc/passwd || exit 90; fi; "
        "if [ -n \"$2\" ]; then mount --bind \"$2\" /etc/group || exit 91; fi; shift 2; "
        "exec setpriv --groups 0,27 -- \"$@\"",
        "sh",
        passwd,
        group};
    args.insert(args.end(), wrap.begin(), wrap.end());
    args.push_back(VXNET_BINARY);
    args.push_back("run");
    return tool_run::run("/usr/bin/unshare", args, options_in(root));
}

std::string accounts_file(const fixture::TempDir& dir, const std::string& name,
                          const std::string& system, const std::string& extra) {
    const std::string path = dir / name;
    fixture::write_text(path, read_text(system) + extra);
    return path;
}

}  // namespace

// Audit points 8 and 10: the ids root takes for the tree's owner, and that
// it never gives another account root's group, whatever the account
// database says of the owner; the groups are set in every case, an owner
// with no account included.
TEST(RootTakesTheOwner, ItsUserItsGroupsAndNeverRootsGroup) {
    VX_NEEDS_ROOT();
    fixture::TempDir etc;
    // bbsroot's own group is root's; bbsmember is listed in root's group; the
    // record of bbsbig is larger than a first buffer holds.
    const std::string passwd = accounts_file(
        etc, "passwd", "/etc/passwd",
        "bbsroot:x:4243:0::/nonexistent:/bin/sh\nbbsmember:x:4245:4245::/nonexistent:/bin/sh\n"
        "bbsbig:x:4244:4244:" +
            std::string(40000, 'g') + ":/nonexistent:/bin/sh\n");
    std::string groups = read_text("/etc/group");
    groups.replace(0, groups.find('\n'), "root:x:0:bbsmember");
    const std::string group = etc / "group";
    fixture::write_text(group, groups + "bbsmember:x:4245:\nbbsbig:x:4244:\n");
    struct Case {
        const char* what;
        unsigned uid, folder_gid;
        const char* name;  // as vxnet says it
        const char* ids;   // uid, gid and groups of network1; nullptr: refused
        const char* why = "";
    };
    const Case cases[] = {
        {"an account", kNobody, kNogroup, "nobody", "65534 65534 65534"},
        {"no account: the folder's group alone", 4242, 4299, "uid 4242", "4242 4299 4299"},
        {"no account, the folder's group root's", 4242, 0, "uid 4242", nullptr,
         "it has no account and the folder's group is root's, which root gives no other account"},
        {"an account of root's group: the folder's", 4243, 4298, "bbsroot", "4243 4298 4298"},
        {"an account of root's group, the folder's root's too", 4243, 0, "bbsroot", nullptr,
         "its group and the folder's are root's, which root gives no other account"},
        {"listed in root's group: not that one", 4245, 4245, "bbsmember", "4245 4245 4245"},
        {"a record larger than a first buffer", 4244, 4299, "bbsbig", "4244 4244 4244"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Tree tree("id -u >\"$PWD/ids\"; id -g >>\"$PWD/ids\"; id -G >>\"$PWD/ids\"\n");
        for (const auto& entry : fs::recursive_directory_iterator(tree.root))
            ASSERT_EQ(::lchown(entry.path().c_str(), c.uid, c.folder_gid), 0);
        ASSERT_EQ(::lchown(tree.root.c_str(), c.uid, c.folder_gid), 0);
        const RunResult run = run_with_accounts(tree.root, passwd, group);
        if (c.ids == nullptr) {
            EXPECT_EQ(run.exit_code, 2) << run.err;
            EXPECT_EQ(run.err, "vxnet: cannot run as " + std::string(c.name) + ", the owner of " +
                                   tree.root + ": " + c.why + "; --as-root keeps root\n");
            EXPECT_FALSE(fs::exists(tree.root + "/ids"));
            continue;
        }
        EXPECT_EQ(run.exit_code, 0) << run.err;
        EXPECT_NE(run.err.find("vxnet: Running as " + std::string(c.name) + ", the owner of "),
                  std::string::npos)
            << run.err;
        std::string ids = read_text(tree.root + "/ids");
        std::replace(ids.begin(), ids.end(), '\n', ' ');
        EXPECT_EQ(ids, std::string(c.ids) + " ");
    }
}

// Whose the tree is cannot be told, or the change of ids did not take even
// though every call said it did: vxnet goes no further, as root or not.
TEST(RootTakesTheOwner, NotKnowingWhoseOrAChangeThatDidNotTakeStopsTheRun) {
    VX_NEEDS_ROOT();
    struct Case {
        const char* what;
        const char* wrap;
        std::string said;  // after "vxnet: "; {} is the main directory
    };
    const Case cases[] = {
        {"the main directory cannot be looked at", "fail-stat",
         "cannot tell who owns {}: Input/output error; --as-root keeps root"},
        {"set-id calls that change nothing", "fake-setid",
         "cannot run as nobody, the owner of {}: the change of user did not take; --as-root "
         "keeps root"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Tree tree("touch \"$PWD/ran\"\n");
        give_to_nobody(tree.root);
        const RunResult run = run_with_accounts(tree.root, "", "", {CHILD_PROBE, c.wrap});
        std::string said = c.said;
        said.replace(said.find("{}"), 2, tree.root);
        EXPECT_EQ(run.exit_code, 2) << run.err;
        EXPECT_EQ(run.err, "vxnet: " + said + "\n");
        EXPECT_FALSE(fs::exists(tree.root + "/ran"));
        EXPECT_TRUE(fs::exists(tree.root + "/net/testnet/P-0-0.NET"));
    }
}

namespace {

// vxnet email with its text from a file nobody planted, as root: in nobody's
// tree, root taking nobody's ids, or kept root. Ended after `seconds` when it
// would not end by itself (timeout's 124).
RunResult email_from(const std::string& root, const std::string& file, bool kept_root,
                     int seconds = 20) {
    std::vector<std::string> args = {std::to_string(seconds),
                                     VXNET_BINARY,
                                     "email",
                                     "--to",
                                     "1@1",
                                     "--force",
                                     "--raw",
                                     "--file",
                                     file};
    std::vector<std::string> env;
    if (kept_root)
        env.push_back("VORTELIX_AS_ROOT=1");
    return tool_run::run("/usr/bin/timeout", args, options_in(root, env));
}

}  // namespace

// Audit point 6: a FIFO that nothing writes to is waited for as a lock is,
// at most 5 s, and said; a source without end is read no further than a
// bound far past any packet, and the cut is told as more than what was
// counted.
TEST(RootReadsATextOnce, AFifoIsWaitedForAFewSecondsAndASourceWithoutEndIsCut) {
    VX_NEEDS_ROOT();
    {
        // The wait is the same for root kept, which another test shows opens once.
        Tree tree("exit 0\n");
        give_to_nobody(tree.root);
        as_nobody([&] { ASSERT_EQ(::mkfifo((tree.root + "/note.txt").c_str(), 0644), 0); });
        const auto started = std::chrono::steady_clock::now();
        const RunResult run = email_from(tree.root, "note.txt", false);
        const auto took = std::chrono::steady_clock::now() - started;
        EXPECT_EQ(run.exit_code, 1) << run.err;
        const std::string waited =
            "vxnet: Waiting for note.txt, which nothing writes to yet...\n"
            "vxnet: nothing came from note.txt within 5 seconds; nothing was sent\n";
        ASSERT_GE(run.err.size(), waited.size()) << run.err;
        EXPECT_EQ(run.err.substr(run.err.size() - waited.size()), waited);
        EXPECT_GE(took, std::chrono::seconds(5));
        EXPECT_LT(took, std::chrono::seconds(15));
        EXPECT_EQ(tool_run::list_dir(tree.root + "/net/testnet"),
                  std::vector<std::string>{"P-0-0.NET"});
    }
    // Taken as nobody, whose link to /dev/zero root would not follow.
    Tree tree("exit 0\n");
    fs::remove(tree.root + "/net/testnet/P-0-0.NET");
    give_to_nobody(tree.root);
    as_nobody([&] { fs::create_symlink("/dev/zero", tree.root + "/note.txt"); });
    const RunResult run = email_from(tree.root, "note.txt", false);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(run.err.find("vxnet: the text was cut by more than 670"), std::string::npos)
        << run.err;
    EXPECT_TRUE(fs::exists(tree.root + "/net/testnet/P-0-0.NET"));
}

// Audit point 4: the text's file is opened once and read through that
// opening: a FIFO is not opened a second time by name (where a link could
// stand by then), and what its writer sends is what goes out.
TEST(RootReadsATextOnce, AFifoIsOpenedOnceAndWhatItsWriterSendsGoesOut) {
    VX_NEEDS_ROOT();
    Tree tree("exit 0\n");
    fs::remove(tree.root + "/net/testnet/P-0-0.NET");
    give_to_nobody(tree.root);
    const std::string fifo = tree.root + "/note.txt";
    as_nobody([&] { ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0); });
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, tree.root.c_str(), IN_CLOSE_NOWRITE), 0);
    // Nobody writes each time a reader has opened it.
    second_account::Meanwhile writer([&] {
        const int fd = ::open(fifo.c_str(), O_WRONLY);
        if (fd >= 0) {
            const std::string text = "From nobody's FIFO\n";
            ssize_t ignored = ::write(fd, text.data(), text.size());
            (void)ignored;
            ::close(fd);
        }
    });
    const RunResult run = email_from(tree.root, "note.txt", true);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    // A reader's close is an opening's end: one, vxnet's.
    int readers = 0;
    alignas(inotify_event) char events[4096];
    ssize_t got = 0;
    while ((got = ::read(watch, events, sizeof events)) > 0) {
        for (char* at = events; at < events + got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            readers += event->len > 0 && std::string(event->name) == "note.txt";
            at += sizeof(inotify_event) + event->len;
        }
    }
    ::close(watch);
    EXPECT_EQ(readers, 1);
    EXPECT_NE(read_text(tree.root + "/net/testnet/P-0-0.NET").find("From nobody's FIFO"),
              std::string::npos);
}
