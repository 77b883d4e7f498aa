// The demo BBS: the generator's files read back byte by byte, and the demo
// script's tree with its network stand-ins.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/tool_run.h"

using tool_run::is_directory;
using tool_run::list_dir;
using tool_run::read_bytes;
using tool_run::RunOptions;
using tool_run::RunResult;
using tool_run::TempDir;
using tool_run::write_text;

namespace {

using Bytes = std::vector<std::uint8_t>;
using Names = std::vector<std::string>;

// A NUL-terminated field: the text, then zeros to the field's end.
void expect_field(const Bytes& bytes, std::size_t offset, std::size_t size,
                  const std::string& text) {
    // A failed ASSERT leaves only this helper; the calling test goes on. The bounds are checked
    // first because the lines below index without a check of their own.
    ASSERT_LE(offset + size, bytes.size());
    // Strictly less, so there is room for at least one closing zero.
    ASSERT_LT(text.size(), size);
    EXPECT_EQ(std::string(bytes.begin() + offset, bytes.begin() + offset + text.size()), text);
    // Starting right behind the text checks the terminator together with the padding: "WWIVnet" in
    // the 16 bytes from offset 1 fills 1 to 7, and 8 to 16 must be zero.
    for (std::size_t i = offset + text.size(); i < offset + size; ++i) {
        ASSERT_EQ(bytes[i], 0) << "byte " << i << " after \"" << text << "\"";
    }
}

// The range runs from from up to but not including to. Nothing here checks the size of bytes, so
// the caller must have done so before.
void expect_zero(const Bytes& bytes, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
        ASSERT_EQ(bytes[i], 0) << "byte " << i;
    }
}

// What one 100-byte record of NETWORKS.DAT should hold. The directory is relative to the BBS
// folder and ends with a slash, as it is stored.
struct DemoNetwork {
    std::string name;
    std::string directory;
    std::uint16_t own_node;
    std::uint8_t type;  // 0 wwivnet, 1 ftn ("fido")
};

const DemoNetwork kDemoNetworks[] = {
    {"WWIVnet", "wwivnet/", 1, 0},
    {"FidoDemo", "fidodemo/", 42, 1},
    {"TestNet", "testnet/", 7, 0},
};

TEST(Mkdemo, WritesWwivFilesThatVortelixReads) {
    TempDir scratch;
    std::string root = scratch / "bbs";

    RunResult run = tool_run::run(MKDEMO_BINARY, {root});

    ASSERT_EQ(run.exit_code, 0) << run.err;
    // The listing is compared as a whole, so a stray extra file fails the test as much as a
    // missing one.
    EXPECT_EQ(list_dir(root), (Names{"CONFIG.DAT", "data", "fidodemo", "testnet", "wwivnet"}));

    Bytes config = read_bytes(root + "/CONFIG.DAT");
    // The size is asserted before any offset is used. The three checks after it then cover the
    // file without a gap: 0 to 203 zero, 204 to 835 the data folder, 836 to the end the sysop's
    // name, each padded with zeros.
    ASSERT_EQ(config.size(), 5660u);
    expect_zero(config, 0, 204);
    expect_field(config, 204, 836 - 204, "data/");
    expect_field(config, 836, config.size() - 836, "Demo Sysop");

    EXPECT_EQ(list_dir(root + "/data"), (Names{"NETWORKS.DAT", "subs.json", "user.lst"}));
    Bytes networks = read_bytes(root + "/data/NETWORKS.DAT");
    // Three networks of 100 bytes each, 300 in all, with no header and nothing behind the last
    // record.
    ASSERT_EQ(networks.size(), std::size(kDemoNetworks) * 100);
    for (std::size_t i = 0; i < std::size(kDemoNetworks); ++i) {
        const DemoNetwork& expected = kDemoNetworks[i];
        SCOPED_TRACE(expected.name);
        // Within a record come the type at 0, the name at 1, the directory at 17, the node at 86
        // and zeros from 88, so that all 100 bytes are checked.
        std::size_t base = i * 100;
        EXPECT_EQ(networks[base], expected.type);
        expect_field(networks, base + 1, 16, expected.name);
        expect_field(networks, base + 17, 69, expected.directory);
        // The node number is stored low byte first: FidoDemo's 42 is 2A 00 at offsets 186 and 187.
        // The shift binds tighter than the |, so no parentheses are needed.
        EXPECT_EQ(networks[base + 86] | networks[base + 87] << 8, expected.own_node);
        expect_zero(networks, base + 88, base + 100);
        EXPECT_TRUE(is_directory(root + "/" + expected.directory));
    }
    EXPECT_EQ(list_dir(root + "/wwivnet"), (Names{"bbsdata.net"}));
    EXPECT_EQ(list_dir(root + "/testnet"), (Names{"bbsdata.net", "nCHATTER.net"}));
    EXPECT_EQ(list_dir(root + "/fidodemo"), (Names{"nDEMO_ECHO.net"}));
    // Record 0 and six users, the layout checked by WWIV's own network2 in
    // the interop suite.
    EXPECT_EQ(read_bytes(root + "/data/user.lst").size(), 7u * 1024);
}

