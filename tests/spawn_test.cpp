// The spawner against real child programs: small shell scripts in temporary
// directories that write down how they were started.
#include "os/spawn.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "os/editor.h"
#include "support/bbs_fixture.h"
#include "ui/child.h"
#include "video/grid.h"
#include "video/headless.h"

namespace {

namespace fs = std::filesystem;
using os::spawn_run;
using os::spawn_run_search;

// A directory that exists as long as the object does. It cannot be copied, because two owners
// would each remove the same tree.
class TempDir {
  public:
    TempDir() {
        // mkdtemp replaces the XXXXXX in place, so the pattern has to be a writable string;
        // afterwards it holds the name of the directory made.
        std::string pattern = fixture::temp_parent() + "/vx-spawn-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        // Symbolic links are resolved here because the recorder notes its directory with `pwd -P`,
        // and tests compare that text with paths built from this one.
        path_ = fs::canonical(pattern);
    }
    ~TempDir() {
        std::error_code ignored;
        // The overload with an error code keeps the destructor from throwing when something cannot
        // be removed.
        fs::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

// Changes the current directory, which belongs to the whole process, and goes back at the end of
// the scope. Declare it after the TempDir it enters: destruction runs in reverse, so the directory
// is left before it is removed.
class InDirectory {
  public:
    explicit InDirectory(const fs::path& dir) : old_(fs::current_path()) { fs::current_path(dir); }
    ~InDirectory() {
        std::error_code ignored;
        fs::current_path(old_, ignored);
    }
    InDirectory(const InDirectory&) = delete;
    InDirectory& operator=(const InDirectory&) = delete;

  private:
    fs::path old_;
};

// Changes one variable of this process, which children then inherit, and puts the former state
// back at the end of the scope.
class EnvSetting {
  public:
    // No value: the variable is unset meanwhile.
    EnvSetting(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
        // The old value is copied before setenv or unsetenv runs, since the pointer from getenv
        // need not stay valid after either.
        if (const char* old = getenv(name_.c_str()))
            old_ = old;
        if (value)
            setenv(name_.c_str(), value->c_str(), 1);
        else
            unsetenv(name_.c_str());
    }
    ~EnvSetting() {
        // An empty old_ means the variable was unset, which is not the same as set to an empty
        // string; each state is restored as it was.
        if (old_) {
            setenv(name_.c_str(), old_->c_str(), 1);
        } else {
            unsetenv(name_.c_str());
        }
    }
    EnvSetting(const EnvSetting&) = delete;
    EnvSetting& operator=(const EnvSetting&) = delete;

  private:
    std::string name_;
    std::optional<std::string> old_;
};

void write_file(const fs::path& file, const std::string& text, fs::perms perms) {
    // The temporary stream is closed at the end of this statement. The text is therefore on file
    // before the mode is set, which lets even a read-only file be written, and no writing
    // descriptor is left open that could make a later exec fail with ETXTBSY.
    std::ofstream(file, std::ios::binary) << text;
    fs::permissions(file, perms);
}

// The mode comes to 0750. Read permission matters as well as execute, because the shell has to
// open the script itself.
void write_program(const fs::path& file, const std::string& text) {
    write_file(file, text, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}

// A program that notes the path it was run by, its arguments, its directory
// and a variable from its environment, then exits with exit_code.
std::string recorder(const fs::path& log, int exit_code = 0) {
    // The first printf truncates the log and the later ones append, so the log holds one run only.
    // Only shell builtins are used, so the script works even when PATH leads nowhere. The log path
    // stands in single quotes and must not contain one itself.
    return "#!/bin/sh\n"
           "log='" +
           log.string() +
           "'\n"
           "printf 'ran=%s\\n' \"$0\" >\"$log\"\n"
           "for a in \"$@\"; do printf 'arg=%s\\n' \"$a\" >>\"$log\"; done\n"
           "printf 'cwd=%s\\n' \"$(pwd -P)\" >>\"$log\"\n"
           "printf 'env=%s\\n' \"$VX_SPAWN_MARK\" >>\"$log\"\n"
           "exit " +
           std::to_string(exit_code) + "\n";
}

// One run of the recorder, read back from its log; args keeps the order in which the arguments
// were given.
struct Call {
    std::string ran;
    std::vector<std::string> args;
    std::string cwd;
    std::string env;
};

// The record of the last call, or nothing when no recorder ran.
std::optional<Call> take_call(const fs::path& log) {
    // Reading also uses the record up: the log is removed at the end, so a second call gives
    // nothing until another recorder has run. Tests rely on this to show that a later step started
    // no program.
    std::ifstream in(log);
    if (!in)
        return std::nullopt;
    Call call;
    std::string line;
    while (std::getline(in, line)) {
        const std::string key = line.substr(0, line.find('='));
        // The line is split at its first '=', so a value may hold more of them: "arg=a=b" gives
        // the key "arg" and the value "a=b".
        const std::string value = line.substr(line.find('=') + 1);
        if (key == "ran")
            call.ran = value;
        if (key == "arg")
            call.args.push_back(value);
        if (key == "cwd")
            call.cwd = value;
        if (key == "env")
            call.env = value;
    }
    in.close();
    fs::remove(log);
    return call;
}

// Drops the folder, so a test can compare the spelling of the file that ran without caring how its
// path was written.
std::string file_name(const std::string& path) {
    return fs::path(path).filename().string();
}

// GoogleTest builds a new fixture object for each test, so each one starts with an empty bbs_
// directory and no log.
class Spawn : public ::testing::Test {
  protected:
    void SetUp() override {
        // The screen tests compare the leave count with fixed values, 0 and 1, so it has to stand
        // at 0 when a test begins.
        video::headless_start();
        bbs_ = root_.path() / "bbs";
        fs::create_directory(bbs_);
        // The log lies beside bbs_, not in it, and is first created by a recorder that runs. Its
        // absence therefore means that none did.
        log_ = root_.path() / "calls.log";
    }

    TempDir root_;
    fs::path bbs_;  // the current directory of most tests
    fs::path log_;
};

// --- how a name is found ----------------------------------------------------------

enum class Kind { kProgram, kPlainFile, kDirectory };

// A file or directory to create before the lookup. The cases hold names differing only in case, so
// the temporary directory must be on a case-sensitive file system.
struct Entry {
    std::string name;
    Kind kind;
};

// Each case runs twice with the same entries: once in the current directory through spawn_run,
// once along PATH through spawn_run_search. Both must choose alike: the exact spelling, then
// another spelling of the bare name, then .COM, then .EXE, passing over whatever is not an
// executable file.
TEST_F(Spawn, FindsTheFileAsDosWould) {
    struct Case {
        const char* what;
        std::vector<Entry> entries;
        std::string program;
        std::string expected;  // the file that runs; empty: none, -1
    };
    // With "network1" and "Network1" present and "NETWORK1" asked for, neither is exact; the
    // expected "Network1" is the first in byte order, 'N' before 'n', and does not depend on the
    // order in which the directory is listed. "ED.BAT" already has an extension, so "ED.BAT.EXE"
    // is not tried.
    const std::vector<Case> cases = {
        {"exact name", {{"NETWORK1", Kind::kProgram}}, "NETWORK1", "NETWORK1"},
        {"the Linux spelling", {{"network1", Kind::kProgram}}, "NETWORK1", "network1"},
        {"exact spelling wins over others",
         {{"NETWORK1", Kind::kProgram}, {"network1", Kind::kProgram}},
         "network1",
         "network1"},
        {"several other spellings: the same one every time",
         {{"network1", Kind::kProgram}, {"Network1", Kind::kProgram}},
         "NETWORK1",
         "Network1"},
        {"a plain file of the exact name is passed over",
         {{"NETWORK1", Kind::kPlainFile}, {"network1", Kind::kProgram}},
         "NETWORK1",
         "network1"},
        {"not executable", {{"NETWORK1", Kind::kPlainFile}}, "NETWORK1", ""},
        {"a directory", {{"NETWORK1", Kind::kDirectory}}, "NETWORK1", ""},
        {"missing", {{"NETWORK2", Kind::kProgram}}, "NETWORK1", ""},
        {"completed with .EXE in any case", {{"Q.exe", Kind::kProgram}}, "Q", "Q.exe"},
        {".COM before .EXE", {{"Q.EXE", Kind::kProgram}, {"q.com", Kind::kProgram}}, "Q", "q.com"},
        {"the bare name before completion",
         {{"q", Kind::kProgram}, {"Q.COM", Kind::kProgram}},
         "Q",
         "q"},
        {"a directory of the bare name is passed over",
         {{"Q", Kind::kDirectory}, {"Q.COM", Kind::kProgram}},
         "Q",
         "Q.COM"},
        {"a plain .COM is passed over",
         {{"Q.COM", Kind::kPlainFile}, {"Q.EXE", Kind::kProgram}},
         "Q",
         "Q.EXE"},
        {"a name with an extension is not completed",
         {{"ED.BAT.EXE", Kind::kProgram}},
         "ED.BAT",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new directory for each case keeps the entries of one from being found by the next.
        TempDir dir;
        for (const Entry& e : c.entries) {
            const fs::path file = dir.path() / e.name;
            if (e.kind == Kind::kProgram)
                write_program(file, recorder(log_));
            // The plain file holds a working recorder too, so only the missing execute bits keep
            // it from running. That holds for root as well, who still needs at least one such bit.
            if (e.kind == Kind::kPlainFile)
                write_file(file, recorder(log_), fs::perms::owner_read);
            if (e.kind == Kind::kDirectory)
                fs::create_directory(file);
        }
        // The recorder exits with 0, so 0 means that a file was found and run, and -1 that nothing
        // was started.
        const int want = c.expected.empty() ? -1 : 0;
        {
            SCOPED_TRACE("in the current directory");
            InDirectory in(dir.path());
            // PATH names a folder that does not exist, so whatever runs must have come from the
            // current directory.
            EnvSetting path("PATH", (root_.path() / "none").string());
            EXPECT_EQ(spawn_run(0, c.program, {c.program}), want);
            const std::optional<Call> call = take_call(log_);
            EXPECT_EQ(call ? file_name(call->ran) : "", c.expected);
        }
        {
            SCOPED_TRACE("on PATH");
            InDirectory in(bbs_);
            // The missing folder stands first: the search has to go past it and on to the next
            // entry. The current directory, bbs_, is empty here.
            EnvSetting path("PATH", (root_.path() / "none").string() + ":" + dir.path().string());
            EXPECT_EQ(spawn_run_search(0, c.program, {c.program}), want);
            const std::optional<Call> call = take_call(log_);
            // Along PATH the whole path is compared, which shows the folder as well as the
            // spelling chosen.
            EXPECT_EQ(call ? call->ran : "",
                      c.expected.empty() ? "" : (dir.path() / c.expected).string());
        }
    }
}

// The search goes along PATH in order and never into the current directory,
// where others may plant a program (./VI.EXE, ./q) for a sysop running as root.
TEST_F(Spawn, SearchGoesAlongPathInOrderButNeverIntoTheCurrentDirectory) {
    TempDir first;
    TempDir second;
    // The two folders spell the name differently, so the recorded path shows both which folder and
    // which spelling won.
    write_program(first.path() / "ED", recorder(log_));
    write_program(second.path() / "ed", recorder(log_));
    InDirectory in(bbs_);
    // Planted in the current directory in every spelling the search would take.
    for (const char* planted : {"ED", "ed", "ED.COM", "ed.exe", "Q", "q.exe", "VI.EXE"})
        write_program(bbs_ / planted, recorder(log_));

    {
        EnvSetting path("PATH", first.path().string() + ":" + second.path().string());
        EXPECT_EQ(spawn_run_search(0, "ED", {"ED"}), 0);
        EXPECT_EQ(take_call(log_)->ran, (first.path() / "ED").string());
    }
    {
        // The order of folders counts for more than spelling: "ed" in the second folder now wins,
        // although the first one has the exact "ED".
        EnvSetting path("PATH", second.path().string() + ":" + first.path().string());
        EXPECT_EQ(spawn_run_search(0, "ED", {"ED"}), 0);
        EXPECT_EQ(take_call(log_)->ran, (second.path() / "ed").string());
        // These names exist only as planted files in the current directory, so -1 shows that it
        // was not searched. The ui function must give the same answer.
        for (const char* name : {"Q", "vi", "VI"}) {
            SCOPED_TRACE(name);
            EXPECT_EQ(spawn_run_search(0, name, {name}), -1);
            EXPECT_FALSE(take_call(log_));
            EXPECT_FALSE(ui::spawn_run_search(0, name, {name}) != -1);
            EXPECT_FALSE(take_call(log_));
        }
        // Named with its folder, the same program is the sysop's choice.
        EXPECT_EQ(spawn_run_search(0, "./q", {"./q"}), 0);
        // There is no file "q", only "Q" and "q.exe". Another spelling of the bare name comes
        // before completion, and the folder stays as it was typed.
        EXPECT_EQ(take_call(log_)->ran, "./Q");
        // NETWORK1 and NETWORK2 are looked for in the current directory (the
        // BBS's main directory) first, then along PATH.
        EXPECT_EQ(spawn_run(0, "ED", {"ED"}), 0);
        EXPECT_EQ(take_call(log_)->ran, "ED");
        EXPECT_EQ(ui::spawn_run(0, "ED", {"ED"}), 0);
        EXPECT_EQ(take_call(log_)->ran, "ED");
        // All four planted spellings have to go, since spawn_run would take any one of them before
        // it turned to PATH.
        std::filesystem::remove(bbs_ / "ED");
        std::filesystem::remove(bbs_ / "ed");
        std::filesystem::remove(bbs_ / "ED.COM");
        std::filesystem::remove(bbs_ / "ed.exe");
        EXPECT_EQ(spawn_run(0, "ED", {"ED"}), 0);
        EXPECT_EQ(take_call(log_)->ran, (second.path() / "ed").string());
        EXPECT_EQ(ui::spawn_run(0, "ED", {"ED"}), 0);
        EXPECT_EQ(take_call(log_)->ran, (second.path() / "ed").string());
    }
    {
        // An empty PATH entry stands for no folder, as for the editor: the
        // current directory is searched only where the search says so.
        EnvSetting path("PATH", ":" + first.path().string() + "::");
        // PATH is now ":first::", with one empty entry before the folder and two after it. execvp
        // would read those as the current directory, where "Q" lies, so -1 shows that they are
        // skipped.
        EXPECT_EQ(spawn_run_search(0, "Q", {"Q"}), -1);
        EXPECT_FALSE(take_call(log_));
        EXPECT_EQ(os::find_editor("Q"), std::nullopt);
        EXPECT_EQ(spawn_run_search(0, "ED", {"ED"}), 0);
        EXPECT_EQ(take_call(log_)->ran, (first.path() / "ED").string());
        // spawn_run looks in the current directory by its own rule, so it still finds "Q" under
        // the same PATH.
        EXPECT_EQ(spawn_run(0, "Q", {"Q"}), 0);
        EXPECT_EQ(take_call(log_)->ran, "Q");
    }
    {
        // Without PATH both searches take execvp's default.
        EnvSetting path("PATH", std::nullopt);
        // The answer also fixes an order: /bin must come before /usr/bin, which on many systems
        // has an sh too.
        EXPECT_EQ(os::find_program("sh", os::ProgramSearch::path_only), "/bin/sh");
        EXPECT_EQ(os::find_editor("sh"), "/bin/sh");
    }
    {
        // Neither here nor along PATH: nothing runs.
        EnvSetting path("PATH", (root_.path() / "none").string());
        std::filesystem::remove(bbs_ / "Q");
        std::filesystem::remove(bbs_ / "q.exe");
        EXPECT_EQ(spawn_run(0, "ED", {"ED"}), -1);
        EXPECT_EQ(ui::spawn_run(0, "Q", {"Q"}), -1);
        EXPECT_FALSE(take_call(log_));
    }
}

// A name with a slash is not looked up along PATH. Only the file part is matched in other
// spellings here; the folder is used as given.
TEST_F(Spawn, NameWithDirectoryIsTakenFromThereOnly) {
    TempDir on_path;
    fs::create_directory(on_path.path() / "sub");
    write_program(on_path.path() / "sub" / "ED", recorder(log_));
    EnvSetting path("PATH", on_path.path().string());
    InDirectory in(bbs_);

    // "sub/ED" exists under the PATH folder but not under the current directory, so joining the
    // name to PATH entries would wrongly start it.
    EXPECT_EQ(spawn_run_search(0, "sub/ED", {"sub/ED"}), -1);
    EXPECT_FALSE(take_call(log_));

    fs::create_directory(bbs_ / "sub");
    write_program(bbs_ / "sub" / "network1", recorder(log_));
    EXPECT_EQ(spawn_run(0, "sub/NETWORK1", {"sub/NETWORK1"}), 0);
    EXPECT_EQ(take_call(log_)->ran, "sub/network1");

    // The file is "ED" and the name asks for "ed": absolute names get the same matching of case.
    const std::string absolute = (on_path.path() / "sub" / "ed").string();
    EXPECT_EQ(spawn_run(0, absolute, {absolute}), 0);
    EXPECT_EQ(take_call(log_)->ran, (on_path.path() / "sub" / "ED").string());
}

// --- what the child sees ------------------------------------------------------------

TEST_F(Spawn, ChildSeesTheCommandTailSplitAtBlanks) {
    struct Case {
        std::vector<std::string> argv;
        std::vector<std::string> expected;
    };
    // Everything after argument 0 is joined and split again at spaces and tabs: "a" and "b c"
    // arrive as a, b and c, while empty or blank arguments vanish. An empty argv still starts the
    // program. The last case shows that no shell expands or interprets the text.
    const std::vector<Case> cases = {
        {{"NETWORK1", " .1"}, {".1"}},
        {{"NETWORK1", "VORTX.TMP"}, {"VORTX.TMP"}},
        {{"NETWORK1", "a  b"}, {"a", "b"}},
        {{"NETWORK1", "a", "b c"}, {"a", "b", "c"}},
        {{"NETWORK1", "\tx\t"}, {"x"}},
        {{"NETWORK1", "", "  "}, {}},
        {{"NETWORK1"}, {}},
        {{}, {}},
        // argument 0 is only the name again, never part of the tail
        {{"OTHER NAME", "z"}, {"z"}},
        {{"NETWORK1", "$HOME", "*", "a;b", "`id`"}, {"$HOME", "*", "a;b", "`id`"}},
    };
    write_program(bbs_ / "network1", recorder(log_));
    InDirectory in(bbs_);
    EnvSetting mark("VX_SPAWN_MARK", "inherited");
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.argv));
        EXPECT_EQ(spawn_run(0, "NETWORK1", c.argv), 0);
        const std::optional<Call> call = take_call(log_);
        ASSERT_TRUE(call);
        // The recorded name is the file found on disk, even in the case where argument 0 is "OTHER
        // NAME".
        EXPECT_EQ(call->ran, "network1");
        EXPECT_EQ(call->args, c.expected);
        EXPECT_EQ(call->cwd, bbs_.string());
        EXPECT_EQ(call->env, "inherited");
    }
}

// The name contains a blank and a semicolon. Handed to a shell it would run "ed" with the argument
// "it" and then create a file "x"; here it must be taken whole as one file name.
TEST_F(Spawn, ProgramNameIsNeverSplitNorGivenToAShell) {
    const std::string name = "ed it;touch x";
    write_program(bbs_ / name, recorder(log_));
    write_program(bbs_ / "ed", recorder(log_));  // what a split name would run
    InDirectory in(bbs_);

    EXPECT_EQ(spawn_run(0, name, {name, "VORTX.TMP"}), 0);
    std::optional<Call> call = take_call(log_);
    ASSERT_TRUE(call);
    EXPECT_EQ(call->ran, name);
    EXPECT_EQ(call->args, std::vector<std::string>{"VORTX.TMP"});

    TempDir on_path;
    // The same check along PATH; the decoy "ed" stays in the current directory.
    fs::rename(bbs_ / name, on_path.path() / name);
    EnvSetting path("PATH", on_path.path().string());
    EXPECT_EQ(spawn_run_search(0, name, {name, "VORTX.TMP"}), 0);
    call = take_call(log_);
    ASSERT_TRUE(call);
    EXPECT_EQ(call->ran, (on_path.path() / name).string());

    EXPECT_FALSE(fs::exists(bbs_ / "x"));
    EXPECT_FALSE(fs::exists(on_path.path() / "x"));
}

// --- the result ----------------------------------------------------------------------

TEST_F(Spawn, ResultIsTheExitStatusOfAStartedChild) {
    struct Case {
        const char* what;
        std::string script;
        int expected;
    };
    // A child ended by a signal gives 128 plus its number, 143 for SIGTERM (15). Exit 255 has to
    // stay 255 and not turn into -1, which means that nothing was started.
    const std::vector<Case> cases = {
        {"success", recorder(log_, 0), 0},
        {"exit 3", recorder(log_, 3), 3},
        {"exit 255", recorder(log_, 255), 255},
        {"killed by SIGTERM", "#!/bin/sh\nkill -TERM $$\nexit 0\n", 128 + SIGTERM},
    };
    InDirectory in(bbs_);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_program(bbs_ / "CHILD", c.script);
        EXPECT_EQ(spawn_run(0, "CHILD", {"CHILD"}), c.expected);
    }
}

// These files pass the lookup, since they exist and have execute bits, but exec itself fails. That
// failure has to come back to the parent as -1 and not as some exit status of the child.
TEST_F(Spawn, ProgramThatExecCannotStartGivesMinusOne) {
    struct Case {
        const char* what;
        std::string contents;
    };
    // The script without an interpreter line would create "ran" if it were handed to /bin/sh, as
    // execvp does on ENOEXEC. The ELF string is written in two pieces because 'E' is a hex digit
    // and would be read as part of the \x7f escape.
    const std::vector<Case> cases = {
        {"interpreter missing", "#!/nonexistent/sh\nexit 0\n"},
        {"a script without interpreter line", "touch ran\n"},
        {"not a program at all",
         "\x7f"
         "ELF\x02\x01\x01 truncated header"},
    };
    InDirectory in(bbs_);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_program(bbs_ / "NETWORK1", c.contents);
        EXPECT_EQ(spawn_run(0, "NETWORK1", {"NETWORK1", " .1"}), -1);
        EXPECT_FALSE(fs::exists(bbs_ / "ran"));
    }
}

