// WWIV's own network1 and network2 as root's children: root runs vxnet in a
// copy of the kit's tree that the second account (nobody) owns, so vxnet
// takes nobody's ids and every network program runs below it in a session
// of its own, on a terminal of its own or through pipes, and still delivers
// the mail as when the sysop runs it. Only root can run these.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/interop_common.h"
#include "support/second_account.h"
#include "support/tty_harness.h"
#include "support/wwiv_kit.h"

namespace {

using interop::kNet;
using interop::vxnet;
using tool_run::RunResult;
using wwiv_kit::Tree;

class InteropRoot : public wwiv_kit::KitTest {};

constexpr const char* kBody = "Sent by root's vxnet, delivered by nobody's network2.\n";

// The text where nobody, whose vxnet reads it, can: the tree's own folder is
// in one only root may enter.
struct Text {
    tool_run::TempDir dir;
    std::string path = dir / "mail.txt";
    Text() {
        ::chmod(dir.path().c_str(), 0755);
        tool_run::write_text(path, kBody);
    }
};

// The e-mail vxnet made, in the mailbox network2 filled.
void expect_delivered(const Tree& tree, const std::string& title) {
    const std::vector<wwiv_kit::Email> mail = tree.mailbox();
    ASSERT_EQ(mail.size(), 1u);
    EXPECT_EQ(mail[0].title, title);
    EXPECT_NE(mail[0].text.find("Sent by root's vxnet, delivered by nobody's network2.\r\n"),
              std::string::npos)
        << ::testing::PrintToString(mail[0].text);
    EXPECT_EQ(tree.traffic(kNet), std::vector<std::string>{});
}

// The tree given to nobody, who must reach it by its path as WWIV's programs
// do (the kit's copy is in a folder only root may enter).
void give_tree_to_nobody(const Tree& tree) {
    ::chmod(std::filesystem::path(tree.root()).parent_path().c_str(), 0755);
    second_account::give_to_nobody(tree.root());
}

unsigned owner_of(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_uid : ~0u;
}

// Without a terminal the programs' output comes through pipes, which vxnet
// copies to its own; found in the main directory (nobody's copies) or on
// PATH (the kit's, root's), they run as nobody all the same.
TEST_F(InteropRoot, Network1AndNetwork2RunAsTheOwnerThroughPipesAndDeliver) {
    VX_NEEDS_ROOT();
    for (const bool here : {true, false}) {
        SCOPED_TRACE(here ? "programs in the main directory" : "programs on PATH");
        Tree tree(kit());
        if (here)
            tree.copy_network_programs_here();
        const Text text;
        give_tree_to_nobody(tree);
        const std::vector<std::string> env = {here ? "PATH=/usr/bin:/bin" : tree.path_to_kit()};
        RunResult run = vxnet(
            tree, {"email", "--to", "1@1", "--title", "Root in nobody's tree", "--file", text.path},
            env);
        ASSERT_EQ(run.exit_code, 0) << run.err;
        EXPECT_NE(run.err.find("vxnet: Running as nobody, the owner of "), std::string::npos);
        run = vxnet(tree, {"run"}, env);
        EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
        EXPECT_NE(run.out.find("testnet: network1 .0\n"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("testnet: network2 .0\n"), std::string::npos) << run.out;
        expect_delivered(tree, "Root in nobody's tree");
        // network2 made the mailbox as nobody.
        EXPECT_EQ(owner_of(tree.path("data/email.dat")), second_account::kNobody);
    }
}

// On a terminal each program has one of its own, whose output vxnet shows
// on root's as before.
TEST_F(InteropRoot, Network1AndNetwork2RunOnATerminalOfTheirOwnAndDeliver) {
    VX_NEEDS_ROOT();
    Tree tree(kit());
    tree.copy_network_programs_here();
    const Text text;
    give_tree_to_nobody(tree);
    RunResult run = vxnet(
        tree, {"email", "--to", "1@1", "--title", "On a terminal of its own", "--file", text.path});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    tty::Session s(tty::SessionOptions{.program = VXNET_BINARY,
                                       .args = {"run"},
                                       .cwd = tree.root(),
                                       .env = {"TZ=UTC", "LC_ALL=C.UTF-8", "PATH=/usr/bin:/bin"},
                                       .unset = {"VORTELIX_AS_ROOT", "WWIV_DIR"},
                                       .columns = 120});
    EXPECT_EQ(s.wait_for_exit(), 0) << s.capture().dump();
    const tty::Session::Wait shown = s.wait_for([](const tty::Screen& screen) {
        return screen.contains("testnet: network2 ended with exit status 0");
    });
    EXPECT_TRUE(shown) << shown.screen.dump();
    expect_delivered(tree, "On a terminal of its own");
}

}  // namespace
