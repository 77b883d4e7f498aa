// The network processors: which networks get NETWORK1 / NETWORK2, in which
// order and with which argument, run as real child programs.
#include "ui/netproc.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "os/lock.h"
#include "screen/primitives.h"
#include "support/app_tree.h"
#include "support/screen_probe.h"
#include "ui/current_network.h"
#include "ui/main_menu.h"
#include "ui/picker.h"
#include "ui/startup.h"
#include "ui/state.h"
#include "video/headless.h"
#include "wwiv/tree/config.h"

namespace {

using apptest::Net;
using apptest::Tree;

// Each processor appends "<name> <argc> [<arg>]... <cwd>" to calls.log.
std::string recorder(const Tree& tree, const std::string& name, const std::string& extra = "") {
    // Builds the body of a shell script. The argument count and the brackets show where each
    // argument begins and ends, as in "NETWORK1 1 [.2] /some/root". The extra commands come after
    // the record is written, so a processor told to fail is still logged, and their exit status
    // becomes the processor's.
    std::string log = tree.path("calls.log").string();
    return "printf '%s %s' '" + name + "' \"$#\" >> '" + log + "'\n" +
           "for a in \"$@\"; do printf ' [%s]' \"$a\" >> '" + log + "'; done\n" +
           "printf ' %s\\n' \"$(pwd)\" >> '" + log + "'\n" + extra;
}

// The extra commands go to NETWORK1 alone; NETWORK2 just records.
void install_processors(const Tree& tree, const std::string& extra1 = "") {
    tree.script("NETWORK1", recorder(tree, "NETWORK1", extra1));
    tree.script("NETWORK2", recorder(tree, "NETWORK2"));
}

// Lines come back in the order the processors ran, since each one appends. Tests that expect no
// run compare with an empty list.
std::vector<std::string> calls(const Tree& tree) {
    std::vector<std::string> lines;
    std::istringstream in(tree.read("calls.log"));
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The line a processor logs when it gets one argument, a dot and the network number. The root is
// made canonical so that a temporary folder reached through a link still compares equal. As the
// line ends in the working directory, every comparison also checks that the processor ran in the
// main directory.
std::string call(const Tree& tree, const std::string& name, int network) {
    return name + " 1 [." + std::to_string(network) + "] " +
           std::filesystem::canonical(tree.root()).string();
}

// The own nodes 10, 11 and 12 follow the indexes 0, 1 and 2, so a node number on the screen tells
// which network is current.
std::vector<Net> three_networks() {
    return {{"ZERONET", "net0\\", 10}, {"ONENET", "net1\\", 11}, {"TWONET", "net2\\", 12}};
}

// The Tree must exist before this is called, as the configuration is read here. Network 0 is
// current afterwards; a test that needs another one selects it after this call.
void load() {
    probe::start();
    ui::load_configuration();
    ui::select_network(0);
}

TEST(NetworkProcessors, FirstPassForPacketsThenSecondPassForLocalNet) {
    Tree tree(three_networks());
    install_processors(tree);
    // Going network by network would give NETWORK2 for 0, then NETWORK1 for 1, then NETWORK2 for
    // 2. The expected list has NETWORK1 in front, which proves two separate passes.
    tree.write("net1/P-0-0.NET", "x");
    tree.write("net0/local.net", "x");
    tree.write("net2/local.net", "x");
    load();

    ui::run_network_processors();

    EXPECT_EQ(calls(tree),
              (std::vector<std::string>{call(tree, "NETWORK1", 1), call(tree, "NETWORK2", 0),
                                        call(tree, "NETWORK2", 2)}));
}

TEST(NetworkProcessors, WhatCountsAsWorkWaiting) {
    struct Case {
        const char* what;
        std::function<void(const Tree&)> setup;
        bool network1;
        bool network2;
    };
    const Case cases[] = {
        {"nothing there", [](const Tree&) {}, false, false},
        {"a packet file", [](const Tree& t) { t.write("net0/P-0-3.NET", "x"); }, true, false},
        {"lower-case packet file", [](const Tree& t) { t.write("net0/p-0-3.net", "x"); }, true,
         false},
        {"any P name with extension NET", [](const Tree& t) { t.write("net0/PONY.NET", ""); }, true,
         false},
        {"a directory named like a packet file",
         [](const Tree& t) { std::filesystem::create_directory(t.path("net0/P-0-0.NET")); }, false,
         false},
        {"other extension or other letter",
         [](const Tree& t) {
             t.write("net0/P-0-0.NE", "");
             t.write("net0/X-0-0.NET", "");
             t.write("net0/P-0-0.NET.BAK", "");
         },
         false, false},
        {"local.net as WWIV 5 writes it", [](const Tree& t) { t.write("net0/local.net", ""); },
         false, true},
        // As DOS-era network programs read it; that WWIV 5's network2 does
        // not is said (SpellingsOfLocalNet).
        {"LOCAL.NET in capitals", [](const Tree& t) { t.write("net0/LOCAL.NET", ""); }, false,
         true},
        {"Local.Net", [](const Tree& t) { t.write("net0/Local.Net", ""); }, false, true},
        {"a directory named local.net",
         [](const Tree& t) { std::filesystem::create_directory(t.path("net0/local.net")); }, false,
         false},
        {"network directory missing",
         [](const Tree& t) { std::filesystem::remove_all(t.path("net0")); }, false, false},
        {"both",
         [](const Tree& t) {
             t.write("net0/P-0-0.NET", "");
             t.write("net0/local.net", "");
         },
         true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Tree tree({{"ZERONET", "net0\\", 1}});
        install_processors(tree);
        c.setup(tree);
        load();
        // The note of a spelling other than local.net waits for its key.
        video::headless_on_keys_exhausted([] { video::headless_push_key('k'); });

        ui::run_network_processors();

        std::vector<std::string> expected;
        if (c.network1)
            expected.push_back(call(tree, "NETWORK1", 0));
        if (c.network2)
            expected.push_back(call(tree, "NETWORK2", 0));
        EXPECT_EQ(calls(tree), expected);
    }
}

// While a report after a program waits for the sysop's key, the network is
// not held: another run (vxnet run from cron) may have it meanwhile.
TEST(NetworkProcessors, ANetworkIsNotHeldWhileAReportWaitsForAKey) {
    Tree tree(three_networks());
    install_processors(tree);
    tree.write("net0/LOCAL.NET", "");
    load();
    screen::set_default_colours();
    bool free_at_key = false;
    const std::size_t report = probe::mark();
    probe::at(report, [&] {
        const int folder = ::open(tree.path("net0").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        free_at_key = folder >= 0 && ::flock(folder, LOCK_EX | LOCK_NB) == 0;
        if (folder >= 0)
            ::close(folder);
    });
    video::headless_push_key('k');
    ui::run_network_processors();
    ASSERT_TRUE(probe::screen_at(report).taken) << "no report waited for its key";
    EXPECT_TRUE(free_at_key);
}

// NETWORK2 starts for a LOCAL.NET in any letter case; where it is not
// spelled local.net the status line says once, when the program is back,
// that WWIV 5's network2 reads only local.net, until a key that does
// nothing else; local.net itself is said nothing of.
TEST(NetworkProcessors, SpellingsOfLocalNet) {
    struct Case {
        const char* name;
        std::string said;
    };
    const Case cases[] = {
        {"LOCAL.NET", "net0/LOCAL.NET: WWIV 5's network2 reads only local.net."},
        {"local.NET", "net0/local.NET: WWIV 5's network2 reads only local.net."},
        {"local.net", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tree tree(three_networks());
        install_processors(tree);
        tree.write(std::string("net0/") + c.name, "");
        load();
        screen::set_default_colours();
        const std::size_t told = probe::mark();
        if (!c.said.empty())
            video::headless_push_key(27);  // Esc, taken by the note alone
        ui::run_network_processors();

        EXPECT_EQ(calls(tree), std::vector<std::string>{call(tree, "NETWORK2", 0)});
        EXPECT_EQ(video::headless_pending_keys(), 0u);
        if (c.said.empty())
            continue;
        const probe::Screen& at_key = probe::screen_at(told);
        ASSERT_TRUE(at_key.taken);
        EXPECT_EQ(at_key.text(24, 18, static_cast<int>(c.said.size())), c.said);
        EXPECT_EQ(probe::now().text(24, 18, 40), "Current Network Status Is @10 on ZERONET");
    }
}

TEST(NetworkProcessors, EmptyDirectoryMeansTheMainDirectory) {
    // With an empty directory in the table, the packet is looked for in the root itself, beside
    // the processors.
    Tree tree({{"HERENET", "", 5}});
    install_processors(tree);
    tree.write("P-0-0.NET", "x");
    load();

    ui::run_network_processors();

    EXPECT_EQ(calls(tree), (std::vector<std::string>{call(tree, "NETWORK1", 0)}));
}

TEST(NetworkProcessors, LocalNetLeftByNetwork1IsServedInTheSameCommand) {
    Tree tree(three_networks());
    // NETWORK1 for network 2 leaves mail for network 0: only a second pass
    // that starts after the whole first one finds it.
    install_processors(tree, "[ \"$1\" = .2 ] && : > net0/local.net\nexit 0\n");
    // NETWORK1 runs for 0 and then for 2, and the second run creates net0/local.net by a path
    // relative to the main directory. Network 0 has been passed by then. The exit 0 hides the
    // failed comparison in the run for network 0.
    tree.write("net0/P-0-0.NET", "x");
    tree.write("net2/P-0-0.NET", "x");
    load();

    ui::run_network_processors();

    EXPECT_EQ(calls(tree),
              (std::vector<std::string>{call(tree, "NETWORK1", 0), call(tree, "NETWORK1", 2),
                                        call(tree, "NETWORK2", 0)}));
}

TEST(NetworkProcessors, ArgumentCarriesTheFullNetworkNumber) {
    // Thirteen networks, to get numbers of two digits. The arguments must be .10 and .12; a number
    // cut to one digit would name another network.
    std::vector<Net> nets;
    for (int i = 0; i < 13; ++i)
        nets.push_back({"N" + std::to_string(i), "n" + std::to_string(i) + "\\", 1});
    Tree tree(nets);
    install_processors(tree);
    tree.write("n12/local.net", "");
    tree.write("n10/P-0-0.NET", "");
    load();

    ui::run_network_processors();

    EXPECT_EQ(calls(tree),
              (std::vector<std::string>{call(tree, "NETWORK1", 10), call(tree, "NETWORK2", 12)}));
}

// A processor that cannot be started is named on the status line until a
// key; then the status line of the network that was current comes back and
// the passes go on.
TEST(NetworkProcessors, AProcessorThatCannotStartIsReportedUntilAKey) {
    struct Case {
        const char* what;
        std::vector<std::string> present;         // processors installed
        std::vector<std::string> reports;         // in order, one key each
        // Shows when a report appears. With NETWORK2 absent the value is 2, because both NETWORK1
        // runs are over before the second pass fails on ONENET.
        std::vector<std::size_t> runs_at_report;  // processors run by then
        std::vector<std::string> runs;            // "<name> <network>" of the calls
    };
    // Each report names the network it failed on.
    const std::string n1_0 = "NETWORK1 could not be started for ZERONET.";
    const std::string n1_2 = "NETWORK1 could not be started for TWONET.";
    const std::string n2_1 = "NETWORK2 could not be started for ONENET.";
    const Case cases[] = {
        {"NETWORK1 absent", {"NETWORK2"}, {n1_0, n1_2}, {0, 0}, {"NETWORK2 1"}},
        {"NETWORK2 absent", {"NETWORK1"}, {n2_1}, {2}, {"NETWORK1 0", "NETWORK1 2"}},
        {"both absent", {}, {n1_0, n1_2, n2_1}, {0, 0, 0}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Tree tree(three_networks());
        for (const std::string& name : c.present)
            tree.script(name, recorder(tree, name));
        tree.write("net0/P-0-0.NET", "x");
        tree.write("net2/P-0-0.NET", "x");
        tree.write("net1/local.net", "x");
        load();
        screen::set_default_colours();
        // The current network is 1 while NETWORK1 fails on 0 and 2, so a status line left on the
        // network being served would be noticed. The screen is captured after the selection to
        // include it.
        ui::select_network(1);
        probe::Screen before = probe::now();

        std::vector<std::size_t> marks;
        std::vector<std::size_t> runs_at_key;
        for (std::size_t i = 0; i < c.reports.size(); ++i) {
            // One mark, one callback and one key for each report. The mark is taken before its key
            // is pushed, and the callback notes how many processors had run when that key was
            // awaited. It holds references to tree and runs_at_key, which both outlive the call
            // below.
            marks.push_back(probe::mark());
            probe::at(marks.back(), [&] { runs_at_key.push_back(calls(tree).size()); });
            if (i % 2 == 0) {
                video::headless_push_key('k');
            } else {
                video::headless_push_extended(59);  // a special key serves as well
            }
        }
        ui::run_network_processors();

        std::vector<std::string> expected_calls;
        for (const std::string& run : c.runs) {
            // Splits "NETWORK2 1" at the blank. The second part still starts with that blank,
            // which stoi skips.
            expected_calls.push_back(
                call(tree, run.substr(0, run.find(' ')), std::stoi(run.substr(run.find(' ')))));
        }
        EXPECT_EQ(calls(tree), expected_calls);
        // No key is left over, so there were no fewer waits than reports.
        EXPECT_EQ(video::headless_pending_keys(), 0u);
        for (std::size_t i = 0; i < c.reports.size(); ++i) {
            const probe::Screen& at_key = probe::screen_at(marks[i]);
            ASSERT_TRUE(at_key.taken) << "no key awaited for report " << i;
            // The row is compared over its full 80 columns: 18 blanks, the report, and blanks to
            // the end. The ZERONET report has 42 characters, so 20 blanks follow it. Leftovers of
            // the longer or shorter line before it would fail here.
            EXPECT_EQ(at_key.text(24, 0, 80), std::string(18, ' ') + c.reports[i] +
                                                  std::string(62 - c.reports[i].size(), ' '));
            // Both attributes have the same blue background; the report is in yellow, and the
            // margin beside it keeps bright white.
            EXPECT_EQ(at_key.attr(24, 18), 0x1E);
            EXPECT_EQ(at_key.attr(24, 0), 0x1F);
            // Rows 0 to 23 must be untouched, as a report may use row 24 and nothing else.
            EXPECT_TRUE(probe::differences(before, at_key, 0, 23, 0, 79).empty());
        }
        // Each report waits for its key before the passes go on.
        EXPECT_EQ(runs_at_key, c.runs_at_report);
        probe::Screen after = probe::now();
        EXPECT_EQ(after.text(24, 18, 39), "Current Network Status Is @11 on ONENET");
        EXPECT_EQ(ui::current_network.index, 1);
    }
}

// WWIV's own NETWORK1 still at work on a network after the wait: that
// network is left for the next run, said until a key; the others are served.
TEST(NetworkProcessors, ANetworkWwivIsStillAtWorkOnIsLeftAndSaidUntilAKey) {
    Tree tree(three_networks());
    install_processors(tree);
    tree.write("net0/P-0-0.NET", "x");
    tree.write("net2/P-0-0.NET", "x");
    tree.write("net0/network1.bsy", "");
    load();
    screen::set_default_colours();
    std::vector<std::string> waits;
    os::set_lock_wait_notice([&](const std::string& what) { waits.push_back(what); });
    const std::size_t report = probe::mark();
    video::headless_push_key('k');
    ui::run_network_processors();
    os::set_lock_wait_notice(nullptr);

    EXPECT_EQ(waits, std::vector<std::string>{"net0\\network1.bsy"});
    EXPECT_EQ(calls(tree), std::vector<std::string>{call(tree, "NETWORK1", 2)});
    const probe::Screen& at_key = probe::screen_at(report);
    ASSERT_TRUE(at_key.taken);
    EXPECT_NE(at_key.text(24, 0, 80).find(
                  "NETWORK1 not started for ZERONET: WWIV's network1 is at work in net0\\."),
              std::string::npos)
        << at_key.text(24, 0, 80);
}

// A processor that starts and fails is not reported: its exit status is
// not looked at, and no key is awaited.
TEST(NetworkProcessors, AFailingProcessorDoesNotStopThePasses) {
    Tree tree(three_networks());
    // The exit comes after the recording lines, so the failed runs are in the log. Network 1 has a
    // packet and a local.net, and its NETWORK2 run must follow although its NETWORK1 failed.
    install_processors(tree, "exit 7\n");
    tree.write("net0/P-0-0.NET", "x");
    tree.write("net1/P-0-0.NET", "x");
    tree.write("net1/local.net", "x");
    load();
    probe::Screen before = probe::now();

    ui::run_network_processors();

    EXPECT_EQ(calls(tree),
              (std::vector<std::string>{call(tree, "NETWORK1", 0), call(tree, "NETWORK1", 1),
                                        call(tree, "NETWORK2", 1)}));
    // Row 24 is included here, so a report on the status line would show up as a difference.
    EXPECT_TRUE(probe::differences(before, probe::now(), 0, 24, 0, 79).empty())
        << "nothing is shown of our own";
}

TEST(NetworkProcessors, CurrentNetworkIsRestored) {
    Tree tree(three_networks());
    install_processors(tree);
    // Work for both processors in all three networks makes six runs, so each pass visits networks
    // other than the current one.
    for (const char* dir : {"net0", "net1", "net2"}) {
        tree.write(std::string(dir) + "/P-0-0.NET", "x");
        tree.write(std::string(dir) + "/local.net", "x");
    }
    load();
    // Neither the first nor the last network, so a pass that stopped at either end of the table
    // without restoring would be caught.
    ui::select_network(1);

    ui::run_network_processors();

    EXPECT_EQ(calls(tree).size(), 6u);
    EXPECT_EQ(ui::current_network.index, 1);
    EXPECT_EQ(ui::current_own_node(), 11);
    EXPECT_EQ(ui::current_name(), "ONENET");
}

TEST(NetworkProcessors, SingleServiceRestoresTheGivenNetwork) {
    Tree tree(three_networks());
    install_processors(tree);
    tree.write("net2/P-0-0.NET", "x");
    tree.write("net2/local.net", "x");
    load();

    // The first argument is the network served, the second the one to be current afterwards.
    // Network 0 is current before this call, so ending on 1 shows that the given number counts and
    // not the earlier selection. The next call goes from 1 back to 0 in the same way.
    ui::run_network1(2, 1);
    EXPECT_EQ(ui::current_network.index, 1);
    ui::run_network2(2, 0);
    EXPECT_EQ(ui::current_network.index, 0);

    EXPECT_EQ(calls(tree),
              (std::vector<std::string>{call(tree, "NETWORK1", 2), call(tree, "NETWORK2", 2)}));
}

TEST(NetworkProcessors, EmptyTableRunsNothing) {
    Tree tree({});
    install_processors(tree);
    // These files lie in the main directory, where a network with an empty directory would find
    // them. With no networks in the table they must not start anything.
    tree.write("P-0-0.NET", "x");
    tree.write("local.net", "x");
    load();

    ui::run_network_processors();

    // The processors create the log themselves, so its absence means that none ran.
    EXPECT_FALSE(std::filesystem::exists(tree.path("calls.log")));
    EXPECT_FALSE(ui::network_is_current());
}

}  // namespace

namespace {

// An FTN network gets NETWORKC, which runs network1, networkf and network2
// for it, in the first pass, told where the others are; NETWORK1 and
// NETWORK2 never see it. A missing NETWORKC is reported as NETWORK1 is.
TEST(NetworkProcessors, AnFtnNetworkGetsNetworkcInPlaceOfBoth) {
    constexpr std::uint8_t kFtn = 1;
    const std::vector<Net> nets = {
        {"ZERONET", "net0\\", 10}, {"FIDONET", "net1\\", 1, kFtn}, {"TWONET", "net2\\", 12}};
    {
        // The blocks give each half its own tree, the first with NETWORKC installed and the second
        // without it.
        Tree tree(nets);
        install_processors(tree);
        tree.script("NETWORKC", recorder(tree, "NETWORKC"));
        tree.write("net0/P-0-0.NET", "x");
        tree.write("net1/P-0-0.NET", "x");
        tree.write("net1/local.net", "x");
        tree.write("net2/local.net", "x");
        load();
        ui::run_network_processors();
        const std::string root = std::filesystem::canonical(tree.root()).string();
        // FIDONET has both a packet and a local.net but gets a single run, placed between the two
        // passes' other calls by its index. That run has two arguments, so its line is written out
        // here instead of coming from call().
        EXPECT_EQ(calls(tree), (std::vector<std::string>{call(tree, "NETWORK1", 0),
                                                         "NETWORKC 2 [--bindir=.] [.1] " + root,
                                                         call(tree, "NETWORK2", 2)}));
    }
    {
        Tree tree(nets);
        install_processors(tree);
        // A local.net with no packet is enough to call for NETWORKC. NETWORK1 and NETWORK2 are
        // installed, yet the empty log shows that neither steps in for it.
        tree.write("net1/local.net", "x");
        load();
        screen::set_default_colours();
        // The mark has to be taken before the key is pushed, so that it refers to the wait which
        // that key ends.
        const std::size_t reported = probe::mark();
        video::headless_push_key('k');
        ui::run_network_processors();
        EXPECT_TRUE(calls(tree).empty());
        const probe::Screen& at_key = probe::screen_at(reported);
        ASSERT_TRUE(at_key.taken);
        EXPECT_EQ(at_key.text(24, 18, 42), "NETWORKC could not be started for FIDONET.");
        EXPECT_EQ(video::headless_pending_keys(), 0u);
    }
}

}  // namespace