// Audit point 3: as root the file started is the file checked. The name is
// swapped, as fast as it goes, between a program root may start and one it
// may not (writable by others); whatever the moment, the one that runs is
// never the refused one.
TEST_F(Spawn, AsRootTheProgramStartedIsTheFileThatWasChecked) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root's start goes through the check";
    // The two files differ in what the check looks at: good is 0755, bad is 0777 and so writable
    // by others. /bin/true ignores its arguments and exits with 0, which is counted as a start.
    fs::copy_file("/bin/true", bbs_ / "good");
    fs::permissions(bbs_ / "good", fs::perms(0755));
    fs::copy_file(CHILD_PROBE, bbs_ / "bad");
    fs::permissions(bbs_ / "bad", fs::perms(0777));
    const std::string name = (bbs_ / "network1").string();
    const std::string marker = (bbs_ / "bad-ran").string();
    // The name must exist before the thread begins. From then on rename replaces it in one step,
    // so a lookup finds either good or bad and never a gap.
    fs::create_hard_link(bbs_ / "good", name);
    std::atomic<bool> stop{false};
    std::thread swapping([&] {
        const std::string good = (bbs_ / "good").string();
        const std::string bad = (bbs_ / "bad").string();
        const std::string next = (bbs_ / "next").string();
        while (!stop) {
            for (const std::string* from : {&good, &bad}) {
                ::link(from->c_str(), next.c_str());
                ::rename(next.c_str(), name.c_str());
                ::unlink(next.c_str());  // left when it was that file already
            }
        }
    });
    int started = 0;
    int refused = 0;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The loop ends after 100 starts and at least one refusal, as soon as the marker appears, or
    // after five seconds. On a slow machine fewer starts are enough, as long as both outcomes were
    // seen.
    while ((started < 100 || refused == 0) && !fs::exists(marker) &&
           std::chrono::steady_clock::now() < give_up) {
        const int status = os::run_program_args(name, {"network1", "report", marker});
        started += status == 0;
        refused += status == -1;
    }
    // The thread uses locals of this test by reference and keeps making links in bbs_, so it has
    // to be finished before either goes away.
    stop = true;
    swapping.join();
    EXPECT_FALSE(fs::exists(marker)) << "the refused program ran after " << started << " starts";
    EXPECT_GT(started, 0);
    EXPECT_GT(refused, 0);
}

