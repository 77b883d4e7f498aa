// vortelix started by root in a real terminal (tmux): in a tree another
// account owns it says whose ids it has taken, in the status line's place
// until a key; kept root, "Run network files" starts no program another
// account could have written, and says which and why.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/bbs_fixture.h"
#include "support/second_account.h"
#include "support/tty_harness.h"

namespace {

namespace fs = std::filesystem;
using tty::Session;
using namespace second_account;

constexpr int kStatusRow = 24;

fixture::BbsLayout one_network() {
    return fixture::wwiv5_layout({{"TestNet", "net/testnet/", 1, 0}});
}

bool main_screen(const tty::Screen& s) {
    return s.text(7, 25, 10) == "  1. Email";
}

constexpr const char* kStatusLine = "Current Network Status Is @1 on TestNet";

// The key that takes the notice away does nothing else: Down moves no
// light bar, Enter opens no form, Esc ends no run.
TEST(TtyRunAsOwner, TheAccountTakenStandsInTheStatusLinesPlaceUntilAKeyThatDoesNothingElse) {
    VX_NEEDS_ROOT();
    for (const char* key : {"Down", "Enter", "Escape"}) {
        SCOPED_TRACE(key);
        fixture::TempDir root;
        fixture::make_bbs_tree(root.path(), one_network());
        give_to_nobody(root.path());
        Session s(tty::SessionOptions{
            .program = VORTELIX_BINARY, .cwd = root.path(), .unset = {"VORTELIX_AS_ROOT"}});
        // A long path is shortened in its middle; its end, the tree's own
        // folder, stays.
        const std::string folder = fs::path(root.path()).filename().string() + ".";
        const Session::Wait shown = s.wait_for([&](const tty::Screen& screen) {
            const std::string row = screen.row_text(kStatusRow);
            const std::size_t end = row.find_last_not_of(' ');
            return main_screen(screen) &&
                   row.find("Running as nobody, the owner of /") != std::string::npos &&
                   end != std::string::npos && end + 1 >= folder.size() &&
                   row.compare(end + 1 - folder.size(), folder.size(), folder) == 0;
        });
        ASSERT_TRUE(shown) << shown.screen.dump();
        EXPECT_FALSE(shown.screen.row_text(kStatusRow).find(kStatusLine) != std::string::npos);
        s.keys({key});
        const Session::Wait back = s.wait_for_text(kStatusRow, 18, kStatusLine);
        ASSERT_TRUE(back) << back.screen.dump();
        const tty::Screen still = s.wait_until_still().screen;
        EXPECT_EQ(s.exit_code(), std::nullopt);
        EXPECT_TRUE(main_screen(still)) << still.dump();
        EXPECT_EQ(tty::pc_background(still.at(7, 25)), 7) << "the light bar moved";
        EXPECT_NE(still.text(5, 37, 7), "TestNet") << "the picker opened\n" << still.dump();
    }
}

// A main directory whose path is too long for the row: the notice is
// shortened in the path, keeping its end, and fits.
TEST(TtyRunAsOwner, ALongMainDirectoryIsShortenedInTheNoticeKeepingItsEnd) {
    VX_NEEDS_ROOT();
    fixture::TempDir top;
    const std::string root = top.path() + "/a-rather-long-folder-for-the-bbs/and-one-deeper/main";
    fs::create_directories(root);
    fixture::make_bbs_tree(root, one_network());
    give_to_nobody(top.path());
    Session s(tty::SessionOptions{
        .program = VORTELIX_BINARY, .cwd = root, .unset = {"VORTELIX_AS_ROOT"}});
    const std::string begins = "Running as nobody, the owner of ";
    ASSERT_GT(begins.size() + root.size() + 1, 80u);
    const Session::Wait shown = s.wait_for([&](const tty::Screen& screen) {
        return main_screen(screen) && screen.row_text(kStatusRow).starts_with(begins);
    });
    ASSERT_TRUE(shown) << shown.screen.dump();
    const std::string line = shown.screen.row_text(kStatusRow);
    EXPECT_TRUE(line.ends_with("/and-one-deeper/main.")) << line;
    EXPECT_NE(line.find("..."), std::string::npos) << line;
    EXPECT_EQ(line.substr(begins.size(), 5), top.path().substr(0, 5)) << line;
}

TEST(TtyRunAsOwner, KeptRootTheStatusLineIsThereFromTheStart) {
    VX_NEEDS_ROOT();
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::vector<std::string> env;
    };
    const Case cases[] = {{"--as-root", {"--as-root"}, {}},
                          {"VORTELIX_AS_ROOT=1", {}, {"VORTELIX_AS_ROOT=1"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fixture::TempDir root;
        fixture::make_bbs_tree(root.path(), one_network());
        give_to_nobody(root.path());
        Session s(tty::SessionOptions{
            .program = VORTELIX_BINARY, .args = c.args, .cwd = root.path(), .env = c.env});
        const Session::Wait drawn = s.wait_for([](const tty::Screen& screen) {
            return main_screen(screen) && screen.text(kStatusRow, 18, 39) == kStatusLine;
        });
        EXPECT_TRUE(drawn) << drawn.screen.dump();
    }
}

// Audit scenario 4 in the full-screen program: a NETWORK1 that another
// account owns is not started; the line says so as for a missing one.
TEST(TtyRootInAPlantedTree, RunNetworkFilesStartsNoPlantedProgramAndSaysWhy) {
    VX_NEEDS_ROOT();
    fixture::TempDir top;
    const std::string root = top / "bbs";
    fs::create_directory(root);
    fixture::make_bbs_tree(root, one_network());
    fixture::write_text(root + "/net/testnet/P-0-0.NET", "waiting");
    const std::string marker = top / "ran";
    tty::write_script(root + "/network1", "#!/bin/sh\ntouch " + marker + "\n");
    give_to_nobody(root + "/network1");
    Session s(tty::SessionOptions{.program = VORTELIX_BINARY, .cwd = root});
    ASSERT_TRUE(s.wait_for_text(kStatusRow, 18, kStatusLine)) << s.capture().dump();
    s.keys({"5", "Enter"});
    // Too long for column 18, it stands further left, whole.
    const Session::Wait told = s.wait_for([](const tty::Screen& screen) {
        return screen.row_text(kStatusRow)
                   .find(
                       "NETWORK1 could not be started for TestNet: network1 belongs to another "
                       "account.") != std::string::npos;
    });
    EXPECT_TRUE(told) << told.screen.dump();
    EXPECT_FALSE(fs::exists(marker));
    s.keys({"Enter"});
    EXPECT_TRUE(s.wait_for_text(kStatusRow, 18, kStatusLine)) << s.capture().dump();
    EXPECT_FALSE(fs::exists(marker));
}

// Audit point 2 in the full-screen program: root's main directory, nobody's
// network folder: "Run network files" runs NETWORK1 as nobody and says so,
// once; a network folder a group may write gets no program, and the line
// says why.
TEST(TtyRootInAPlantedTree, RunNetworkFilesRunsAsTheFoldersOwnerOrSaysWhyNot) {
    VX_NEEDS_ROOT();
    for (const bool group_writes : {false, true}) {
        SCOPED_TRACE(group_writes ? "a group may write it" : "nobody's network folder");
        fixture::TempDir top;
        ::chmod(top.path().c_str(), 0755);
        const std::string root = top / "bbs";
        fs::create_directory(root);
        // The folder where WWIV's own set-up puts it.
        fixture::make_bbs_tree(root, fixture::wwiv5_layout({{"TestNet", "testnet/", 1, 0}}));
        const std::string net = root + "/testnet";
        fixture::write_text(net + "/P-0-0.NET", "waiting");
        fixture::TempDir marks;
        ::chmod(marks.path().c_str(), 0777);
        tty::write_script(root + "/network1", "#!/bin/sh\nid -u >" + marks / "ran" + "\n");
        if (group_writes) {
            ASSERT_EQ(::lchown(net.c_str(), 0, kNogroup), 0);
            ::chmod(net.c_str(), 0775);
        } else {
            give_to_nobody(net);
        }
        Session s(tty::SessionOptions{.program = VORTELIX_BINARY, .cwd = root, .columns = 100});
        ASSERT_TRUE(s.wait_for_text(kStatusRow, 18, kStatusLine)) << s.capture().dump();
        s.keys({"5", "Enter"});
        const std::string said =
            group_writes
                ? "NETWORK1 not started for TestNet as root: testnet/ can be written by nogroup."
                : "NETWORK1 runs as nobody, the owner of testnet/.";
        const Session::Wait told = s.wait_for([&](const tty::Screen& screen) {
            return screen.row_text(kStatusRow).find(said) != std::string::npos;
        });
        EXPECT_TRUE(told) << told.screen.dump();
        if (group_writes)
            EXPECT_FALSE(fs::exists(marks / "ran"));
        else
            EXPECT_EQ(fixture::read_text(marks / "ran"), "65534\n");
        s.keys({"Enter"});
        EXPECT_TRUE(s.wait_for_text(kStatusRow, 18, kStatusLine)) << s.capture().dump();
    }
}

// Audit point 7: kept root, TMPDIR names a folder of root's inside one
// nobody owns (nobody could rename it while the editor runs): the editor's
// folder is made in /tmp instead, and vxnet says so.
TEST(TtyRootInAPlantedTree, ATmpdirBelowAnotherAccountsFolderIsPassedOverAndSaid) {
    VX_NEEDS_ROOT();
    fixture::TempDir root;
    fixture::make_bbs_tree(root.path(), one_network());
    fixture::TempDir theirs;
    give_to_nobody(theirs.path());
    const std::string tmpdir = theirs / "roots-tmp";
    fs::create_directory(tmpdir);
    fixture::TempDir bin;
    const std::string where = bin / "edited";
    tty::write_script(bin / "ed", "#!/bin/sh\necho \"$1\" >" + where + "\necho text >\"$1\"\n");
    Session s(tty::SessionOptions{.program = VXNET_BINARY,
                                  .args = {"--as-root", "email", "--to", "1@1"},
                                  .cwd = root.path(),
                                  .env = {"EDITOR=" + bin / "ed", "TMPDIR=" + tmpdir},
                                  .unset = {"VISUAL", "WWIV_DIR", "VORTELIX_AS_ROOT"},
                                  .columns = 200});
    EXPECT_EQ(s.wait_for_exit(), 0) << s.capture().dump();
    const std::string said = "vxnet: TMPDIR " + tmpdir + " is below " + theirs.path() +
                             ", which is not root's: root makes the editor's folder in /tmp.";
    const Session::Wait told =
        s.wait_for([&](const tty::Screen& screen) { return screen.contains(said); });
    EXPECT_TRUE(told) << told.screen.dump();
    // The editor's file stood in a folder of its own right in /tmp.
    std::string edited = fixture::read_text(where);
    edited.pop_back();
    EXPECT_EQ(fs::path(edited).parent_path().parent_path(), fs::path("/tmp")) << edited;
}

// vxnet's editor, as root: one another account owns is named, not started.
TEST(TtyRootInAPlantedTree, VxnetStartsNoEditorAnotherAccountOwnsAndNamesIt) {
    VX_NEEDS_ROOT();
    fixture::TempDir root;
    fixture::make_bbs_tree(root.path(), one_network());
    fixture::TempDir bin;
    fs::create_symlink("/bin/mv", bin / "mv");
    fs::create_symlink("/bin/sleep", bin / "sleep");
    const std::string marker = root / "editor-ran";
    tty::write_script(bin / "ed", "#!/bin/sh\n: >" + marker + "\necho text >\"$1\"\n");
    give_to_nobody(bin / "ed");
    // Wide enough that the complaint does not wrap.
    Session s(tty::SessionOptions{.program = VXNET_BINARY,
                                  .args = {"email", "--to", "1@1"},
                                  .cwd = root.path(),
                                  .env = {"PATH=" + bin.path(), "EDITOR=" + bin / "ed"},
                                  .unset = {"VISUAL", "WWIV_DIR", "VORTELIX_AS_ROOT"},
                                  .columns = 240});
    EXPECT_EQ(s.wait_for_exit(), 1);
    const std::string said = "; not " + bin / "ed" +
                             " belongs to another account: root starts no program others "
                             "could have written)";
    const Session::Wait told =
        s.wait_for([&](const tty::Screen& screen) { return screen.contains(said); });
    EXPECT_TRUE(told) << told.screen.dump();
    EXPECT_FALSE(fs::exists(marker));
    EXPECT_TRUE(fixture::list_directory(root / "net/testnet").empty());
}

}  // namespace