// Every kind of traffic the main menu offers has somewhere to go in the demo:
// the built vxnet, run on it dry, plans each (and writes nothing).
TEST(Mkdemo, EveryKindOfTrafficHasSomewhereToGo) {
    TempDir scratch;
    const std::string root = scratch / "bbs";
    ASSERT_EQ(tool_run::run(MKDEMO_BINARY, {root}).exit_code, 0);
    // The note lies beside the BBS folder and not in it, so it cannot disturb the listings of the
    // tree.
    write_text(scratch / "note.txt", "Hello from the demo.\n");
    const std::string note = scratch / "note.txt";

    // Each entry of says must turn up somewhere in the output; the rest of the output is free to
    // change.
    struct Case {
        std::vector<std::string> args;  // after --bbsdir ROOT
        int exit_code;
        std::vector<std::string> says;
    };
    // Without --net the traffic goes to WWIVnet. Six users less the two left out make the 4
    // packets of the first case. Nodes 9 and 4 are refused for different reasons: 9 is listed but
    // has no route, 4 is not listed at all.
    const Case cases[] = {
        // Deleted BOB and inactive DAVE are left out.
        {{"email", "--all-users", "--title", "T", "--file", note, "--dry-run"},
         0,
         {"would write 4 packets to wwivnet/P-0-0.NET", "e-mail to 4 users of WWIVnet"}},
        // @9 is listed without a route.
        {{"email", "--all-sysops", "--title", "T", "--file", note, "--dry-run"},
         0,
         {"list         @2, @3, @5"}},
        {{"email", "--net", "testnet", "--all-sysops", "--title", "T", "--file", note, "--dry-run"},
         0,
         {"list         @8, @12"}},
        {{"email", "--to", "1@5", "--file", note, "--dry-run"}, 0, {"to_node      5"}},
        {{"email", "--to", "1@9", "--file", note, "--dry-run"}, 1, {"no route to @9"}},
        {{"email", "--to", "1@4", "--file", note, "--dry-run"}, 1, {"node @4 is not in"}},
        {{"ssm", "--to", "1@3", "--dry-run", "Hello"}, 0, {"ssm (main type 15)"}},
        // To the host and this node's own copy.
        {{"post", "--sub", "TALK", "--title", "T", "--file", note, "--dry-run"},
         0,
         {"would write 2 packets", "to_node      2"}},
        // Hosted here: to this node alone, whose network2 sends it on.
        {{"post", "--net", "testnet", "--sub", "CHATTER", "--title", "T", "--file", note,
          "--dry-run"},
         0,
         {"would write 1 packet to testnet/", "to_node      7"}},
        {{"post", "--net", "fidodemo", "--sub", "DEMO_ECHO", "--title", "T", "--file", note,
          "--dry-run"},
         0,
         {"would write 2 packets to fidodemo/", "new_post (main type 26)", "to_node      32765",
          "to_node      42"}},
        {{"email", "--net", "fidodemo", "--to", "Joe Doe@21:1/100", "--title", "T", "--file", note,
          "--dry-run"},
         0,
         {"to           Joe Doe (21:1/100)"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--bbsdir", root};
        args.insert(args.end(), c.args.begin(), c.args.end());
        // Reads the first three arguments to name the case, so a new case needs at least three.
        SCOPED_TRACE(c.args[0] + " " + c.args[1] + " " + c.args[2]);

        const RunResult run = tool_run::run(VXNET_BINARY, args);

        EXPECT_EQ(run.exit_code, c.exit_code) << run.out << run.err;
        for (const std::string& words : c.says) {
            // Output and error text are searched together, so a case need not say which of the two
            // its words appear on.
            EXPECT_NE((run.out + run.err).find(words), std::string::npos)
                << words << " in: " << run.out << run.err;
        }
    }
    // The same lists as right after generating: had a dry run written its packets, a P-0-0.NET
    // would show up here.
    EXPECT_EQ(list_dir(root + "/wwivnet"), (Names{"bbsdata.net"}));
    EXPECT_EQ(list_dir(root + "/testnet"), (Names{"bbsdata.net", "nCHATTER.net"}));
    EXPECT_EQ(list_dir(root + "/fidodemo"), (Names{"nDEMO_ECHO.net"}));
}

// Three outcomes are told apart: a folder with something in it ends with 1, a missing argument
// with 2 and the usage text, and an existing but empty folder is accepted.
TEST(Mkdemo, GoesOnlyIntoANewOrEmptyFolder) {
    TempDir scratch;
    write_text(scratch / "CONFIG.DAT", "a real BBS");

    RunResult into_used = tool_run::run(MKDEMO_BINARY, {scratch.path()});
    RunResult no_folder = tool_run::run(MKDEMO_BINARY, {});

    EXPECT_EQ(into_used.exit_code, 1);
    EXPECT_NE(into_used.err.find("not empty"), std::string::npos) << into_used.err;
    EXPECT_EQ(list_dir(scratch.path()), (Names{"CONFIG.DAT"}));
    // The name alone would not show that the file was overwritten, since the generator writes a
    // CONFIG.DAT too; the content does.
    Bytes kept = read_bytes(scratch / "CONFIG.DAT");
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "a real BBS");
    EXPECT_EQ(no_folder.exit_code, 2);
    EXPECT_NE(no_folder.err.find("Usage"), std::string::npos) << no_folder.err;

    TempDir empty;
    EXPECT_EQ(tool_run::run(MKDEMO_BINARY, {empty.path()}).exit_code, 0);
}

// The demo script, pointed at the test's folders, prepares without starting.
RunResult prepare_demo(const std::string& demo, std::vector<std::string> env = {},
                       std::vector<std::string> unset = {}) {
    // Both folders reach the script through the environment, added after whatever the caller
    // passes. VORTELIX_BINARY_DIR must be a string literal, as it is joined to the one before it
    // when compiled.
    RunOptions options;
    options.set_env = std::move(env);
    options.set_env.push_back("VORTELIX_BUILD_DIR=" VORTELIX_BINARY_DIR);
    options.set_env.push_back("VORTELIX_DEMO_DIR=" + demo);
    options.unset_env = std::move(unset);
    // The script is handed to sh as an argument, so it needs no execute permission of its own.
    return tool_run::run("/bin/sh", {DEMO_SCRIPT, "--prepare"}, options);
}

// Runs the script twice on one folder. The second run has to accept the tree the first one made
// and build it anew instead of keeping what is there.
TEST(DemoScript, MakesAFreshTreeWithItsConfigurationAndStandIns) {
    TempDir scratch;
    std::string demo = scratch / "demo";

    RunResult first = prepare_demo(demo);
    ASSERT_EQ(first.exit_code, 0) << first.out << first.err;
    // A packet file left between the runs; the listing at the end shows that the second run did
    // not carry it over.
    write_text(demo + "/wwivnet/P-0-0.NET", "left over");
    RunResult again = prepare_demo(demo);

    ASSERT_EQ(again.exit_code, 0) << again.out << again.err;
    for (const char* name :
         {"CONFIG.DAT", "VORTX.CFG", "NETWORK1", "NETWORK2", "NETWORKC", "NOTE.TXT"}) {
        EXPECT_TRUE(std::filesystem::exists(demo + "/" + name)) << name;
    }
    EXPECT_TRUE(tool_run::is_executable_file(demo + "/NETWORK1"));
    EXPECT_TRUE(tool_run::is_executable_file(demo + "/NETWORK2"));
    EXPECT_TRUE(tool_run::is_executable_file(demo + "/NETWORKC"));
    Bytes cfg = read_bytes(demo + "/VORTX.CFG");
    // The size comes first, as the next line reads eight bytes from the start without checking
    // that they are there.
    ASSERT_EQ(cfg.size(), 2048u);
    EXPECT_EQ(std::string(cfg.begin(), cfg.begin() + 8), "VORTXCFG");
    EXPECT_EQ(list_dir(demo + "/wwivnet"), Names{"bbsdata.net"});  // made fresh
}

TEST(DemoScript, DoesNotThrowAwayAFolderItDidNotMake) {
    TempDir scratch;
    std::string demo = scratch / "demo";
    // The folder is made by the test and not by the script, which must then refuse with exit
    // status 1 and leave the listing as it was.
    ASSERT_EQ(mkdir(demo.c_str(), 0755), 0);
    write_text(demo + "/CONFIG.DAT", "someone's BBS");

    RunResult run = prepare_demo(demo);

    EXPECT_EQ(run.exit_code, 1);
    EXPECT_NE(run.err.find("not made by this script"), std::string::npos) << run.err;
    EXPECT_EQ(list_dir(demo), (Names{"CONFIG.DAT"}));
}

TEST(DemoScript, PicksAnEditorThatExists) {
    TempDir scratch;
    TempDir bin;
    write_text(bin / "my-editor", "#!/bin/sh\nexit 0\n");
    // Without the execute permission the file would not count as a program, and the cases that
    // should find it would fail.
    ASSERT_EQ(chmod((bin / "my-editor").c_str(), 0755), 0);
    // The test's folder comes first, so the bare name my-editor is found there; the system folders
    // stay in for the commands the script itself uses.
    std::string path = "PATH=" + bin.path() + ":/usr/bin:/bin";

    // Each run gets a demo folder of its own, so none of them meets a tree made by another.
    RunResult own = prepare_demo(scratch / "a", {path, "EDITOR=my-editor"});
    RunResult missing = prepare_demo(scratch / "b", {path, "EDITOR=no-such-editor"});
    RunResult with_words = prepare_demo(scratch / "c", {path, "EDITOR=my-editor -x"});
    // Given relative to where the script starts, it is made absolute, since
    // vortelix runs in the demo folder.
    RunOptions from_bin;
    // These options are filled in by hand because prepare_demo has no way to set the starting
    // folder, which is what "./my-editor" is relative to.
    from_bin.cwd = bin.path();
    from_bin.set_env = {path, "EDITOR=./my-editor", "VORTELIX_BUILD_DIR=" VORTELIX_BINARY_DIR,
                        "VORTELIX_DEMO_DIR=" + scratch / "d"};
    RunResult relative = tool_run::run("/bin/sh", {DEMO_SCRIPT, "--prepare"}, from_bin);
    // Only the environment is replaced; the starting folder set above stays in force for this run.
    from_bin.set_env = {path, "EDITOR=./my-editor -w", "VORTELIX_BUILD_DIR=" VORTELIX_BINARY_DIR,
                        "VORTELIX_DEMO_DIR=" + scratch / "e"};
    RunResult relative_words = tool_run::run("/bin/sh", {DEMO_SCRIPT, "--prepare"}, from_bin);

    ASSERT_EQ(own.exit_code, 0) << own.err;
    EXPECT_NE(own.out.find("(editor: my-editor)"), std::string::npos) << own.out;
    ASSERT_EQ(relative.exit_code, 0) << relative.err;
    // The starting folder is put in front of the name as it was given, so the "./" remains in the
    // middle of the path.
    EXPECT_NE(relative.out.find("(editor: " + bin.path() + "/./my-editor)"), std::string::npos)
        << relative.out;
    // vortelix runs the first word with the others as its arguments, so
    // "my-editor -x" is my-editor; a relative program is made absolute and
    // keeps its arguments.
    ASSERT_EQ(with_words.exit_code, 0) << with_words.err;
    EXPECT_NE(with_words.out.find("(editor: my-editor -x)"), std::string::npos) << with_words.out;
    // No warning may appear: looking for a program called "my-editor -x", space included, would
    // find none and complain.
    EXPECT_EQ(with_words.err, "");
    ASSERT_EQ(relative_words.exit_code, 0) << relative_words.err;
    EXPECT_NE(relative_words.out.find("(editor: " + bin.path() + "/./my-editor -w)"),
              std::string::npos)
        << relative_words.out;
    // An editor that cannot be found is not fatal. The tree is still prepared, with a warning on
    // the error output, and the unusable name is not reported as the editor.
    ASSERT_EQ(missing.exit_code, 0) << missing.err;
    EXPECT_NE(missing.err.find("is not a program on this machine"), std::string::npos)
        << missing.err;
    EXPECT_EQ(missing.out.find("(editor: no-such-editor)"), std::string::npos) << missing.out;
}

TEST(DemoScript, StandInsReportThePacketFilesAndMoveNothing) {
    TempDir scratch;
    std::string demo = scratch / "demo";
    ASSERT_EQ(prepare_demo(demo).exit_code, 0);
    // The sizes 24 and 30 differ so that each can be recognised in the report. One name is in
    // capitals and the other in small letters, and both have to be listed.
    write_text(demo + "/fidodemo/P-0-0.NET", std::string(24, '\x01'));
    write_text(demo + "/fidodemo/p-0-3.net", std::string(30, '\x02'));
    write_text(demo + "/testnet/local.net", "x");
    Names fido = list_dir(demo + "/fidodemo");

    struct Case {
        const char* program;
        const char* argument;  // as the network processors receive it
        std::vector<std::string> says;
    };
    // The digit after the dot picks the network by its place in NETWORKS.DAT. In the last case the
    // folder's path has a dot as well, so the number cannot simply be taken from behind the first
    // dot.
    const Case cases[] = {
        {"NETWORK1", ".1", {"network 1: FidoDemo", "P-0-0.NET  24 bytes", "p-0-3.net  30 bytes"}},
        {"NETWORK1", ".0", {"network 0: WWIVnet", "no packet files"}},
        {"NETWORK2", ".2", {"network 2: TestNet", "local.net  1 bytes"}},
        {"NETWORK2", ".1", {"FidoDemo", "no LOCAL.NET"}},
        // The FTN network's run, its folder given ahead of the number.
        {"NETWORKC", "--bindir=/x.y .1", {"network 1: FidoDemo", "P-0-0.NET  24 bytes"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " " + c.argument);
        RunOptions options;
        options.cwd = demo;

        // The argument is passed as one string, so "--bindir=/x.y .1" arrives as a single argument
        // with a space in it, not as two.
        RunResult run = tool_run::run(demo + "/" + c.program, {c.argument}, options);

        EXPECT_EQ(run.exit_code, 0) << run.err;
        for (const std::string& words : c.says) {
            EXPECT_NE(run.out.find(words), std::string::npos) << words << " in: " << run.out;
        }
        EXPECT_NE(run.out.find("Press Enter to return"), std::string::npos);
    }
    // Names and the packet's size are the same as before the runs, so the files were reported
    // without being moved, emptied or added to.
    EXPECT_EQ(list_dir(demo + "/fidodemo"), fido);
    EXPECT_EQ(read_bytes(demo + "/fidodemo/P-0-0.NET").size(), 24u);
    EXPECT_EQ(list_dir(demo + "/testnet"), (Names{"bbsdata.net", "local.net", "nCHATTER.net"}));
}

}  // namespace