// The program exists and could be run, so the mode alone is the reason for each -1.
TEST_F(Spawn, OnlyModeZeroRuns) {
    write_program(bbs_ / "NETWORK1", recorder(log_));
    InDirectory in(bbs_);
    for (int mode : {1, 2, -1}) {
        SCOPED_TRACE(mode);
        EXPECT_EQ(spawn_run(mode, "NETWORK1", {"NETWORK1"}), -1);
        EXPECT_EQ(spawn_run_search(mode, "NETWORK1", {"NETWORK1"}), -1);
        EXPECT_EQ(ui::spawn_run(mode, "NETWORK1", {"NETWORK1"}), -1);
        EXPECT_EQ(ui::spawn_run_search(mode, "NETWORK1", {"NETWORK1"}), -1);
        EXPECT_FALSE(take_call(log_));
    }
    // The ui functions must refuse the mode before they leave the screen.
    EXPECT_EQ(video::headless_leave_count(), 0);
}

// --- screen and signals -----------------------------------------------------------------

TEST_F(Spawn, ScreenIsBroughtUpToDateAndLeftOncePerChild) {
    write_program(bbs_ / "NETWORK1", recorder(log_));
    InDirectory in(bbs_);
    video::video_write(0, 0, 'A', 0x07);  // a screen is up
    // The character just written is still to be shown, so the count has to rise before the child
    // takes over the terminal.
    const int presents = video::headless_present_count();

    EXPECT_EQ(ui::spawn_run(0, "NETWORK1", {"NETWORK1", " .1"}), 0);
    EXPECT_EQ(video::headless_leave_count(), 1);
    EXPECT_GT(video::headless_present_count(), presents);

    // Nothing to start: the screen stays.
    EXPECT_EQ(ui::spawn_run(0, "NETWORK2", {"NETWORK2", " .1"}), -1);
    EXPECT_EQ(video::headless_leave_count(), 1);

    // The spawner itself never touches the screen.
    EXPECT_EQ(spawn_run(0, "NETWORK1", {"NETWORK1", " .1"}), 0);
    EXPECT_EQ(video::headless_leave_count(), 1);
}

