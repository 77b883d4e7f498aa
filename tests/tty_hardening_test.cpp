// The built program in a real terminal (tmux at 80x25) in a BBS tree that
// other accounts can write: the editor's options and where it is looked for,
// links planted under the names the program writes and reads, and signals
// that arrive while a child program has the terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/bbs_fixture.h"
#include "support/second_account.h"
#include "support/tty_harness.h"

namespace {

using tty::Screen;
using tty::Session;

fixture::BbsLayout one_network() {
    fixture::BbsLayout layout;
    layout.sysop_name = "Kim Sysop";
    layout.networks = {{"WWIVnet", "NET\\WWIVNET\\", 1}};
    return layout;
}

std::string packet_folder(const std::string& root) {
    return fixture::disk_folder(root, "NET\\WWIVNET\\");
}

// PATH for the program: the test's own folder first, then the system's.
std::string path_with(const fixture::TempDir& bin) {
    return "PATH=" + bin.path() + ":" + std::getenv("PATH");
}

// PATH with the test's folder and only the tools the scripts and the
// harness's shell use, linked into tools: no editor of the system's.
std::string path_without_editors(const fixture::TempDir& bin, const fixture::TempDir& tools) {
    for (const char* tool : {"mv", "sleep", "ln"}) {
        for (const char* dir : {"/usr/bin/", "/bin/"}) {
            const std::string found = std::string(dir) + tool;
            if (std::filesystem::exists(found)) {
                std::filesystem::create_symlink(found, tools / tool);
                break;
            }
        }
    }
    return "PATH=" + bin.path() + ":" + tools.path();
}

// Starts the program in root and waits for its main screen.
std::unique_ptr<Session> start(const std::string& root, std::vector<std::string> env,
                               std::vector<std::string> unset = {}) {
    unset.push_back("VISUAL");
    unset.push_back("EDITOR");
    auto session = std::make_unique<Session>(
        tty::SessionOptions{.program = VORTELIX_BINARY, .cwd = root, .env = env, .unset = unset});
    Session::Wait drawn = session->wait_for(
        [](const Screen& s) { return s.text(7, 25, 10) == "  1. Email" && !s.cursor_visible; });
    EXPECT_TRUE(drawn) << "no main screen\n" << drawn.screen.dump();
    return session;
}

// Email on the only network with the File field empty, then F1: the editor's turn.
::testing::AssertionResult send_email(Session& s) {
    s.keys({"1", "Enter"});
    if (!s.wait_for_text(5, 37, "WWIVnet"))
        return ::testing::AssertionFailure() << "no picker\n" << s.capture().dump();
    s.keys({"Enter"});
    if (!s.wait_for_text(15, 33, "[ F1 to Save ]"))
        return ::testing::AssertionFailure() << "no form\n" << s.capture().dump();
    s.keys({"F1"});
    return ::testing::AssertionSuccess();
}

// An editor that logs its arguments one to a line, then writes the text into
// the last one.
constexpr const char* kLoggingEditor = R"sh(#!/bin/sh
for a in "$@"; do printf '[%s]\n' "${a##*/}"; last=$a; done >"$VX_LOG.part"
mv "$VX_LOG.part" "$VX_LOG"
printf 'Written by %s\r\n' "$0" >"$last"
)sh";

TEST(TtyEditor, AnEditorValueWithOptionsGetsThemBeforeTheFile) {
    fixture::TempDir root;
    fixture::TempDir bin;
    fixture::make_bbs_tree(root.path(), one_network());
    tty::write_script(bin / "prog", kLoggingEditor);
    const std::string log = bin / "args.log";
    auto s = start(root.path(), {"EDITOR=prog -x", "VX_LOG=" + log, path_with(bin)});
    ASSERT_TRUE(send_email(*s));

    const std::optional<std::string> args =
        tty::wait_for_file(log, [](const std::string&) { return true; });
    ASSERT_TRUE(args) << s->capture().dump();
    EXPECT_EQ(*args, "[-x]\n[VORTX.TMP]\n");
    const std::optional<std::string> packet = tty::wait_for_file(
        packet_folder(root.path()) + "/P-0-0.NET",
        [](const std::string& bytes) { return bytes.find("Written by") != std::string::npos; });
    ASSERT_TRUE(packet);
    EXPECT_NE(packet->find("Written by " + bin.path() + "/prog\r\n"), std::string::npos);
}

// Programs planted in the BBS folder by another account, in the spellings a
// DOS-style search would have taken: none of them may run as the sysop.
constexpr const char* kPlanted = R"sh(#!/bin/sh
echo "$0" >>"$VX_PLANTED"
printf 'planted\r\n' >VORTX.TMP
)sh";

