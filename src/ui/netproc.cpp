#include "ui/netproc.h"

#include <optional>
#include <string>

#include "os/printable.h"
#include "ui/child.h"
#include "ui/current_network.h"
#include "ui/forms.h"
#include "ui/state.h"
#include "ui/status_line.h"
#include "wwiv/traffic/network_run.h"

namespace ui {

namespace {

// A processor that cannot be started leaves that network's mail where it
// is, which the sysop must know, for each network it failed on, and why when
// root refused the program; the waiting key lets it be read, then the status
// line comes back and the other networks go on.
void report_not_started(const wwiv::ProgramRun& run) {
    const wwiv::NetworkRecord* network = config.networks.record(run.network);
    const std::string name = network != nullptr ? shown_name(network->name) : "";
    const std::string why = os::printable(run.refusal);
    show_status_report(std::string(run.program) + " could not be started for " + name +
                           (why.empty() ? "." : ": " + why + "."),
                       why);
    wait_for_key();
}

// Root does not run the program where another account can write what it
// works in, and where no single account owns that, not at all: said as a
// program that cannot be started is.
void report_not_as_root(const wwiv::ProgramRun& run) {
    const wwiv::NetworkRecord* network = config.networks.record(run.network);
    const std::string name = network != nullptr ? shown_name(network->name) : "";
    const std::string why = os::printable(run.not_as_root);
    show_status_report(
        std::string(run.program) + " not started for " + name + " as root: " + why + ".", why);
    wait_for_key();
}

// Another run at work on the network, ours or WWIV's own, waited for and
// still there: this run leaves the network to the next.
void report_busy(const wwiv::ProgramRun& run) {
    const wwiv::NetworkRecord* network = config.networks.record(run.network);
    const std::string name = network != nullptr ? shown_name(network->name) : "";
    show_status_report(
        std::string(run.program) + " not started for " + name + ": " + run.busy + ".", run.busy);
    wait_for_key();
}

// Whom root handed a program to, said once a run, when it comes back.
void tell_whom_it_ran_as(const wwiv::ProgramRun& run) {
    static std::string told;
    if (told == run.as_notice())
        return;
    told = run.as_notice();
    show_status_report(told + ".", run.as_folder);
    wait_for_key();
}

// A LOCAL.NET that WWIV 5's network2 does not open, said as its program
// comes back, in the run policy's words.
void tell_note(const wwiv::ProgramRun& run) {
    show_status_report(run.note + ".");
    wait_for_key();
}

// The pass's program for network i, as the run policy gives it, the
// terminal handed over around it; network `restore` is current afterwards.
void run_pass(wwiv::NetworkPass pass, std::int16_t i, std::int16_t restore) {
    select_network(i);
    std::optional<wwiv::ProgramRun> run = wwiv::program_run(pass, config.networks, i);
    const bool refused = run && !run->not_as_root.empty();
    const bool busy = run && run->path && !run->busy.empty();
    const bool started =
        !run || (!refused && !busy && run->path &&
                 run_found_program(*run->path, run->argv, run->as ? &*run->as : nullptr) != -1);
    // Another run may have the network once the program is done, also while
    // a report below waits for the sysop's key.
    if (run)
        run->hold = os::Folder();
    select_network(restore);
    if (refused) {
        report_not_as_root(*run);
    } else if (busy) {
        report_busy(*run);
    } else if (!started) {
        report_not_started(*run);
    } else {
        if (run && run->as)
            tell_whom_it_ran_as(*run);
        if (run && !run->note.empty())
            tell_note(*run);
    }
}

}  // namespace

void run_network1(std::int16_t i, std::int16_t restore) {
    run_pass(wwiv::NetworkPass::route, i, restore);
}

void run_network2(std::int16_t i, std::int16_t restore) {
    run_pass(wwiv::NetworkPass::deliver, i, restore);
}

void run_network_processors() {
    const std::int16_t restore = current_network.index;
    for (const wwiv::NetworkPass pass : wwiv::kNetworkPasses) {
        for (std::int16_t i = 0; i < config.networks.count; ++i)
            run_pass(pass, i, restore);
    }
}

}  // namespace ui