volatile sig_atomic_t g_signals_seen = 0;
void count_signal(int) {
    g_signals_seen = g_signals_seen + 1;
}

// With a null new action sigaction only reports the current one and changes nothing.
bool handler_is(int sig, void (*handler)(int)) {
    struct sigaction current {};
    sigaction(sig, nullptr, &current);
    return current.sa_handler == handler;
}

// The parent keeps running through Ctrl-C meant for the child, and a signal
// of its own that interrupts the wait does not lose the child's status.
TEST_F(Spawn, ParentIgnoresKeyboardSignalsWhileWaiting) {
    struct sigaction counting {};
    counting.sa_handler = count_signal;
    sigemptyset(&counting.sa_mask);
    counting.sa_flags = 0;  // no restart: the wait sees EINTR
    struct sigaction old_int, old_quit, old_usr1;
    sigaction(SIGINT, &counting, &old_int);
    sigaction(SIGQUIT, &counting, &old_quit);
    sigaction(SIGUSR1, &counting, &old_usr1);
    g_signals_seen = 0;

    // The child signals its parent through $PPID. SIGINT and SIGQUIT must be ignored during the
    // wait, so only SIGUSR1 reaches the handler; it interrupts the wait, which has to be taken up
    // again to get the 7.
    write_program(bbs_ / "NETWORK1",
                  "#!/bin/sh\nkill -INT $PPID\nkill -QUIT $PPID\nkill -USR1 $PPID\nexit 7\n");
    InDirectory in(bbs_);
    const int result = spawn_run(0, "NETWORK1", {"NETWORK1"});
    const int seen = g_signals_seen;
    // Checked before the test puts its own old handlers back; after that it would say nothing
    // about what the spawner restored.
    const bool int_restored = handler_is(SIGINT, count_signal);
    const bool quit_restored = handler_is(SIGQUIT, count_signal);

    sigaction(SIGINT, &old_int, nullptr);
    sigaction(SIGQUIT, &old_quit, nullptr);
    sigaction(SIGUSR1, &old_usr1, nullptr);

    EXPECT_EQ(result, 7);
    EXPECT_EQ(seen, 1);  // SIGUSR1 only
    EXPECT_TRUE(int_restored);
    EXPECT_TRUE(quit_restored);
}