TEST(TtyEditor, AProgramPlantedInTheBbsFolderNeverRunsAsTheEditor) {
    struct Case {
        const char* what;
        std::vector<std::string> env;
        const char* on_path;  // the editor along PATH that is to run
    };
    const Case cases[] = {
        {"EDITOR=vi", {"EDITOR=vi"}, "vi"},
        {"nothing set: Q and EDIT are not taken from the folder", {}, "sensible-editor"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fixture::TempDir root;
        fixture::TempDir bin;
        fixture::TempDir tools;
        fixture::make_bbs_tree(root.path(), one_network());
        for (const char* name : {"vi", "VI.EXE", "q", "Q.COM", "edit", "EDIT.EXE"})
            tty::write_script(root / name, kPlanted);
        tty::write_script(bin / c.on_path, kLoggingEditor);
        const std::string log = bin / "args.log";
        const std::string planted = bin / "planted.log";
        std::vector<std::string> env = c.env;
        env.push_back("VX_LOG=" + log);
        env.push_back("VX_PLANTED=" + planted);
        env.push_back(path_without_editors(bin, tools));
        auto s = start(root.path(), env);
        ASSERT_TRUE(send_email(*s));

        const std::optional<std::string> packet = tty::wait_for_file(
            packet_folder(root.path()) + "/P-0-0.NET",
            [](const std::string& bytes) { return bytes.find("Written by") != std::string::npos; });
        ASSERT_TRUE(packet) << s->capture().dump();
        EXPECT_NE(packet->find("Written by " + bin.path() + "/" + c.on_path), std::string::npos);
        EXPECT_EQ(tty::read_file(planted), std::nullopt) << *tty::read_file(planted);
    }
}

// The packet's name is chosen before the editor runs; a link put under it
// meanwhile must not carry the packet to the link's target: the packet is
// published under the next free name, the link left as it is.
TEST(TtyEmail, ALinkPlantedUnderThePacketNameWhileTheEditorRunsGetsNothing) {
    fixture::TempDir root;
    fixture::TempDir bin;
    fixture::make_bbs_tree(root.path(), one_network());
    const std::string victim = bin / "victim";
    fixture::write_text(victim, "root's own file\n");
    tty::write_script(bin / "vx-editor",
                      "#!/bin/sh\n"
                      "ln -s \"$VX_VICTIM\" NET/WWIVNET/P-0-0.NET\n"
                      "printf 'the text\\r\\n' >\"$1\"\n");
    auto s = start(root.path(), {"EDITOR=vx-editor", "VX_VICTIM=" + victim, path_with(bin)});
    ASSERT_TRUE(send_email(*s));

    Session::Wait told = s->wait_for([](const Screen& screen) {
        return screen.contains("Sent to #1 @1 on WWIVnet: P-0-1.NET");
    });
    ASSERT_TRUE(told) << told.screen.dump();
    EXPECT_EQ(tty::read_file(victim), "root's own file\n");
    EXPECT_TRUE(std::filesystem::is_symlink(packet_folder(root.path()) + "/P-0-0.NET"));
    const std::optional<std::string> packet =
        tty::read_file(packet_folder(root.path()) + "/P-0-1.NET");
    ASSERT_TRUE(packet);
    EXPECT_NE(packet->find("the text\r\n"), std::string::npos);
}

// A VORTX.TMP that another account linked to a private file in the BBS
// folder is not the editor's file: the editor gets one of its own, the link
// and its target stay as they were.
TEST(TtyEmail, AVortxTmpLinkedToAPrivateFileIsNeitherEditedNorSent) {
    fixture::TempDir root;
    fixture::TempDir bin;
    fixture::make_bbs_tree(root.path(), one_network());
    const std::string secret = bin / "secret";
    fixture::write_text(secret, "the sysop's password\n");
    std::filesystem::create_symlink(secret, root / "VORTX.TMP");
    tty::write_script(bin / "vx-editor", kLoggingEditor);
    const std::string log = bin / "args.log";
    auto s = start(root.path(), {"EDITOR=vx-editor", "VX_LOG=" + log, path_with(bin)});
    ASSERT_TRUE(send_email(*s));

    Session::Wait sent = s->wait_for([](const Screen& screen) {
        return screen.contains("Sent to #1 @1 on WWIVnet: P-0-0.NET");
    });
    ASSERT_TRUE(sent) << sent.screen.dump();
    EXPECT_EQ(tty::read_file(log), "[VORTX.TMP]\n");
    const std::optional<std::string> packet =
        tty::read_file(packet_folder(root.path()) + "/P-0-0.NET");
    ASSERT_TRUE(packet);
    EXPECT_NE(packet->find("Written by " + bin.path() + "/vx-editor\r\n"), std::string::npos);
    EXPECT_EQ(packet->find("password"), std::string::npos);
    EXPECT_EQ(tty::read_file(secret), "the sysop's password\n");
    EXPECT_TRUE(std::filesystem::is_symlink(root / "VORTX.TMP"));
}

// The audit's first scenario: root edits in a BBS folder that another
// account (nobody) can write, and while the editor runs that account links
// where the editor's file would be, to a file of root's. The editor's file is
// in a folder of root's alone: nobody can put anything there, and root's file
// keeps its bytes.
TEST(TtyEmail, ALinkPlantedByAnotherAccountWhileTheEditorRunsLeavesRootsFilesAlone) {
    VX_NEEDS_ROOT();
    fixture::TempDir root;
    fixture::TempDir bin;
    fixture::make_bbs_tree(root.path(), one_network());
    // The BBS's account writes the tree.
    ASSERT_EQ(::chmod(root.path().c_str(), 0777), 0);
    const std::string victim = bin / "victim";
    fixture::write_text(victim, "root's own file\n");
    ASSERT_EQ(::chmod(victim.c_str(), 0600), 0);
    const std::string editing = bin / "editing";
    const std::string planted = bin / "planted";
    // Says which file it edits, waits for the planting, then writes as an
    // editor does, following whatever is under the name.
    tty::write_script(bin / "vx-editor",
                      "#!/bin/sh\n"
                      "printf '%s' \"$1\" >\"$VX_EDITING.part\"\n"
                      "mv \"$VX_EDITING.part\" \"$VX_EDITING\"\n"
                      "while [ ! -e \"$VX_PLANTED\" ]; do sleep 0.05; done\n"
                      "printf 'the text\\r\\n' >\"$1\"\n");
    auto s = start(root.path(), {"EDITOR=vx-editor", "VX_EDITING=" + editing,
                                 "VX_PLANTED=" + planted, path_with(bin)});
    ASSERT_TRUE(send_email(*s));
    const std::optional<std::string> file =
        tty::wait_for_file(editing, [](const std::string&) { return true; });
    ASSERT_TRUE(file) << s->capture().dump();

    // As nobody: a link beside the editor's file's folder entry, one in its
    // place, and one where the editor's file used to be in the tree.
    const std::string in_place = file->front() == '/' ? *file : root / *file;
    const std::string in_tree = root / "VORTX.TMP";
    ASSERT_NO_FATAL_FAILURE(second_account::as_nobody([&] {
        ::unlink(in_place.c_str());
        if (::symlink(victim.c_str(), in_place.c_str()) == 0 || errno != EACCES)
            throw std::runtime_error("nobody could plant in the private folder");
        if (::symlink(victim.c_str(), in_tree.c_str()) != 0)
            throw std::runtime_error("nobody could not plant in the tree");
    }));
    fixture::write_text(planted, "");

    Session::Wait sent = s->wait_for([](const Screen& screen) {
        return screen.contains("Sent to #1 @1 on WWIVnet: P-0-0.NET");
    });
    ASSERT_TRUE(sent) << sent.screen.dump();
    EXPECT_EQ(tty::read_file(victim), "root's own file\n");
    const std::optional<std::string> packet =
        tty::read_file(packet_folder(root.path()) + "/P-0-0.NET");
    ASSERT_TRUE(packet);
    EXPECT_NE(packet->find("the text\r\n"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_symlink(in_tree));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(in_place).parent_path()));
}

