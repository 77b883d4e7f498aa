#include "cli/run.h"

#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "cli/bbs.h"
#include "cli/output.h"
#include "cli/text.h"
#include "os/spawn.h"
#include "wwiv/packets/packet.h"

namespace cli {

namespace {

bool ftn_has_work(std::string_view directory) {
    return wwiv::network1_has_work(directory) || wwiv::network2_has_work(directory);
}

// The two passes, in order: NETWORK1 goes through every network first, so a
// local.net it leaves behind is served by the second pass of the same run.
// An FTN network takes NETWORKC in the first pass instead, which runs
// network1, networkf and network2 for it: network1 alone would leave its
// netmail waiting for the FTN gateway node.
struct Pass {
    const char* program;
    bool (*has_work)(std::string_view directory);
    const char* ftn_program;  // nullptr: nothing for an FTN network
    bool (*ftn_has_work)(std::string_view directory);
};
constexpr std::array<Pass, 2> kPasses{{
    {"NETWORK1", wwiv::network1_has_work, "NETWORKC", ftn_has_work},
    {"NETWORK2", wwiv::network2_has_work, nullptr, nullptr},
}};

// The program's own name on disk ("network1", "NETWORK1.EXE").
std::string base_name(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string folder_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

// Why find_program found no program: root's refusal of the one that would
// have run, else a file without its x bit, else nothing there at all.
std::string why_not_found(const char* program) {
    const std::string refused = os::program_refusal(program, os::ProgramSearch::here_then_path);
    if (!refused.empty())
        return printable(refused) + "; root starts no program others could have written";
    if (const std::optional<std::string> file =
            os::find_non_executable(program, os::ProgramSearch::here_then_path))
        return printable(*file) + " is not executable";
    return "there is no such program in the BBS main directory or on PATH";
}

// Runs one program for network i; false when it could not be started or failed.
bool run_one(const char* program, int i, const std::string& name) {
    // DOS passed " .<i>" as the command tail; the program sees ".<i>".
    const std::string argument = " ." + std::to_string(i);
    const std::optional<std::string> path =
        os::find_program(program, os::ProgramSearch::here_then_path);
    if (!path) {
        complain(name + ": " + program + " could not be started: " + why_not_found(program));
        return false;
    }
    const std::string shown = base_name(*path) + " ." + std::to_string(i);
    say(name + ": " + shown);
    // NETWORKC starts the other programs from the folder it is given, else
    // from the BBS main directory: it is given its own.
    const int status = std::string_view(program) == "NETWORKC"
                           ? os::run_program_args(*path, {program, "--bindir=" + folder_of(*path),
                                                          "." + std::to_string(i)})
                           : os::run_program(*path, {program, argument});
    if (status == -1) {
        complain(name + ": " + shown + " could not be started");
        return false;
    }
    const std::string ended =
        name + ": " + base_name(*path) + " ended with exit status " + std::to_string(status);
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
    for (const Pass& pass : kPasses) {
        for (int i = first; i < last; ++i) {
            const bool ftn = networks[i].type.is(wwiv::NetworkType::ftn);
            const char* program = ftn ? pass.ftn_program : pass.program;
            const auto has_work = ftn ? pass.ftn_has_work : pass.has_work;
            if (usable[i - first] && program != nullptr && has_work(networks[i].directory) &&
                !run_one(program, i, shown_name(networks[i])))
                all_went_well = false;
        }
    }
    return all_went_well ? kExitDone : kExitNotDone;
}

}  // namespace cli