// A program started with SIGCHLD ignored (some supervisors leave it so) has
// its children reaped by the kernel; the status must still be had, not -1.
TEST_F(Spawn, ExitStatusIsHadEvenWhenStartedWithChildSignalIgnored) {
    write_program(bbs_ / "NETWORK1", recorder(log_, 7));
    InDirectory in(bbs_);
    struct sigaction ignore {
    }, old_action;
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGCHLD, &ignore, &old_action);
    // With SIGCHLD ignored, waitpid fails with ECHILD once the child is gone. The spawner
    // therefore has to change that setting for the wait and put it back, which still_ignored
    // checks.
    const int result = spawn_run(0, "NETWORK1", {"NETWORK1", " .0"});
    const bool still_ignored = handler_is(SIGCHLD, SIG_IGN);
    sigaction(SIGCHLD, &old_action, nullptr);

    EXPECT_EQ(result, 7);
    EXPECT_TRUE(take_call(log_));
    EXPECT_TRUE(still_ignored);
}

// What the parent ignores or blocks must not carry over into the child.
TEST_F(Spawn, ChildStartsWithDefaultSignals) {
    struct Case {
        const char* what;
        int sig;
        bool block;  // else ignore
    };
    // The child sends itself the signal. With the default action it dies, giving 130 for SIGINT,
    // 129 for SIGHUP and 143 for SIGTERM; had it inherited the ignoring or the blocking, it would
    // reach "exit 0".
    const std::vector<Case> cases = {
        {"SIGINT ignored while we wait", SIGINT, false},
        {"SIGHUP ignored by the parent", SIGHUP, false},
        {"SIGTERM blocked by the parent", SIGTERM, true},
    };
    InDirectory in(bbs_);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_program(bbs_ / "CHILD",
                      "#!/bin/sh\nkill -" + std::to_string(c.sig) + " $$\nexit 0\n");
        struct sigaction ignore {
        }, old_action;
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigset_t one, old_mask;
        sigemptyset(&one);
        sigaddset(&one, c.sig);
        // Only one of old_mask and old_action is filled in, depending on the case, so the same
        // condition has to choose which is restored below.
        if (c.block) {
            sigprocmask(SIG_BLOCK, &one, &old_mask);
        } else {
            sigaction(c.sig, &ignore, &old_action);
        }
        const int result = spawn_run(0, "CHILD", {"CHILD"});
        if (c.block) {
            sigprocmask(SIG_SETMASK, &old_mask, nullptr);
        } else {
            sigaction(c.sig, &old_action, nullptr);
        }
        EXPECT_EQ(result, 128 + c.sig);
    }
}