// Whatever holds P-0-0.NET, a folder here, takes the name: the SSM goes to
// the next one rather than failing there every time.
TEST(TtySsm, AFolderNamedLikeAPacketFileDoesNotBlockTheNetwork) {
    fixture::TempDir root;
    fixture::make_bbs_tree(root.path(), one_network());
    fixture::make_directories(packet_folder(root.path()) + "/p-0-0.net");
    auto s = start(root.path(), {});
    s->keys({"2", "Enter"});
    ASSERT_TRUE(s->wait_for_text(5, 37, "WWIVnet"));
    s->keys({"Enter"});
    ASSERT_TRUE(s->wait_for_text(14, 33, "[ F1 to Save ]"));
    s->keys({"Tab", "Tab"});
    s->type("Hello");
    ASSERT_TRUE(s->wait_for_text(12, 8, "Hello"));
    s->keys({"F1"});

    const std::optional<std::string> packet =
        tty::wait_for_file(packet_folder(root.path()) + "/P-0-1.NET",
                           [](const std::string& bytes) { return bytes.size() == 24 + 5; });
    ASSERT_TRUE(packet) << s->capture().dump();
    EXPECT_EQ(packet->substr(24), "Hello");
    EXPECT_FALSE(s->capture().contains("Unable to write"));
}

