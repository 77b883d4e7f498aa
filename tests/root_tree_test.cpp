// Root in a BBS tree that another account writes. The second account
// (nobody) plants links, folders and programs from a child of this test that
// has taken its ids; root then runs the built vxnet, vxcfg and vortelix. Root
// either runs as the tree's owner, or, kept root, finds nothing it plants.
// Only root can run these: each says so and is skipped otherwise.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/bbs_fixture.h"
#include "support/form_session.h"
#include "support/screen_probe.h"
#include "support/second_account.h"
#include "support/tool_run.h"
#include "ui/email_form.h"
#include "ui/forms.h"
#include "ui/mail_all_menu.h"
#include "ui/state.h"
#include "video/headless.h"
#include "wwiv/packets/message.h"
#include "wwiv/packets/packet.h"

namespace {

namespace fs = std::filesystem;
using fixture::read_text;
using tool_run::RunOptions;
using tool_run::RunResult;
using namespace second_account;

// vortelix's exit codes met here (ui/endings.h).
constexpr int kBbsFilesExit = 2;
constexpr int kProgramConfigExit = 3;
constexpr int kNoTerminalExit = 6;

struct Owner {
    uid_t uid = 0;
    gid_t gid = 0;
};
Owner owner_of(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return {static_cast<uid_t>(-1), static_cast<gid_t>(-1)};
    return {st.st_uid, st.st_gid};
}

fixture::BbsLayout one_network(const std::string& dir = "net/testnet/") {
    return fixture::wwiv5_layout({{"TestNet", dir, 1, 0}});
}

RunResult run_tool(const char* program, const std::string& cwd, std::vector<std::string> args,
                   std::vector<std::string> env = {}) {
    RunOptions options;
    options.cwd = cwd;
    options.set_env = {"TZ=UTC", "TERM=dumb", "LC_ALL=C.UTF-8"};
    options.set_env.insert(options.set_env.end(), env.begin(), env.end());
    options.unset_env = {"WWIV_DIR", "VISUAL", "EDITOR", "NO_COLOR", "LANG", "VORTELIX_AS_ROOT"};
    return tool_run::run(program, args, options);
}

RunResult vxnet(const std::string& cwd, std::vector<std::string> args,
                std::vector<std::string> env = {}) {
    return run_tool(VXNET_BINARY, cwd, std::move(args), std::move(env));
}

// A message's text where any account may read it.
struct Message {
    fixture::TempDir dir;
    std::string path = dir / "msg.txt";
    Message() { fixture::write_text(path, "Hello from the sysop\r\n"); }
};

std::vector<std::string> email_args(const Message& message) {
    return {"email", "--to", "1@1", "--force", "--file", message.path};
}

std::size_t count_of(const std::string& text, const std::string& needle) {
    std::size_t count = 0;
    for (std::size_t at = text.find(needle); at != std::string::npos;
         at = text.find(needle, at + needle.size()))
        ++count;
    return count;
}

// A file only root may read, outside every tree: what a planted link aims at.
// It holds what the tool reads, well-formed, so that whatever the tool shows
// of a file it read would show the secret word.
struct Secret {
    fixture::TempDir vault;
    std::string path = vault / "shadow";
    std::string text;
    explicit Secret(std::string bytes) : text(std::move(bytes)) {
        fixture::write_text(path, text);
        ::chmod(path.c_str(), 0600);
    }
    static bool in(const std::string& shown) {
        return shown.find("TOPSECRET") != std::string::npos;
    }
    bool unchanged() const { return read_text(path) == text; }
};

std::string secret_packet() {
    const std::string text = "TOPSECRET\r\nroot:$6$hash\r\n";
    wwiv::PacketHeader header;
    header.to_node = 1;
    header.to_user = 1;
    header.from_node = 1;
    header.from_user = 1;
    header.main_type = wwiv::kMainTypeEmail;
    header.length = static_cast<std::uint32_t>(text.size());
    const auto head = wwiv::encode_header(header);
    return std::string(head.begin(), head.end()) + text;
}

// ---- Run as the tree's owner ----------------------------------------------

TEST(RunAsOwner, VxnetTakesTheOwnersIdsSaysSoOnceAndItsFilesAreTheOwners) {
    VX_NEEDS_ROOT();
    fixture::TempDir root;
    fixture::make_bbs_tree(root.path(), one_network());
    give_to_nobody(root.path());
    Message message;
    const RunResult run = vxnet(root.path(), email_args(message));
    EXPECT_EQ(run.exit_code, 0) << run.err;
    const std::string line = "vxnet: Running as nobody, the owner of " + root.path() + ".\n";
    EXPECT_EQ(count_of(run.err, line), 1u) << run.err;
    const std::string packet = root / "net/testnet/P-0-0.NET";
    ASSERT_TRUE(fs::exists(packet)) << run.err;
    EXPECT_EQ(owner_of(packet).uid, kNobody);
    EXPECT_EQ(owner_of(packet).gid, kNogroup);
}

// The network program started by `vxnet run` is the owner's too, with its
// groups and no others.
TEST(RunAsOwner, EveryChildRunsAsTheOwner) {
    VX_NEEDS_ROOT();
    fixture::TempDir root;
    fixture::make_bbs_tree(root.path(), one_network());
    fixture::write_text(root / "net/testnet/P-0-0.NET", "waiting");
    const std::string log = root / "ids.log";
    fixture::write_text(root / "network1", "#!/bin/sh\nid -u >" + log + "\nid -G >>" + log + "\n");
    ::chmod((root / "network1").c_str(), 0755);
    give_to_nobody(root.path());
    const RunResult run = vxnet(root.path(), {"run"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(read_text(log), "65534\n65534\n") << run.err;
}

TEST(RunAsOwner, AsRootOrTheVariableKeepsRootAndSaysNothing) {
    VX_NEEDS_ROOT();
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::vector<std::string> env;
        uid_t packet_owner;
    };
    const Case cases[] = {
        {"--as-root", {"--as-root"}, {}, 0},
        {"VORTELIX_AS_ROOT=1", {}, {"VORTELIX_AS_ROOT=1"}, 0},
        {"VORTELIX_AS_ROOT=0 does not", {}, {"VORTELIX_AS_ROOT=0"}, kNobody},
        {"nor an empty VORTELIX_AS_ROOT", {}, {"VORTELIX_AS_ROOT="}, kNobody},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fixture::TempDir root;
        fixture::make_bbs_tree(root.path(), one_network());
        give_to_nobody(root.path());
        Message message;
        std::vector<std::string> args = email_args(message);
        args.insert(args.end(), c.args.begin(), c.args.end());
        const RunResult run = vxnet(root.path(), args, c.env);
        EXPECT_EQ(run.exit_code, 0) << run.err;
        EXPECT_EQ(run.err.find("Running as") != std::string::npos, c.packet_owner != 0) << run.err;
        EXPECT_EQ(owner_of(root / "net/testnet/P-0-0.NET").uid, c.packet_owner);
    }
}

TEST(RunAsOwner, RootStaysRootInATreeRootOwns) {
    VX_NEEDS_ROOT();
    fixture::TempDir root;
    fixture::make_bbs_tree(root.path(), one_network());
    Message message;
    const RunResult run = vxnet(root.path(), email_args(message));
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err.find("Running as"), std::string::npos) << run.err;
    EXPECT_EQ(owner_of(root / "net/testnet/P-0-0.NET").uid, 0u);
}

TEST(RunAsOwner, VxcfgWritesVortxCfgAsTheOwnerAndSaysSo) {
    VX_NEEDS_ROOT();
    struct Case {
        const char* what;
        std::vector<std::string> args;
        bool says;
    };
    const Case cases[] = {{"by default", {}, true}, {"--as-root", {"--as-root"}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fixture::TempDir root;
        fixture::BbsLayout layout = one_network();
        layout.program_config = false;
        fixture::make_bbs_tree(root.path(), layout);
        give_to_nobody(root.path());
        const RunResult run = run_tool(VXCFG_BINARY, root.path(), c.args);
        EXPECT_EQ(run.exit_code, 0) << run.err;
        const std::string line = "vxcfg: Running as nobody, the owner of " + root.path() + ".\n";
        EXPECT_EQ(count_of(run.err, line), c.says ? 1u : 0u) << run.err;
        // Root gives the file to the tree's owner too; as the owner it never
        // had a temporary file of root's.
        EXPECT_EQ(owner_of(root / "VORTX.CFG").uid, kNobody);
    }
}

// Only the owner's rights count once it has taken them: a VORTX.CFG only root
// may write is not opened, unless root is kept.
TEST(RunAsOwner, VortelixOpensTheTreeWithTheOwnersRights) {
    VX_NEEDS_ROOT();
    struct Case {
        const char* what;
        std::vector<std::string> args;
        int exit_code;
    };
    const Case cases[] = {
        {"as the owner", {}, kProgramConfigExit},
        {"--as-root", {"--as-root"}, kNoTerminalExit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fixture::TempDir root;
        fixture::make_bbs_tree(root.path(), one_network());
        give_to_nobody(root.path());
        ASSERT_EQ(::chown((root / "vortx.cfg").c_str(), 0, 0), 0);
        ::chmod((root / "vortx.cfg").c_str(), 0600);
        const fixture::ChildResult run =
            fixture::run_binary(VORTELIX_BINARY, root.path(), {.args = c.args});
        EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
    }
}

// ---- Root kept: nothing planted makes it act ---------------------------------

// Audit scenario 2: a network folder replaced by a link, or a "dir" that leads
// out of the tree, gets nothing written; vxnet says why.
TEST(RootInAPlantedTree, NoPacketIsWrittenOutsideTheTree) {
    VX_NEEDS_ROOT();
    struct Case {
        const char* what;
        // The network's "dir", given the outside folder's absolute path.
        std::function<std::string(const std::string& outside)> dir;
        // What nobody does once the tree stands (top holds bbs and outside).
        std::function<void(const std::string& bbs, const std::string& outside)> plant;
        bool outside_is_nobodys;
        const char* why;  // in vxnet's complaint; empty: the packet goes outside as named
    };
    const auto relative = [](const std::string&) { return std::string("nets/zone/testnet/"); };
    const Case cases[] = {
        {"the network folder replaced by a link", relative,
         [](const std::string& bbs, const std::string& outside) {
             fs::rename(bbs + "/nets/zone/testnet", bbs + "/nets/old");
             fs::create_directory_symlink(outside, bbs + "/nets/zone/testnet");
         },
         false, "It is a link another account could have made, which root does not follow"},
        {"a folder above it replaced by a link", relative,
         [](const std::string& bbs, const std::string& outside) {
             fs::rename(bbs + "/nets/zone", bbs + "/nets/old");
             fs::create_directory_symlink(outside, bbs + "/nets/zone");
         },
         false, "It is a link another account could have made, which root does not follow"},
        {"a dir of ../outside", [](const std::string&) { return std::string("../outside/"); },
         nullptr, false, "It leads out of the BBS main directory, where root does not go"},
        {"a dir of nets/../../outside",
         [](const std::string&) { return std::string("nets/../../outside/"); }, nullptr, false,
         "It leads out of the BBS main directory, where root does not go"},
        {"an absolute dir that nobody owns", [](const std::string& outside) { return outside; },
         nullptr, true, "It is in a folder outside the BBS main directory that root does not own"},
        {"an absolute dir that root owns is used", [](const std::string& o) { return o; }, nullptr,
         false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fixture::TempDir top;
        const std::string bbs = top / "bbs";
        const std::string outside = top / "outside";
        fs::create_directory(bbs);
        fs::create_directory(outside);
        fs::create_directories(bbs + "/nets/zone/testnet");
        // Where a link to the outside folder would lead the packet.
        fs::create_directory(outside + "/testnet");
        fixture::BbsLayout layout = one_network(c.dir(outside));
        layout.create_network_directories = false;
        fixture::make_bbs_tree(bbs, layout);
        give_to_nobody(bbs + "/nets");
        if (c.outside_is_nobodys)
            give_to_nobody(outside);
        if (c.plant)
            as_nobody([&] { c.plant(bbs, outside); });
        Message message;
        const RunResult run = vxnet(bbs, email_args(message));
        const std::vector<std::string> written = tool_run::list_dir(outside);
        const std::vector<std::string> below = tool_run::list_dir(outside + "/testnet");
        if (*c.why == '\0') {
            EXPECT_EQ(run.exit_code, 0) << run.err;
            EXPECT_EQ(written, (std::vector<std::string>{"P-0-0.NET", "testnet"}));
            continue;
        }
        EXPECT_EQ(run.exit_code, 1) << run.err;
        EXPECT_EQ(written, std::vector<std::string>{"testnet"}) << run.err;
        EXPECT_TRUE(below.empty()) << run.err;
        EXPECT_NE(run.err.find(c.why), std::string::npos) << run.err;
        EXPECT_EQ(count_of(run.err, "\n"), 1u) << run.err;
        // queue and run do not use the folder either, and say so; a folder
        // root does not own may still be read.
        if (c.outside_is_nobodys)
            continue;
        for (const char* command : {"queue", "run"}) {
            const RunResult other = vxnet(bbs, {command});
            EXPECT_EQ(other.exit_code, 1) << command << ": " << other.err;
            EXPECT_EQ(other.err, "vxnet: TestNet: its folder " + c.dir(outside) +
                                     " is not used: " + c.why + "\n");
        }
    }
}

// Audit point 9: kept root in nobody's tree, a network folder outside the
// main directory is one root writes in only on root's own word: the
// networks.json or NETWORKS.DAT that names it root's and no other account's
// to write. An absolute name of a folder inside the tree is no such folder.
TEST(RootInAPlantedTree, AFolderOutsideTheTreeIsUsedOnlyWhenRootsOwnFileNamesIt) {
    VX_NEEDS_ROOT();
    struct Case {
        const char* what;
        bool dat;             // NETWORKS.DAT, not networks.json
        bool roots_file;      // the naming file is root's, 0644
        bool inside;          // the absolute folder is the tree's own
        const char* refused;  // the naming file as vxnet names it; nullptr: used
    };
    const Case cases[] = {
        {"networks.json nobody can write", false, false, false, "data/networks.json"},
        {"NETWORKS.DAT nobody can write", true, false, false, "DATA/NETWORKS.DAT"},
        {"networks.json of root's", false, true, false, nullptr},
        {"NETWORKS.DAT of root's", true, true, false, nullptr},
        {"an absolute name of root's folder inside the tree", false, false, true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fixture::TempDir top(fixture::TempDir::Short::path);
        const std::string bbs = top / "bbs";
        const std::string outside = top / "outside";
        fs::create_directory(bbs);
        fs::create_directory(outside);
        const std::string folder = c.inside ? bbs + "/net/" : outside + "/";
        fixture::BbsLayout layout;
        if (c.dat) {
            layout.networks = {{"TestNet", folder, 1, 0}};
        } else {
            layout = fixture::wwiv5_layout({{"TestNet", folder, 1, 0}});
        }
        layout.create_network_directories = false;
        fixture::make_bbs_tree(bbs, layout);
        fs::create_directories(bbs + "/net");
        give_to_nobody(bbs);
        // Root's own folder there, in which root would write in any case.
        if (c.inside) {
            ASSERT_EQ(::lchown((bbs + "/net").c_str(), 0, 0), 0);
        }
        const std::string naming = bbs + (c.dat ? "/DATA/NETWORKS.DAT" : "/data/networks.json");
        if (c.roots_file) {
            ASSERT_EQ(::lchown(naming.c_str(), 0, 0), 0);
        }
        Message message;
        const std::vector<std::string> kept = {"VORTELIX_AS_ROOT=1"};
        const RunResult sent = vxnet(bbs, email_args(message), kept);
        const std::string written = c.inside ? bbs + "/net" : outside;
        if (c.refused == nullptr) {
            EXPECT_EQ(sent.exit_code, 0) << sent.err;
            EXPECT_EQ(tool_run::list_dir(written), std::vector<std::string>{"P-0-0.NET"});
            continue;
        }
        const std::string why = "It is outside the BBS main directory, and " +
                                std::string(c.refused) + ", which names it, is not root's alone";
        EXPECT_EQ(sent.exit_code, 1) << sent.err;
        EXPECT_EQ(sent.err, "vxnet: TestNet's folder " + folder + " is not used: " + why +
                                "; nothing was sent\n");
        EXPECT_TRUE(tool_run::list_dir(outside).empty());
        fixture::write_text(outside + "/P-0-0.NET", "waiting");
        for (const char* command : {"queue", "run"}) {
            const RunResult other = vxnet(bbs, {command}, kept);
            EXPECT_EQ(other.exit_code, 1) << command << ": " << other.err;
            EXPECT_EQ(other.err,
                      "vxnet: TestNet: its folder " + folder + " is not used: " + why + "\n");
        }
    }
}

// Audit scenario 3: a packet file, a node list or a configuration file that
// is a link nobody planted is never read, and never VORTX.CFG opened to write.
TEST(RootInAPlantedTree, APlantedLinkIsNeverReadAndTheToolSaysWhy) {
    VX_NEEDS_ROOT();
    struct Case {
        const char* what;
        std::string secret;   // what the link leads to
        const char* planted;  // the link's name in the tree
        const char* tool;     // vxnet or vortelix
        std::vector<std::string> args;
        int exit_code;
        std::string says;
        bool dat_tree = false;  // CONFIG.DAT and NETWORKS.DAT, not WWIV 5's JSON
    };
    fixture::BbsLayout dat_layout;
    dat_layout.networks = {{"TestNet", "NET\\TESTNET\\", 1, 0}};
    const fixture::Bytes dat_networks =
        fixture::networks_image({{"TOPSECRET", "NET\\TESTNET\\", 1, 0}});
    fixture::BbsLayout dat_secret = dat_layout;
    dat_secret.sysop_name = "TOPSECRET";
    const fixture::Bytes dat_config = fixture::config_image(dat_secret);
    const auto link_refused = [](const std::string& what) {
        return what + ": It is a link another account could have made, which root does not follow";
    };
    // A packet file's name is never followed when it is a link, root's or not.
    const auto never_followed = [](const std::string& what) {
        return what + " is not read: not a regular file (a link is never followed)";
    };
    const std::string networks = fixture::networks_json({{"TOPSECRET", "net/testnet/", 1, 0}});
    fixture::BbsLayout secret_layout = one_network();
    secret_layout.sysop_name = "TOPSECRET";
    const std::string config = fixture::config_json(secret_layout);
    const std::string program_config(2048, '\0');
    // SECRET, hosted here: its subscribers are read from nSECRET.net.
    const std::string hosted_here =
        R"({"subs": [{"name": "Secret", "filename": "SECRET",
                      "nets": [{"net_num": 0, "stype": "SECRET", "host": 0}]}]})";
    const Case cases[] = {
        {"NETWORKS.DAT, by vxnet",
         std::string(dat_networks.begin(), dat_networks.end()),
         "DATA/NETWORKS.DAT",
         VXNET_BINARY,
         {"networks"},
         kBbsFilesExit,
         link_refused("DATA/NETWORKS.DAT: cannot be opened for reading"),
         true},
        {"NETWORKS.DAT, by vortelix",
         std::string(dat_networks.begin(), dat_networks.end()),
         "DATA/NETWORKS.DAT",
         VORTELIX_BINARY,
         {},
         kBbsFilesExit,
         link_refused("DATA/NETWORKS.DAT: cannot be opened for reading"),
         true},
        {"CONFIG.DAT, by vortelix",
         std::string(dat_config.begin(), dat_config.end()),
         "CONFIG.DAT",
         VORTELIX_BINARY,
         {},
         kBbsFilesExit,
         link_refused("CONFIG.DAT: cannot be opened for reading"),
         true},
        {"a packet file, by vxnet queue",
         secret_packet(),
         "net/testnet/P-0-0.NET",
         VXNET_BINARY,
         {"queue"},
         1,
         never_followed("net/testnet/P-0-0.NET")},
        {"a packet file, by vxnet dump",
         secret_packet(),
         "net/testnet/P-0-0.NET",
         VXNET_BINARY,
         {"dump", "net/testnet/P-0-0.NET"},
         1,
         never_followed("net/testnet/P-0-0.NET")},
        {"networks.json, by vxnet",
         networks,
         "data/networks.json",
         VXNET_BINARY,
         {"networks"},
         kBbsFilesExit,
         link_refused("data/networks.json: cannot be opened for reading")},
        {"networks.json, by vortelix",
         networks,
         "data/networks.json",
         VORTELIX_BINARY,
         {},
         kBbsFilesExit,
         link_refused("data/networks.json: cannot be opened for reading")},
        {"config.json, by vortelix",
         config,
         "config.json",
         VORTELIX_BINARY,
         {},
         kBbsFilesExit,
         link_refused("config.json: cannot be opened for reading")},
        {"VORTX.CFG, by vortelix",
         program_config,
         "vortx.cfg",
         VORTELIX_BINARY,
         {},
         kProgramConfigExit,
         link_refused("vortx.cfg: cannot be opened for reading and writing")},
        {"subs.json, by vxnet post",
         R"({"subs": [{"name": "TOPSECRET", "nets": [{"net_num": 0, "stype": "SECRET"}]}]})",
         "data/subs.json",
         VXNET_BINARY,
         {"post", "--sub", "SECRET", "--host", "1", "--title", "Hi", "--file", "/dev/null"},
         1,
         link_refused("data/subs.json: cannot be opened for reading")},
        {"a hosted sub's subscribers, by vxnet post",
         "5\nTOPSECRET\n",
         "net/testnet/nSECRET.net",
         VXNET_BINARY,
         {"post", "--sub", "SECRET", "--title", "Hi", "--file", "/dev/null"},
         1,
         link_refused("(net/testnet/nSECRET.net) cannot be opened for reading")},
        // Refused, not taken for a missing user.lst.
        {"user.lst, by vxnet email --all-users",
         std::string(1024, 'T'),
         "data/user.lst",
         VXNET_BINARY,
         {"email", "--all-users", "--title", "T", "--file", "/dev/null"},
         1,
         link_refused("data/user.lst: cannot be opened for reading")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Secret secret(c.secret);
        fixture::TempDir root;
        fixture::make_bbs_tree(root.path(), c.dat_tree ? dat_layout : one_network());
        if (!c.dat_tree)
            fixture::write_text(root / "data/subs.json", hosted_here);
        // The tree is nobody's, root kept: the links are what root meets.
        give_to_nobody(root.path());
        as_nobody([&] {
            fs::remove(root / c.planted);
            fs::create_symlink(secret.path, root / c.planted);
        });
        RunResult run;
        if (std::string(c.tool) == VXNET_BINARY) {
            run = vxnet(root.path(), c.args, {"VORTELIX_AS_ROOT=1"});
        } else {
            const fixture::ChildResult child = fixture::run_binary(
                VORTELIX_BINARY, root.path(), {.args = {"--as-root"}, .env = {"TERM=dumb"}});
            run = {child.exit_code, child.out, child.err};
        }
        EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
        EXPECT_FALSE(secret.in(run.out + run.err)) << run.out << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_TRUE(secret.unchanged());
    }
}

// Audit point 5: a file of more than one name in a folder another account
// can write is not read as root, whoever owns it. fs.protected_hardlinks=0
// lets the account link root's secret there itself; here root makes that
// link for it (this system protects its hard links), and the account also
// links a file of its own, which is refused alike.
TEST(RootInAPlantedTree, AHardLinkInAFolderAnotherAccountWritesIsNotRead) {
    VX_NEEDS_ROOT();
    struct Case {
        const char* what;
        const char* planted;
        std::string secret;
        std::vector<std::string> args;
        std::string says;
        int exit_code = 1;
    };
    const std::string refused =
        "It is a hard link another account could have made, which root does not read";
    const Case cases[] = {
        {"the text's file",
         "note.txt",
         "TOPSECRET\r\n",
         {"email", "--to", "1@1", "--force", "--file", "note.txt"},
         "note.txt cannot be opened for reading: " + refused + "; nothing was sent"},
        {"subs.json, whose parse error would show it",
         "data/subs.json",
         "TOPSECRET",
         {"post", "--sub", "SECRET", "--host", "1", "--title", "Hi", "--file", "/dev/null"},
         "data/subs.json: cannot be opened for reading: " + refused},
        {"networks.json",
         "data/networks.json",
         fixture::networks_json({{"TOPSECRET", "net/testnet/", 1, 0}}),
         {"networks"},
         "data/networks.json: cannot be opened for reading: " + refused,
         kBbsFilesExit},
        {"a packet file",
         "net/testnet/P-0-0.NET",
         secret_packet(),
         {"dump", "net/testnet/P-0-0.NET"},
         refused},
    };
    for (const bool roots_secret : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) +
                         (roots_secret ? ", root's secret" : ", nobody's own"));
            const Secret secret(c.secret);
            fixture::TempDir root;
            fixture::make_bbs_tree(root.path(), one_network());
            give_to_nobody(root.path());
            const std::string planted = root / c.planted;
            fs::remove(planted);
            if (roots_secret) {
                fs::create_hard_link(secret.path, planted);
            } else {
                as_nobody([&] {
                    fixture::write_text(root / "mine", c.secret);
                    fs::create_hard_link(root / "mine", planted);
                });
            }
            const RunResult run = vxnet(root.path(), c.args, {"VORTELIX_AS_ROOT=1"});
            EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
            EXPECT_FALSE(Secret::in(run.out + run.err)) << run.out << run.err;
            EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
            // Nothing sent: the network folder holds only what was planted there.
            const std::vector<std::string> left = tool_run::list_dir(root / "net/testnet");
            EXPECT_EQ(left.size(), std::string(c.planted).rfind("net/", 0) == 0 ? 1u : 0u);
            EXPECT_TRUE(secret.unchanged());
        }
    }
}