// --- an ending signal while a child runs ---------------------------------------------

volatile sig_atomic_t g_ending_seen = 0;
volatile sig_atomic_t g_child_alive_then = 0;
// A plain array, because the handler passes it straight to open; it is filled before the child
// starts.
char g_child_pid_file[4096];

// Whether the child whose pid it wrote down still exists; only calls that a
// signal handler may make.
void note_ending(int sig) {
    // A child that has ended but was not yet waited for still counts as existing for kill, so 0
    // after a successful probe means it was already reaped.
    g_ending_seen = sig;
    g_child_alive_then = 0;
    int fd = ::open(g_child_pid_file, O_RDONLY);
    if (fd < 0)
        return;
    char digits[32] = {};
    const ssize_t got = ::read(fd, digits, sizeof digits - 1);
    ::close(fd);
    pid_t pid = 0;
    // Reading stops at the first character that is not a digit: "4711" and a newline build up 4,
    // 47, 471, 4711. A failed read leaves pid at 0.
    for (ssize_t i = 0; i < got && digits[i] >= '0' && digits[i] <= '9'; ++i)
        pid = pid * 10 + (digits[i] - '0');
    // Signal 0 sends nothing and only asks whether the process exists. The test for pid > 0 is
    // needed because kill with 0 means the whole process group.
    g_child_alive_then = (pid > 0 && ::kill(pid, 0) == 0) ? 1 : 0;
}

