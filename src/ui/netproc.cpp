#include "ui/netproc.h"

#include <optional>
#include <string>

#include "os/printable.h"
#include "os/spawn.h"
#include "ui/child.h"
#include "ui/current_network.h"
#include "ui/forms.h"
#include "ui/netmail_form.h"
#include "ui/state.h"
#include "ui/status_line.h"
#include "wwiv/packets/packet.h"

namespace ui {

namespace {

// DOS passed " .<i>" as the command tail; the spawner splits it, so the
// processor sees ".<i>".
std::string network_argument(std::int16_t i) {
    return " ." + std::to_string(i);
}

constexpr const char* kNetwork1 = "NETWORK1";
constexpr const char* kNetwork2 = "NETWORK2";
constexpr const char* kNetworkC = "NETWORKC";

// A processor that cannot be started leaves that network's mail where it
// is, which the sysop must know, for each network it failed on, and why when
// root refused the program; the waiting key lets it be read, then the status
// line comes back and the other networks go on.
void report_not_started(const char* program, std::int16_t i) {
    const wwiv::NetworkRecord* network = config.networks.record(i);
    const std::string name = network != nullptr ? shown_name(network->name) : "";
    const std::string refused = os::program_refusal(program, os::ProgramSearch::here_then_path);
    show_status_report(std::string(program) + " could not be started for " + name +
                       (refused.empty() ? "." : ": " + os::printable(refused) + "."));
    wait_for_key();
}

// An FTN network's whole run (network1, networkf, network2): network1 alone
// would leave its netmail waiting for the FTN gateway node. NETWORKC starts
// the others from the folder it is given: its own, wherever it was found.
bool run_networkc(std::int16_t i) {
    const std::string directory = current_directory();
    if (!wwiv::network1_has_work(directory) && !wwiv::network2_has_work(directory))
        return true;
    const std::optional<std::string> path =
        os::find_program(kNetworkC, os::ProgramSearch::here_then_path);
    if (!path)
        return false;
    const std::size_t slash = path->rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path->substr(0, slash);
    return run_found_program(*path, {kNetworkC, "--bindir=" + folder, "." + std::to_string(i)}) !=
           -1;
}

}  // namespace

void run_network1(std::int16_t i, std::int16_t restore) {
    select_network(i);
    if (current_is_ftn()) {
        const bool started = run_networkc(i);
        select_network(restore);
        if (!started)
            report_not_started(kNetworkC, i);
        return;
    }
    bool started = true;
    if (wwiv::network1_has_work(current_directory())) {
        started = spawn_run(os::kSpawnWait, kNetwork1, {kNetwork1, network_argument(i)}) != -1;
    }
    select_network(restore);
    if (!started)
        report_not_started(kNetwork1, i);
}

void run_network2(std::int16_t i, std::int16_t restore) {
    select_network(i);
    bool started = true;
    // NETWORKC has run network2 for an FTN network.
    if (!current_is_ftn() && wwiv::network2_has_work(current_directory())) {
        started = spawn_run(os::kSpawnWait, kNetwork2, {kNetwork2, network_argument(i)}) != -1;
    }
    select_network(restore);
    if (!started)
        report_not_started(kNetwork2, i);
}

void run_network_processors() {
    const std::int16_t restore = current_network.index;
    // NETWORK1 goes through every network first, so a local.net it leaves
    // behind is served by the second pass of the same command.
    for (std::int16_t i = 0; i < config.networks.count; ++i) {
        run_network1(i, restore);
    }
    for (std::int16_t i = 0; i < config.networks.count; ++i) {
        run_network2(i, restore);
    }
}

}  // namespace ui
