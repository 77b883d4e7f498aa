// The demo BBS's users and node list, read by WWIV's own programs: its
// user.lst in the kit's tree takes mail to every user through network1 and
// network2 into each active user's mailbox, and wwivutil reads its
// bbsdata.net node by node.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/interop_common.h"
#include "support/wwiv_kit.h"

namespace {

using interop::kNet;
using interop::net_file;
using interop::vxnet;
using tool_run::RunResult;
using wwiv_kit::Tree;

std::string file_text(const std::string& path) {
    const std::vector<std::uint8_t> bytes = tool_run::read_bytes(path);
    return std::string(bytes.begin(), bytes.end());
}

class InteropDemo : public wwiv_kit::KitTest {
  protected:
    // A demo tree made by the built generator.
    std::string make_demo() {
        const std::string root = demo_dir_ / "bbs";
        const RunResult run = tool_run::run(MKDEMO_BINARY, {root});
        EXPECT_EQ(run.exit_code, 0) << run.err;
        return root;
    }

  private:
    tool_run::TempDir demo_dir_;
};

TEST_F(InteropDemo, ItsActiveUsersGetMailToEveryUser) {
    const std::string demo = make_demo();
    Tree tree(kit());
    tree.write("data/user.lst", file_text(demo + "/data/user.lst"));
    tree.write("mail.txt", "To every demo user.\n");

    const RunResult all =
        vxnet(tree, {"email", "--all-users", "--title", "Everyone", "--file", "mail.txt"});
    ASSERT_EQ(all.exit_code, 0) << all.err;
    // By name, which network2 matches against the names in the records.
    const RunResult by_name =
        vxnet(tree, {"email", "--to", "carol@1", "--title", "By name", "--file", "mail.txt"});
    ASSERT_EQ(by_name.exit_code, 0) << by_name.err;
    tree.network1(0);
    tree.network2(0);

    EXPECT_TRUE(tree.traffic(kNet).empty());  // nothing in dead.net
    std::vector<std::pair<int, std::string>> reached;
    for (const wwiv_kit::Email& mail : tree.mailbox())
        reached.emplace_back(std::stoi(mail.to.substr(1)), mail.title);
    std::sort(reached.begin(), reached.end());
    // BOB (deleted) and DAVE (inactive) get none.
    EXPECT_EQ(
        reached,
        (std::vector<std::pair<int, std::string>>{
            {1, "Everyone"}, {2, "Everyone"}, {4, "By name"}, {4, "Everyone"}, {6, "Everyone"}}));
}

struct Dumped {
    std::string sysnum, name, forsys, numhops;
    bool operator==(const Dumped&) const = default;
};

// The nodes of the testnet block of `wwivutil net dump_bbsdata`.
std::vector<Dumped> dumped_nodes(const std::string& out) {
    std::vector<Dumped> nodes;
    std::istringstream lines(out);
    std::string line;
    bool in_testnet = false;
    auto value = [](const std::string& text) {
        const std::size_t at = text.find_first_not_of(' ', text.find(':') + 1);
        return at == std::string::npos ? std::string() : text.substr(at);
    };
    while (std::getline(lines, line)) {
        if (line.starts_with("bbsdata.net information"))
            in_testnet = line.ends_with(kNet);
        else if (!in_testnet)
            continue;
        else if (line.starts_with("sysnum:"))
            nodes.push_back({value(line), "", "", ""});
        else if (nodes.empty())
            continue;
        else if (line.starts_with("name:"))
            nodes.back().name = value(line);
        else if (line.starts_with("forsys:"))
            nodes.back().forsys = value(line);
        else if (line.starts_with("numhops:"))
            nodes.back().numhops = value(line);
    }
    return nodes;
}

TEST_F(InteropDemo, WwivReadsItsNodeList) {
    const std::string demo = make_demo();
    Tree tree(kit());
    // The demo's WWIVnet is this node @1, as the kit's testnet.
    tree.write(net_file("bbsdata.net"), file_text(demo + "/wwivnet/bbsdata.net"));

    const RunResult run = tree.wwivutil({"net", "dump_bbsdata"});

    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(dumped_nodes(run.out), (std::vector<Dumped>{
                                         {"1", "Demo BBS", "1", "0"},
                                         {"2", "Harbour Light BBS", "2", "1"},
                                         {"3", "Night Owl BBS", "3", "1"},
                                         {"5", "Far Shore BBS", "2", "2"},
                                         {"9", "Lost Island BBS", "65535", "0"},
                                     }))
        << run.out;
}

}  // namespace