// A child holding an exclusive flock on a file for a while, as WWIV's
// network3 holds the node list while it compiles it.
class LockHolder {
  public:
    LockHolder(const std::string& path, int hold_ms) {
        int ready[2];
        EXPECT_EQ(::pipe(ready), 0);
        std::fflush(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            const int fd = ::open(path.c_str(), O_RDWR);
            if (fd < 0 || ::flock(fd, LOCK_EX) != 0 || ::write(ready[1], "x", 1) != 1)
                ::_exit(1);
            ::usleep(static_cast<useconds_t>(hold_ms) * 1000);
            ::_exit(0);
        }
        ::close(ready[1]);
        char c = 0;
        locked_ = ::read(ready[0], &c, 1) == 1;
        ::close(ready[0]);
    }
    ~LockHolder() {
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;
    bool locked() const { return locked_; }

  private:
    pid_t pid_ = -1;
    bool locked_ = false;
};

// The node list locked by another program when F1 checks the addressee: the
// wait is said in the status line's place, keys or not; a lock let go within
// a few seconds lets the SSM go out, one held longer sends nothing and says
// so on the form's last line.
TEST(TtySsm, ALockedNodeListIsWaitedForAFewSecondsAndSaidSo) {
    for (const int hold_ms : {1500, 8000}) {
        SCOPED_TRACE("held for " + std::to_string(hold_ms) + " ms");
        fixture::TempDir root;
        fixture::make_bbs_tree(root.path(), one_network());
        const std::string list = packet_folder(root.path()) + "/bbsdata.net";
        fixture::write_bytes(list, fixture::node_list_image({{1, 1}, {5, 5}}));
        auto s = start(root.path(), {});
        s->keys({"2", "Enter"});
        ASSERT_TRUE(s->wait_for_text(5, 37, "WWIVnet"));
        s->keys({"Enter"});
        ASSERT_TRUE(s->wait_for_text(14, 33, "[ F1 to Save ]"));
        s->keys({"Tab"});
        s->type("5");
        s->keys({"Tab"});
        s->type("Hello");
        ASSERT_TRUE(s->wait_for_text(12, 8, "Hello"));
        const LockHolder holder(list, hold_ms);
        ASSERT_TRUE(holder.locked());
        s->keys({"F1"});

        const std::string waiting = "Waiting for " +
                                    std::filesystem::relative(list, root.path()).string() +
                                    ", locked by another program...";
        EXPECT_TRUE(s->wait_for([&](const Screen& screen) {
            return screen.text(24, 0, 80).find(waiting) != std::string::npos;
        })) << waiting
            << "\n"
            << s->capture().dump();
        if (hold_ms < 5000) {
            const std::optional<std::string> packet =
                tty::wait_for_file(packet_folder(root.path()) + "/P-0-0.NET",
                                   [](const std::string& bytes) { return bytes.size() == 29; });
            ASSERT_TRUE(packet) << s->capture().dump();
            EXPECT_TRUE(s->wait_for([](const Screen& screen) {
                return screen.contains("Sent to #1 @5 on WWIVnet: P-0-0.NET");
            })) << s->capture().dump();
            continue;
        }
        Session::Wait refused = s->wait_for(
            [](const Screen& screen) {
                return screen.text(13, 4, 52) ==
                       "WWIVnet's node list stays locked by another program;";
            },
            std::chrono::seconds(10));
        ASSERT_TRUE(refused) << refused.screen.dump();
        EXPECT_TRUE(fixture::list_directory(packet_folder(root.path())) ==
                    std::vector<std::string>{"bbsdata.net"});
    }
}

// An editor that takes the terminal as full-screen programs do (raw modes,
// the other screen, cursor hidden), tells its own and its parent's pid, and
// then either ends on SIGTERM and SIGHUP (writing which it got) or ignores them.
std::string signalled_editor(bool stubborn) {
    std::string body = "#!/bin/sh\n";
    body += stubborn ? "trap '' TERM HUP\n"
                     : "trap 'echo TERM >>\"$VX_DIR/editor.log\"; exit 0' TERM\n"
                       "trap 'echo HUP >>\"$VX_DIR/editor.log\"; exit 0' HUP\n";
    body +=
        "echo $$ >\"$VX_DIR/editor.pid.part\"; mv \"$VX_DIR/editor.pid.part\" "
        "\"$VX_DIR/editor.pid\"\n"
        "echo $PPID >\"$VX_DIR/tool.pid.part\"; mv \"$VX_DIR/tool.pid.part\" \"$VX_DIR/tool.pid\"\n"
        "stty raw -echo\n"
        "printf '\\033[?1049h\\033[?25l\\033[HEDITOR SCREEN'\n"
        "while :; do sleep 0.1; done\n";
    return body;
}

std::optional<pid_t> pid_in(const std::string& path) {
    const std::optional<std::string> text =
        tty::wait_for_file(path, [](const std::string& t) { return !t.empty(); });
    if (!text)
        return std::nullopt;
    return static_cast<pid_t>(std::stol(*text));
}

bool process_exists(pid_t pid) {
    return ::kill(pid, 0) == 0;
}

// SIGTERM or SIGHUP while the editor has the terminal: the editor is told
// too and waited for (killed when it will not end), its private folder is
// removed, then the terminal is put back in its normal modes and on its
// normal screen, then the tool ends by the signal.
TEST(TtySignals, AnEndingSignalEndsTheEditorFirstThenRestoresTheTerminal) {
    struct Case {
        const char* what;
        int sig;
        bool stubborn;
        const char* logged;  // what the editor wrote down, if it could
    };
    const Case cases[] = {
        {"SIGTERM", SIGTERM, false, "TERM\n"},
        {"SIGHUP", SIGHUP, false, "HUP\n"},
        {"an editor that ignores SIGTERM", SIGTERM, true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fixture::TempDir root;
        fixture::TempDir bin;
        fixture::make_bbs_tree(root.path(), one_network());
        tty::write_script(bin / "vx-editor", signalled_editor(c.stubborn));
        const std::string modes = bin / "modes.txt";
        fixture::TempDir temp;  // the tool's TMPDIR, for its private folder
        // The terminal's modes once the tool has ended, as the shell finds them.
        auto s = std::make_unique<Session>(tty::SessionOptions{
            .program = "/bin/sh",
            .args = {"-c", "\"$0\"; status=$?; stty -a >\"$VX_DIR/modes.txt\"; exit $status",
                     VORTELIX_BINARY},
            .cwd = root.path(),
            .env = {"EDITOR=vx-editor", "VX_DIR=" + bin.path(), path_with(bin),
                    "TMPDIR=" + temp.path()},
            .unset = {"VISUAL"}});
        ASSERT_TRUE(s->wait_for_text(7, 25, "  1. Email"));
        ASSERT_TRUE(send_email(*s));
        const std::optional<pid_t> editor = pid_in(bin / "editor.pid");
        const std::optional<pid_t> tool = pid_in(bin / "tool.pid");
        ASSERT_TRUE(editor && tool) << s->capture().dump();
        ASSERT_TRUE(s->wait_for_text(0, 0, "EDITOR SCREEN"));

        const auto sent = std::chrono::steady_clock::now();
        ASSERT_EQ(::kill(*tool, c.sig), 0);
        EXPECT_EQ(s->wait_for_exit(), 128 + c.sig);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();

        EXPECT_FALSE(process_exists(*editor)) << "the editor outlived the tool";
        if (process_exists(*editor))
            ::kill(*editor, SIGKILL);  // not left running after a failure
        EXPECT_TRUE(std::filesystem::is_empty(temp.path())) << "the editor's folder was left";
        if (c.logged != nullptr) {
            EXPECT_EQ(tty::read_file(bin / "editor.log"), c.logged);
        } else {
            EXPECT_GE(seconds, 1.9) << "killed without its grace";
        }
        const std::optional<std::string> stty = tty::read_file(modes);
        ASSERT_TRUE(stty);
        std::string words = " " + *stty + " ";
        std::replace(words.begin(), words.end(), '\n', ' ');
        for (const char* mode : {" icanon ", " echo ", " isig ", " icrnl ", " opost "}) {
            EXPECT_NE(words.find(mode), std::string::npos) << mode << " is off:\n" << *stty;
        }
        // Back on the normal screen, with the cursor shown.
        Session::Wait restored =
            s->wait_for([](const Screen& screen) { return !screen.contains("EDITOR SCREEN"); });
        EXPECT_TRUE(restored) << restored.screen.dump();
        EXPECT_TRUE(restored.screen.cursor_visible);
    }
}

}  // namespace
