// vxnet's shell completion, as the built scripts complete in real shells:
// bash by its completion function with COMP_WORDS, fish by complete -C, zsh
// typed into an interactive shell in tmux with Tab. The networks and subs
// come from a BBS tree of the test's own, through vxnet itself.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "support/bbs_fixture.h"
#include "support/tool_run.h"
#include "support/tty_harness.h"

namespace {

using tool_run::RunResult;

// The shells are the test tools' (tools/setup-debian.sh test); without one its
// test says so and is skipped, except where CI must run them all.
bool shell_missing(const std::string& path) {
    if (::access(path.c_str(), X_OK) == 0)
        return false;
    const char* ci = std::getenv("CI");
    if (ci != nullptr && std::string(ci) == "true")
        ADD_FAILURE() << path << " is not installed, and CI runs every shell's completion";
    return true;
}

std::string program_path() {
    const std::string vxnet = VXNET_BINARY;
    return "PATH=" + vxnet.substr(0, vxnet.rfind('/')) + ":/usr/bin:/bin";
}

// A tree with TestNet (network 0), FidoNet and Listed, Listed carrying two
// subs and TestNet one, and a network whose name holds a control character,
// which is offered nowhere; and a packet file to complete a name to.
struct Tree {
    fixture::TempDir root;
    Tree() {
        fixture::BbsLayout layout;
        layout.networks = {{"TestNet", "net/testnet/", 1, 0},
                           {"FidoNet", "net/fido/", 2, 1},
                           {"Listed", "net/listed/", 7, 0},
                           {"Bad\x1bNet", "net/bad/", 1, 0}};
        fixture::make_bbs_tree(root.path(), layout);
        fixture::write_text(root / "DATA/subs.json", R"({"subs": [
          {"name": "Test Sub", "filename": "TESTSUB",
           "nets": [{"stype": "TESTSUB", "net_num": 2, "host": 5}]},
          {"name": "Tech", "filename": "TECH", "nets": [{"stype": "TECH", "net_num": 2, "host": 5}]},
          {"name": "Elsewhere", "filename": "ELSE",
           "nets": [{"stype": "ELSE", "net_num": 0, "host": 3}]}
        ]})");
        fixture::write_text(root / "packet.net", "");
    }
};

struct Case {
    const char* what;
    std::string line;  // as typed, up to the cursor; TREE stands for the tree
    std::set<std::string> offered;
};

std::vector<Case> cases(const Tree& tree) {
    const std::string t = tree.root.path();
    return {
        {"a command by its first letters", "vxnet em", {"email"}},
        {"a command's option", "vxnet email --n", {"--net"}},
        {"the tree's networks",
         "vxnet --bbsdir " + t + " email --net ",
         {"TestNet", "FidoNet", "Listed"}},
        {"networks ignoring case", "vxnet --bbsdir " + t + " queue --net l", {"Listed"}},
        {"the subs of the network given",
         "vxnet --bbsdir " + t + " post --net Listed --sub ",
         {"TESTSUB", "TECH"}},
        {"the subs of network 0 when none is given",
         "vxnet --bbsdir " + t + " post --sub ",
         {"ELSE"}},
        {"file names", "vxnet dump " + t + "/pack", {t + "/packet.net"}},
    };
}