// A node list that is a planted link to a list root keeps elsewhere is not
// read, and not taken for no list either: the send is refused for the link,
// not for @5 missing from that list; --force sends all the same. Mail to
// every sysop, which takes its nodes from the list, is refused.
TEST(RootInAPlantedTree, APlantedNodeListIsNotReadAndTheSendSaysWhy) {
    VX_NEEDS_ROOT();
    fixture::TempDir vault;
    fixture::write_bytes(vault / "bbsdata.net", fixture::node_list_image({{1, 1}, {9, 9}}));
    ::chmod((vault / "bbsdata.net").c_str(), 0600);
    fixture::TempDir root;
    fixture::make_bbs_tree(root.path(), one_network());
    give_to_nobody(root.path());
    as_nobody([&] { fs::create_symlink(vault / "bbsdata.net", root / "net/testnet/bbsdata.net"); });
    Message message;
    const std::vector<std::string> send = {"email", "--to", "1@5", "--file", message.path};
    const RunResult planted = vxnet(root.path(), send, {"VORTELIX_AS_ROOT=1"});
    EXPECT_EQ(planted.exit_code, 1) << planted.err;
    EXPECT_EQ(planted.err,
              "vxnet: TestNet's node list is a link another account could have made, which root "
              "does not read; nothing was sent (--force sends anyway)\n");
    EXPECT_FALSE(fs::exists(root / "net/testnet/P-0-0.NET"));
    // Mail to every sysop has no node to send to without the list, --force or not.
    for (const bool force : {false, true}) {
        std::vector<std::string> all = {"email", "--all-sysops", "--title",
                                        "T",     "--file",       message.path};
        if (force)
            all.push_back("--force");
        const RunResult everyone = vxnet(root.path(), all, {"VORTELIX_AS_ROOT=1"});
        EXPECT_EQ(everyone.exit_code, 1) << everyone.err;
        EXPECT_EQ(everyone.err,
                  "vxnet: TestNet's node list is a link another account could have made, which "
                  "root does not read; nothing was sent\n");
        EXPECT_FALSE(fs::exists(root / "net/testnet/P-0-0.NET"));
    }
    std::vector<std::string> forced = send;
    forced.push_back("--force");
    EXPECT_EQ(vxnet(root.path(), forced, {"VORTELIX_AS_ROOT=1"}).exit_code, 0);
    // The same list as a file of the tree's own is read, and refuses @5 for itself.
    fs::remove(root / "net/testnet/bbsdata.net");
    fs::remove(root / "net/testnet/P-0-0.NET");
    fs::copy_file(vault / "bbsdata.net", root / "net/testnet/bbsdata.net");
    const RunResult own = vxnet(root.path(), send, {"VORTELIX_AS_ROOT=1"});
    EXPECT_EQ(own.exit_code, 1) << own.err;
    EXPECT_NE(own.err.find("node @5 is not in TestNet's node list"), std::string::npos) << own.err;
    EXPECT_FALSE(fs::exists(root / "net/testnet/P-0-0.NET"));
}

