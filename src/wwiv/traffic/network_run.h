// Which of WWIV's network programs run, for which network, in what order,
// found where: one run policy for vortelix's "Run network files" and vxnet
// run, which only start what it gives and tell how it went.
#pragma once

#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "os/folder.h"
#include "os/identity.h"
#include "os/lock.h"
#include "wwiv/tree/networks.h"

namespace wwiv {

// Two passes, in order: NETWORK1 goes through every network first, so a
// local.net it leaves behind is served by the second pass, NETWORK2, of the
// same run. An FTN network takes NETWORKC in the first pass instead, which
// runs network1, networkf and network2 for it: network1 alone would leave
// its netmail waiting for the FTN gateway node.
enum class NetworkPass { route, deliver };
inline constexpr std::array<NetworkPass, 2> kNetworkPasses{NetworkPass::route,
                                                           NetworkPass::deliver};

struct ProgramRun {
    int network = 0;
    const char* program = nullptr;  // as looked for: "NETWORK1", "NETWORKC"
    // Where it was found: in the BBS main directory, else along PATH (as
    // root, never one another account could have written).
    std::optional<std::string> path;
    // As it is started, each handed over whole; argv[0] the program's name.
    // DOS passed " .<i>" as the command tail; the program sees ".<i>".
    // NETWORKC starts the others from the folder it is given, else from the
    // BBS main directory: it is given its own.
    std::vector<std::string> argv;
    // Not found: root's refusal of the one that would have run (or, for
    // NETWORKC, of one it would start from --bindir), else a file that is
    // there without its x bit.
    std::string refusal;
    std::optional<std::string> not_executable;
    // Root does not run WWIV's programs where another account can write the
    // main directory or the network's folder, which they follow name by
    // name: it runs them as the one account that owns those folders (as),
    // and where no single account does, not at all (why, with no path:
    // "net/testnet/ can be written by vxbbs").
    std::optional<os::Account> as;
    std::string as_folder;  // with as: the folder of its that made it so
    std::string not_as_root;
    // A run that a LOCAL.NET not spelled local.net started: the sentence that
    // WWIV 5's network2 reads only local.net, for the front end to say once.
    std::string note;
    // A program that could start holds its network for its run (see
    // kRunPatience): while this lasts, no other run of ours starts a program
    // in that folder. busy: why it was not held, and is not to be started
    // ("another run holds net/testnet/", "WWIV's network1 is at work in
    // net/testnet/"), and busy_file the busy file of WWIV's that says so.
    os::Folder hold;
    std::string busy;
    std::string busy_file;

    // The program's name as found ("network1", "NETWORK1.EXE").
    std::string found_name() const;
    // "network1 .0", "networkc --bindir=/bbs .1": the program as found and
    // its arguments, exactly as started.
    std::string command() const;
    // With as: "NETWORK1 runs as vxbbs, the owner of net/testnet/", which a
    // front end says once.
    std::string as_notice() const;
};

// How long a run waits for another at work on the same network, ours or
// WWIV's own, before it leaves that network to the next run: each is said
// as a lock is (os::tell_lock_wait).
inline constexpr std::chrono::milliseconds kRunPatience = os::kLockPatience;
// A WWIV program's busy file (<netdir>/network1.bsy, made while it runs)
// older than this is stale to WWIV, which then goes on; so it does not stop
// a run of ours either.
inline constexpr std::chrono::hours kStaleBusyFile{24};

// The program of `pass` for network i, when that network has work for it
// now (its folder read at the call, so that what the first pass leaves
// counts); nothing when it has none or the pass has no program for it. One
// that can start is held for its run (ProgramRun::hold), its work looked at
// again once held.
std::optional<ProgramRun> program_run(NetworkPass pass, const NetworkTable& networks, int i);

}  // namespace wwiv