std::vector<std::string> words_of(const std::string& line) {
    std::vector<std::string> words;
    std::string word;
    for (char c : line) {
        if (c == ' ') {
            words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    words.push_back(word);  // the word typed, empty after a blank
    return words;
}

std::set<std::string> lines_set(const std::string& text) {
    std::set<std::string> out;
    for (const std::string& line : fixture::lines_of(text))
        if (!line.empty())
            out.insert(line);
    return out;
}

TEST(Completion, BashCompletesCommandsOptionsNetworksSubsAndFiles) {
    if (shell_missing("/bin/bash"))
        GTEST_SKIP() << "bash is not installed";
    Tree tree;
    const std::string script = std::string(COMPLETION_DIR) + "/bash/vxnet";
    for (const Case& c : cases(tree)) {
        std::vector<std::string> args = {
            "--norc", "--noprofile", "-c",
            "source \"$0\" && COMP_WORDS=(\"$@\") && COMP_CWORD=$(($# - 1)) && _vxnet && "
            "printf '%s\\n' \"${COMPREPLY[@]}\"",
            script};
        for (const std::string& word : words_of(c.line))
            args.push_back(word);
        const RunResult run = tool_run::run("/bin/bash", args, {.set_env = {program_path()}});
        EXPECT_EQ(run.exit_code, 0) << c.what << ": " << run.err;
        EXPECT_EQ(lines_set(run.out), c.offered) << c.what << ": " << c.line;
    }
}

TEST(Completion, BashTakesValuesWrittenAfterAnEqualsSign) {
    if (shell_missing("/bin/bash"))
        GTEST_SKIP() << "bash is not installed";
    Tree tree;
    // bash's own word splitting makes "--net=Li" three words: --net, =, Li;
    // without = among its word breaks it stays one.
    const std::string complete =
        "source \"$0\" && COMP_CWORD=$((${#COMP_WORDS[@]} - 1)) && "
        "_vxnet && printf '%s\\n' \"${COMPREPLY[@]}\"";
    for (const char* words : {"COMP_WORDS=(vxnet --bbsdir = \"$1\" post --net = Li)",
                              "COMP_WORDS=(vxnet --bbsdir=\"$1\" post --net = Li)",
                              "COMP_WORDS=(vxnet --bbsdir=\"$1\" post --net=Listed --sub T)"}) {
        const RunResult run =
            tool_run::run("/bin/bash",
                          {"--norc", "--noprofile", "-c", std::string(words) + " && " + complete,
                           std::string(COMPLETION_DIR) + "/bash/vxnet", tree.root.path()},
                          {.set_env = {program_path()}});
        const std::set<std::string> wanted = std::string(words).find("--sub") != std::string::npos
                                                 ? std::set<std::string>{"TESTSUB", "TECH"}
                                                 : std::set<std::string>{"Listed"};
        EXPECT_EQ(lines_set(run.out), wanted) << words << ": " << run.err;
    }
}

TEST(Completion, FishCompletesCommandsOptionsNetworksSubsAndFiles) {
    if (shell_missing("/usr/bin/fish"))
        GTEST_SKIP() << "fish is not installed";
    Tree tree;
    const std::string script = std::string(COMPLETION_DIR) + "/fish/vxnet.fish";
    fixture::TempDir home;
    for (const Case& c : cases(tree)) {
        const RunResult run = tool_run::run(
            "/usr/bin/fish",
            {"--no-config", "-c", "source $argv[1]; and complete -C $argv[2]", script, c.line},
            {.set_env = {program_path(), "HOME=" + home.path(), "XDG_CONFIG_HOME=" + home.path(),
                         "XDG_DATA_HOME=" + home.path()}});
        EXPECT_EQ(run.exit_code, 0) << c.what << ": " << run.err;
        // Each line a candidate, then a tab and its description.
        std::set<std::string> offered;
        for (const std::string& line : fixture::lines_of(run.out))
            if (!line.empty())
                offered.insert(line.substr(0, line.find('\t')));
        EXPECT_EQ(offered, c.offered) << c.what << ": " << c.line;
        EXPECT_EQ(run.err, "") << c.what;
    }
}

TEST(Completion, ZshCompletesCommandsOptionsNetworksSubsAndFiles) {
    if (shell_missing("/usr/bin/zsh"))
        GTEST_SKIP() << "zsh is not installed";
    Tree tree;
    fixture::TempDir home;
    fixture::make_directories(home / "functions");
    fixture::write_text(home / "functions/_vxnet",
                        fixture::read_text(std::string(COMPLETION_DIR) + "/zsh/_vxnet"));
    fixture::write_text(home / ".zshrc", "fpath=(" + home.path() +
                                             "/functions $fpath)\n"
                                             "autoload -Uz compinit && compinit -u -d " +
                                             home.path() +
                                             "/compdump\n"
                                             "PROMPT='> '\n");
    constexpr int kColumns = 200;
    tty::Session zsh({.program = "/usr/bin/zsh",
                      .args = {"-i"},
                      .cwd = home.path(),
                      .env = {program_path(), "ZDOTDIR=" + home.path(), "HOME=" + home.path()},
                      .unset = {},
                      .columns = kColumns,
                      .rows = 12});
    ASSERT_TRUE(zsh.wait_for_text(0, 0, "> ")) << zsh.capture().dump();
    for (const Case& c : cases(tree)) {
        zsh.type(c.line);
        zsh.key("Tab");
        // Where the candidates share a beginning, the first Tab puts only that
        // on the line; the second lists them.
        if (c.offered.size() > 1) {
            zsh.wait_until_still();
            zsh.key("Tab");
        }
        // One candidate is put on the line (an option with "=" after it for
        // its value); several are listed below it.
        const std::string typed_before = c.line.substr(0, c.line.rfind(' ') + 1);
        // A long line (a long TMPDIR in the tree's path) wraps onto the rows
        // below; the list starts after them.
        const int line_rows = static_cast<int>((2 + c.line.size()) / kColumns) + 1;
        const auto done = zsh.wait_for([&](const tty::Screen& screen) {
            if (c.offered.size() == 1) {
                std::string shown;
                for (int r = 0; r < screen.rows; ++r)
                    shown += screen.row_text(r);
                return shown.rfind("> " + typed_before + *c.offered.begin(), 0) == 0;
            }
            return std::all_of(c.offered.begin(), c.offered.end(), [&](const std::string& name) {
                for (int r = line_rows; r < screen.rows; ++r)
                    if (screen.row_text(r).find(name) != std::string::npos)
                        return true;
                return false;
            });
        });
        EXPECT_TRUE(done) << c.what << ": " << c.line << "\n" << done.screen.dump();
        zsh.keys({"C-u"});
        zsh.type("clear");
        zsh.key("Enter");
        ASSERT_TRUE(zsh.wait_for([](const tty::Screen& screen) {
            return screen.row_text(0).rfind("> ", 0) == 0 &&
                   screen.row_text(1).find_first_not_of(' ') == std::string::npos;
        })) << zsh.capture().dump();
    }
}

}  // namespace