// SIGTERM or SIGHUP while the editor runs must not end us under it: the
// child gets the signal, is waited for (and killed when it will not end),
// and only then does the signal take its course with us.
TEST_F(Spawn, AnEndingSignalGoesOnToTheChildWhichIsWaitedForFirst) {
    struct Case {
        const char* what;
        int sig;
        std::string child_traps;  // what the child does on the signal
        int result;
        bool slow;  // only SIGKILL ends it, after the grace
    };
    // Results 3 and 4 come from the child's own traps; 137 is SIGKILL (9) and 143 is SIGTERM (15)
    // without a trap. A shell runs a trap only after its current command, so the child sleeps in
    // slices of 0.1 seconds and reacts quickly.
    const Case cases[] = {
        {"SIGTERM, the child ends on it", SIGTERM,
         "trap 'echo TERM >>\"$VX_DIR/child.log\"; exit 3' TERM", 3, false},
        {"SIGHUP, the child ends on it", SIGHUP,
         "trap 'echo HUP >>\"$VX_DIR/child.log\"; exit 4' HUP", 4, false},
        {"a child that will not end is killed", SIGTERM, "trap '' TERM", 128 + SIGKILL, true},
        {"a child ended by the signal itself", SIGTERM, "", 128 + SIGTERM, false},
    };
    InDirectory in(bbs_);
    EnvSetting dir("VX_DIR", bbs_.string());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The traps append to the log, so a line left by an earlier case would pass for this
        // one's.
        fs::remove(bbs_ / "child.log");
        fs::remove(bbs_ / "child.pid");
        // The child tells its pid, then signals us and waits in slices.
        write_program(bbs_ / "CHILD",
                      "#!/bin/sh\n" + c.child_traps +
                          "\n"
                          "echo $$ >\"$VX_DIR/child.pid\"\n"
                          "kill -" +
                          std::to_string(c.sig) +
                          " $PPID\n"
                          "i=0; while [ $i -lt 100 ]; do sleep 0.1; i=$((i+1)); done\n"
                          "exit 0\n");
        struct sigaction noting {
        }, old_action;
        noting.sa_handler = note_ending;
        sigemptyset(&noting.sa_mask);
        sigaction(c.sig, &noting, &old_action);
        g_ending_seen = 0;
        // Set to 1 so that the later check for 0 fails unless the handler has run and changed it.
        g_child_alive_then = 1;
        std::snprintf(g_child_pid_file, sizeof g_child_pid_file, "%s",
                      (bbs_ / "child.pid").c_str());

        const auto started = std::chrono::steady_clock::now();
        const int result = spawn_run(0, "CHILD", {"CHILD"});
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        sigaction(c.sig, &old_action, nullptr);

        EXPECT_EQ(result, c.result);
        EXPECT_EQ(g_ending_seen, c.sig) << "the signal was not passed back to us";
        EXPECT_EQ(g_child_alive_then, 0) << "our handler ran while the child lived";
        if (c.slow) {
            // The child must get time to end by itself before SIGKILL, so a much shorter run would
            // mean that it was killed at once.
            EXPECT_GE(seconds, 1.9);
        } else {
            // Left alone the child would loop for at least ten seconds, so a run under five shows
            // that the signal ended it.
            EXPECT_LT(seconds, 5.0);
        }
        std::ifstream log(bbs_ / "child.log");
        std::string line;
        // Below 128 the child left through its trap, which wrote a line first. The other two cases
        // write none.
        if (c.result < 128) {
            ASSERT_TRUE(std::getline(log, line));
            EXPECT_EQ(line, c.sig == SIGTERM ? "TERM" : "HUP");
        }
    }
}

// Under nohup SIGHUP is ignored: it is neither passed on nor waited for.
TEST_F(Spawn, AnIgnoredHangupIsNotPassedOn) {
    InDirectory in(bbs_);
    EnvSetting dir("VX_DIR", bbs_.string());
    write_program(bbs_ / "CHILD",
                  "#!/bin/sh\n"
                  "trap 'echo HUP >>\"$VX_DIR/child.log\"; exit 4' HUP\n"
                  "kill -HUP $PPID\n"
                  "sleep 0.3\n"
                  "exit 6\n");
    struct sigaction ignore {
    }, old_action;
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGHUP, &ignore, &old_action);
    const int result = spawn_run(0, "CHILD", {"CHILD"});
    const bool still_ignored = handler_is(SIGHUP, SIG_IGN);
    sigaction(SIGHUP, &old_action, nullptr);
    EXPECT_EQ(result, 6);
    EXPECT_TRUE(still_ignored);
    EXPECT_FALSE(fs::exists(bbs_ / "child.log"));
}

}  // namespace