// Audit scenario 4: a network program root could be made to run, in a tree
// whose folders only root can write (in other trees root does not run them
// itself). A marker file shows whether it ran.
TEST(RootInAPlantedTree, APlantedProgramNeverRunsAndVxnetSaysWhichAndWhy) {
    VX_NEEDS_ROOT();
    struct Case {
        const char* what;
        std::function<void(const std::string& root, const std::string& script)> plant;
        const char* why;
        const char* program = "NETWORK1";  // NETWORKC: the network is an FTN one
    };
    const auto write_program = [](const std::string& path, const std::string& script,
                                  unsigned mode) {
        fixture::write_text(path, script);
        ::chmod(path.c_str(), mode);
    };
    const Case cases[] = {
        {"a network1 nobody owns in root's main folder",
         [&](const std::string& root, const std::string& script) {
             write_program(root + "/network1", script, 0755);
             give_to_nobody(root + "/network1");
         },
         "network1 belongs to another account"},
        {"root's network1 that others may write",
         [&](const std::string& root, const std::string& script) {
             write_program(root + "/network1", script, 0777);
         },
         "network1 is writable by others"},
        {"nobody's networkc, for an FTN network",
         [&](const std::string& root, const std::string& script) {
             write_program(root + "/networkc", script, 0755);
             give_to_nobody(root + "/networkc");
         },
         "networkc belongs to another account", "NETWORKC"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fixture::TempDir top;
        const std::string root = top / "bbs";
        fs::create_directory(root);
        const bool ftn = std::string(c.program) == "NETWORKC";
        fixture::make_bbs_tree(root, fixture::wwiv5_layout({{"TestNet", "net/testnet/", 1,
                                                             static_cast<std::uint8_t>(ftn)}}));
        fixture::write_text(root + "/net/testnet/P-0-0.NET", "waiting");
        const std::string marker = top / "ran";
        c.plant(root, "#!/bin/sh\ntouch " + marker + "\n");
        const RunResult run = vxnet(root, {"run"}, {"VORTELIX_AS_ROOT=1", "PATH=/usr/bin:/bin"});
        EXPECT_EQ(run.exit_code, 1) << run.err;
        EXPECT_FALSE(fs::exists(marker)) << run.err;
        EXPECT_NE(run.err.find("vxnet: TestNet: " + std::string(c.program) +
                               " could not be started: " + c.why +
                               "; root starts no program others could have written\n"),
                  std::string::npos)
            << run.err;
    }
}

// Audit point 3: not only the program and its own folder, but every folder
// from / down to it is root's and no other account's to write; a sticky one
// (as /tmp, where these trees are) keeps what root made in it root's.
TEST(RootInAPlantedTree, AProgramBelowAFolderAnotherAccountCanChangeNeverRuns) {
    VX_NEEDS_ROOT();
    struct Case {
        const char* what;
        std::function<void(const std::string& top)> plant;
        const char* which;  // "is below <top>, which ..."; nullptr: it runs
    };
    const Case cases[] = {
        {"a folder above that nobody owns",
         [](const std::string& top) { ASSERT_EQ(::lchown(top.c_str(), kNobody, kNogroup), 0); },
         ", which is not root's"},
        {"a folder above that every account can write",
         [](const std::string& top) { ::chmod(top.c_str(), 0777); }, ", which others can write"},
        {"a sticky folder above that every account can write",
         [](const std::string& top) { ::chmod(top.c_str(), 01777); }, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fixture::TempDir top;
        const std::string root = top / "bbs";
        fs::create_directory(root);
        fixture::make_bbs_tree(root, one_network());
        fixture::write_text(root + "/net/testnet/P-0-0.NET", "waiting");
        fixture::TempDir marks;
        const std::string marker = marks / "ran";
        fixture::write_text(root + "/network1", "#!/bin/sh\ntouch " + marker + "\n");
        ::chmod((root + "/network1").c_str(), 0755);
        c.plant(top.path());
        const RunResult run = vxnet(root, {"run"});
        if (c.which == nullptr) {
            EXPECT_EQ(run.exit_code, 0) << run.err;
            EXPECT_TRUE(fs::exists(marker));
            continue;
        }
        const std::string why = " is below " + top.path() + c.which;
        EXPECT_EQ(run.exit_code, 1) << run.err;
        EXPECT_FALSE(fs::exists(marker)) << run.err;
        EXPECT_EQ(run.err, "vxnet: TestNet: NETWORK1 could not be started: network1" + why +
                               "; root starts no program others could have written\n");
    }
}

// Audit point 2: WWIV's programs follow every name of the main directory and
// the network's folder; where another account can write one of them, root
// runs them as that account, and says so once, or where no single account
// owns them, not at all, with why. network1 writes down whose it is and
// appends to s2.net, which nobody made a link to a file of root's.
TEST(RootInAPlantedTree, WwivsProgramsRunAsTheOwnerOfTheFoldersTheyWorkIn) {
    VX_NEEDS_ROOT();
    struct Case {
        const char* what;
        std::vector<std::string> env;
        // What is whose, given the main directory and the network's folder.
        std::function<void(const std::string& root, const std::string& net)> make;
        const char* as;  // whom network1 ran as; nullptr: not started
        const char* said;
        bool planted = true;  // nobody's link s2.net (nobody can write nothing in a root's tree)
    };
    const auto nobodys = [](const std::string& path) {
        ASSERT_EQ(::lchown(path.c_str(), kNobody, kNogroup), 0);
    };
    const std::vector<std::string> kept = {"VORTELIX_AS_ROOT=1"};
    const Case cases[] = {
        {"kept root in nobody's tree", kept,
         [&](const std::string& root, const std::string&) { give_to_nobody(root); }, "65534",
         "TestNet: NETWORK1 runs as nobody, the owner of the main directory"},
        {"root's main directory, nobody's network folder",
         {},
         [&](const std::string&, const std::string& net) { give_to_nobody(net); },
         "65534",
         "TestNet: NETWORK1 runs as nobody, the owner of net/testnet/"},
        {"root's network folder in nobody's net/",
         {},
         [&](const std::string& root, const std::string&) { nobodys(root + "/net"); },
         "65534",
         "TestNet: NETWORK1 runs as nobody, the owner of net/"},
        {"nobody's tree with another owner's network folder", kept,
         [&](const std::string& root, const std::string& net) {
             give_to_nobody(root);
             ASSERT_EQ(::lchown(net.c_str(), 4242, 4242), 0);
         },
         nullptr, "TestNet: NETWORK1 not started as root: net/testnet/ can be written by uid 4242"},
        {"a network folder a group may write",
         {},
         [&](const std::string&, const std::string& net) {
             ASSERT_EQ(::lchown(net.c_str(), 0, kNogroup), 0);
             ::chmod(net.c_str(), 0775);
         },
         nullptr,
         "TestNet: NETWORK1 not started as root: net/testnet/ can be written by nogroup"},
        {"a main directory every account may write",
         {},
         [&](const std::string& root, const std::string&) { ::chmod(root.c_str(), 01777); },
         nullptr,
         "TestNet: NETWORK1 not started as root: the main directory can be written by every "
         "account"},
        {"a tree root owns",
         {},
         [](const std::string&, const std::string&) {},
         "0",
         nullptr,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fixture::TempDir top;
        ::chmod(top.path().c_str(), 0755);
        const std::string root = top / "bbs";
        fs::create_directory(root);
        fixture::make_bbs_tree(root, one_network());
        const std::string net = root + "/net/testnet";
        fixture::write_text(net + "/P-0-0.NET", "waiting");
        fixture::write_text(net + "/local.net", "for network2");
        fixture::TempDir vault;
        const std::string secret = vault / "roots.log";
        fixture::write_text(secret, "root's own\n");
        ::chmod(secret.c_str(), 0600);
        if (c.planted) {
            fs::create_symlink(secret, net + "/s2.net");
            ASSERT_EQ(::lchown((net + "/s2.net").c_str(), kNobody, kNogroup), 0);
        }
        fixture::TempDir marks;
        ::chmod(marks.path().c_str(), 0777);
        for (const char* program : {"network1", "network2"}) {
            fixture::write_text(root + "/" + program,
                                "#!/bin/sh\nid -u >" + marks / program + "\n" +
                                    "echo forged >>net/testnet/s2.net\nexit 0\n");
            ::chmod((root + "/" + program).c_str(), 0755);
        }
        c.make(root, net);
        std::vector<std::string> env = c.env;
        env.push_back("PATH=/usr/bin:/bin");
        const RunResult run = vxnet(root, {"run"}, env);
        EXPECT_EQ(fixture::read_text(secret), "root's own\n");
        if (c.as == nullptr) {
            EXPECT_EQ(run.exit_code, 1) << run.err;
            EXPECT_FALSE(fs::exists(marks / "network1"));
            EXPECT_EQ(count_of(run.err, std::string("vxnet: ") + c.said + "\n"), 1u) << run.err;
            continue;
        }
        EXPECT_EQ(read_text(marks / "network1"), std::string(c.as) + "\n") << run.err;
        EXPECT_EQ(read_text(marks / "network2"), std::string(c.as) + "\n") << run.err;
        if (c.said != nullptr)
            EXPECT_EQ(count_of(run.err, std::string("vxnet: ") + c.said + "\n"), 1u) << run.err;
        else
            EXPECT_EQ(run.err.find("runs as"), std::string::npos) << run.err;
    }
}

// Audit point 3 for NETWORKC: it starts network1, networkf, network2 and
// network3 by name from its --bindir, so root starts it only when each of
// them there is one root would start itself.
TEST(RootInAPlantedTree, NetworkcIsNotStartedWhenAProgramOfItsBindirIsNotRootsAlone) {
    VX_NEEDS_ROOT();
    struct Case {
        const char* what;
        const char* program;  // in --bindir; nullptr: all root's
        unsigned mode;
        bool nobodys;
    };
    const Case cases[] = {
        {"all root's", nullptr, 0, false},
        {"nobody's network2", "network2", 0755, true},
        {"root's networkf that others may write", "networkf", 0777, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fixture::TempDir top;
        const std::string root = top / "bbs";
        fs::create_directory(root);
        fixture::make_bbs_tree(root, fixture::wwiv5_layout({{"TestNet", "net/testnet/", 1, 1}}));
        fixture::write_text(root + "/net/testnet/P-0-0.NET", "waiting");
        const std::string marker = top / "ran";
        for (const char* program : {"networkc", "network1", "networkf", "network2", "network3"}) {
            fixture::write_text(root + "/" + program, "#!/bin/sh\ntouch " + marker + "\n");
            ::chmod((root + "/" + program).c_str(), 0755);
        }
        if (c.program != nullptr) {
            ::chmod((root + "/" + c.program).c_str(), c.mode);
            if (c.nobodys)
                give_to_nobody(root + "/" + c.program);
        }
        const RunResult run = vxnet(root, {"run"}, {"PATH=/usr/bin:/bin"});
        if (c.program == nullptr) {
            EXPECT_EQ(run.exit_code, 0) << run.err;
            EXPECT_TRUE(fs::exists(marker));
            EXPECT_NE(run.out.find("TestNet: networkc --bindir=. .0\n"), std::string::npos)
                << run.out;
            continue;
        }
        EXPECT_EQ(run.exit_code, 1) << run.err;
        EXPECT_FALSE(fs::exists(marker));
        EXPECT_EQ(run.err,
                  "vxnet: TestNet: NETWORKC could not be started: ./" + std::string(c.program) +
                      " " + (c.nobodys ? "belongs to another account" : "is writable by others") +
                      ", which networkc starts from --bindir; root starts no program "
                      "others could have written\n");
    }
}

// Why no NETWORK1 ran, kept root: the program that would have run is named
// with root's reason, even with a file without its x bit further on; a file
// without its x bit alone, whoever owns it, is not executable.
TEST(RootInAPlantedTree, ARefusedProgramIsNamedBeforeOneThatIsNotExecutable) {
    VX_NEEDS_ROOT();
    struct Case {
        const char* what;
        bool nobodys_program_here;
        unsigned here_mode;     // 0: none in the main folder
        unsigned on_path_mode;  // 0: none on PATH
        const char* why;
    };
    const Case cases[] = {
        {"nobody's network1 here, root's without x on PATH", true, 0755, 0644,
         "network1 belongs to another account; root starts no program others could have written"},
        {"root's network1 without x", false, 0644, 0, "network1 is not executable"},
        {"nobody's network1 without x", true, 0644, 0, "network1 is not executable"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fixture::TempDir top;
        const std::string root = top / "bbs";
        const std::string bin = top / "bin";
        fs::create_directory(root);
        fs::create_directory(bin);
        fixture::make_bbs_tree(root, one_network());
        fixture::write_text(root + "/net/testnet/P-0-0.NET", "waiting");
        const std::string marker = top / "ran";
        const std::string script = "#!/bin/sh\ntouch " + marker + "\n";
        if (c.here_mode != 0) {
            fixture::write_text(root + "/network1", script);
            ::chmod((root + "/network1").c_str(), c.here_mode);
            if (c.nobodys_program_here)
                give_to_nobody(root + "/network1");
        }
        if (c.on_path_mode != 0) {
            fixture::write_text(bin + "/network1", script);
            ::chmod((bin + "/network1").c_str(), c.on_path_mode);
        }
        const RunResult run =
            vxnet(root, {"run"}, {"VORTELIX_AS_ROOT=1", "PATH=" + bin + ":/usr/bin:/bin"});
        EXPECT_EQ(run.exit_code, 1) << run.err;
        EXPECT_FALSE(fs::exists(marker)) << run.err;
        EXPECT_NE(run.err.find("vxnet: TestNet: NETWORK1 could not be started: " +
                               std::string(c.why) + "\n"),
                  std::string::npos)
            << run.err;
    }
}

// A text's file that is a link another account made is not read, not even
// as a stream when it leads to something other than a regular file.
TEST(RootInAPlantedTree, APlantedLinkAsTheTextsFileIsNotReadAsAStream) {
    VX_NEEDS_ROOT();
    fixture::TempDir root;
    fixture::make_bbs_tree(root.path(), one_network());
    give_to_nobody(root.path());
    const std::string planted = root / "msg.txt";
    as_nobody([&] { fs::create_symlink("/dev/null", planted); });
    const RunResult run =
        vxnet(root.path(), {"email", "--to", "1@1", "--force", "--allow-empty", "--file", planted},
              {"VORTELIX_AS_ROOT=1"});
    EXPECT_EQ(run.exit_code, 1) << run.err;
    EXPECT_EQ(run.err, "vxnet: " + planted +
                           " cannot be opened for reading: It is a link another account could "
                           "have made, which root does not follow; nothing was sent\n");
    EXPECT_FALSE(fs::exists(root / "net/testnet/P-0-0.NET")) << run.err;
}

// The full-screen program's forms, as root in a planted tree.
class RootForms : public form_session::FormTest {};

// Audit scenario 2 through the e-mail form: the network folder's parent
// replaced by a link to a folder outside gets no packet; the form says why.
TEST_F(RootForms, AFolderReplacedByALinkGetsNoPacketAndTheFormSaysWhy) {
    VX_NEEDS_ROOT();
    form_session::TreeLayout layout;
    layout.networks = {{"testnet", "NETS\\ZONE\\", 5}};
    start(layout);
    fixture::TempDir outside;
    give_to_nobody((session->root() / "NETS").string());
    const std::string nets = (session->root() / "NETS").string();
    as_nobody([&] {
        fs::rename(nets + "/ZONE", nets + "/OLD");
        fs::create_directory_symlink(outside.path(), nets + "/ZONE");
    });
    session->script("ed", form_session::editor_body("ed", "to the outside"));
    session->set_editor("ed");
    form_session::push_keys({form_session::kF1, form_session::kEnter});
    ui::email_form();
    const auto at = form_session::find_on_screen("Unable to write ");
    ASSERT_TRUE(at) << form_session::screen_dump();
    // The line runs on into the next row.
    const std::string said = video::headless_row(at->row) + video::headless_row(at->row + 1);
    EXPECT_NE(said.find("NETS/ZONE/P-0-0.NET: It is a link another account could have made, "
                        "which root does not follow."),
              std::string::npos)
        << form_session::screen_dump();
    EXPECT_TRUE(tool_run::list_dir(outside.path()).empty());
}

// An editor another account could have written is not started as root:
// the form's last line names it and why, as it says a missing one, and the
// form goes on with nothing sent.
TEST_F(RootForms, AnEditorAnotherAccountOwnsIsNamedAndNotStarted) {
    VX_NEEDS_ROOT();
    start();
    session->script("ed", form_session::editor_body("ed", "planted text"));
    give_to_nobody((session->bin() / "ed").string());
    session->set_editor("ed");
    form_session::push_keys({form_session::kF1});
    bool shown = false;
    std::string screen;
    video::headless_on_keys_exhausted([&] {
        screen = form_session::screen_dump();
        const auto at = form_session::find_on_screen(
            "Editor ed not started as root: it belongs to another account.");
        shown = at && at->row == 14 && at->column == 7;
        form_session::push_keys({'k', form_session::kEsc});
        video::headless_on_keys_exhausted(nullptr);
    });
    ui::email_form();
    EXPECT_TRUE(shown) << screen;
    EXPECT_EQ(ui::shell_state, ui::ShellState::running);
    EXPECT_FALSE(session->exists("calls.log"));
    EXPECT_TRUE(session->names_in("NET").empty());
}

// Mail to every sysop through its form: a node list planted as a link is
// not read, and not taken for no list either; the form's last line says so.
TEST_F(RootForms, MailToEverySysopRefusesAPlantedNodeList) {
    VX_NEEDS_ROOT();
    start();
    fixture::TempDir vault;
    fixture::write_bytes(vault / "bbsdata.net", fixture::node_list_image({{1, 1}, {7, 7}}));
    ::chmod((vault / "bbsdata.net").c_str(), 0600);
    const std::string net = (session->root() / "NET").string();
    give_to_nobody(net);
    as_nobody([&] { fs::create_symlink(vault / "bbsdata.net", net + "/bbsdata.net"); });
    session->script("ed", form_session::editor_body("ed", "To all sysops"));
    session->set_editor("ed");
    probe::start();
    form_session::push_text("Sysops");
    form_session::push_keys({form_session::kF1});
    const std::size_t refused = probe::mark();
    form_session::push_keys({'x', form_session::kEsc});
    ui::open_form_window(ui::kAllSysopsForm);
    const probe::Screen& shown = probe::screen_at(refused);
    ASSERT_TRUE(shown.taken);
    // Wrapped over the last line and the one above, whole, inside the frame.
    const std::string said = probe::last_line_refusal(shown, 12, 7);
    EXPECT_TRUE(said.starts_with("testnet's node list is a link another account could have made"))
        << said;
    EXPECT_TRUE(said.ends_with("; nothing was sent.")) << said;
    EXPECT_FALSE(session->exists("NET/P-0-0.NET"));
    EXPECT_FALSE(session->exists("calls.log"));
}

}  // namespace
