#include "cli/run.h"

#include <optional>
#include <vector>

#include "cli/bbs.h"
#include "cli/output.h"
#include "cli/text.h"
#include "os/spawn.h"
#include "wwiv/traffic/network_run.h"

namespace cli {

namespace {

// Why the program could not be found: root's refusal of the one that would
// have run, else a file without its x bit, else nothing there at all.
std::string why_not_found(const wwiv::ProgramRun& run) {
    if (!run.refusal.empty())
        return printable(run.refusal) + "; root starts no program others could have written";
    if (run.not_executable)
        return printable(*run.not_executable) + " is not executable";
    return "there is no such program in the BBS main directory or on PATH";
}

// Starts one program as the run policy gives it, saying the command it
// starts; false when it could not be started or failed.
bool start(const wwiv::ProgramRun& run, const std::string& name) {
    if (!run.not_as_root.empty()) {
        complain(name + ": " + run.program + " not started as root: " + printable(run.not_as_root));
        return false;
    }
    if (!run.path) {
        complain(name + ": " + run.program + " could not be started: " + why_not_found(run));
        return false;
    }
    if (!run.busy.empty()) {
        complain(name + ": " + run.program + " not started: " + run.busy +
                 (run.busy_file.empty() ? "" : " (" + run.busy_file + ")") +
                 "; the next run takes it up");
        return false;
    }
    // Whom root hands the programs to is said once, not at every start.
    static std::string told;
    if (run.as && told != run.as_notice()) {
        told = run.as_notice();
        complain(name + ": " + told);
    }
    if (!run.note.empty())
        complain(run.note);
    const std::string shown = printable(run.command());
    say(name + ": " + shown);
    const int status = os::run_program_args(*run.path, run.argv, run.as ? &*run.as : nullptr);
    if (status == -1) {
        complain(name + ": " + shown + " could not be started");
        return false;
    }
    const std::string ended = name + ": " + printable(run.found_name()) +
                              " ended with exit status " + std::to_string(status);
    if (status == 0) {
        say(ended);
        return true;
    }
    say(bad(ended));
    complain(name + ": " + shown + " failed with exit status " + std::to_string(status));
    return false;
}

}  // namespace

int run_networks(const std::string& bbsdir, const std::string& net) {
    int failed = kExitNotDone;
    const std::optional<wwiv::Configuration> config = open_bbs(bbsdir, failed);
    if (!config)
        return failed;
    const std::vector<wwiv::NetworkRecord>& networks = config->networks.records;
    int first = 0;
    int last = static_cast<int>(networks.size());
    if (!net.empty()) {
        const NetworkChoice choice = choose_network(config->networks, net);
        if (choice.number < 0)
            return choice.exit_code;
        first = choice.number;
        last = first + 1;
    }
    bool all_went_well = true;
    std::vector<bool> usable;
    for (int i = first; i < last; ++i) {
        usable.push_back(folder_usable(networks[i]));
        all_went_well = all_went_well && usable.back();
    }
    for (const wwiv::NetworkPass pass : wwiv::kNetworkPasses) {
        for (int i = first; i < last; ++i) {
            if (!usable[i - first])
                continue;
            const std::optional<wwiv::ProgramRun> run =
                wwiv::program_run(pass, config->networks, i);
            if (run && !start(*run, shown_name(networks[i])))
                all_went_well = false;
        }
    }
    return all_went_well ? kExitDone : kExitNotDone;
}

}  // namespace cli
