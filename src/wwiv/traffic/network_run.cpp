#include "wwiv/traffic/network_run.h"

#include "os/printable.h"
#include "os/runner.h"
#include "os/spawn.h"
#include "wwiv/packets/packet.h"

namespace wwiv {

namespace {

bool ftn_has_work(std::string_view directory) {
    return network1_has_work(directory) || network2_has_work(directory);
}

struct Pass {
    NetworkPass pass;
    const char* program;
    bool (*has_work)(std::string_view directory);
    const char* ftn_program;  // nullptr: nothing for an FTN network
    bool (*ftn_has_work)(std::string_view directory);
};
constexpr std::array<Pass, 2> kPasses{{
    {NetworkPass::route, "NETWORK1", network1_has_work, "NETWORKC", ftn_has_work},
    {NetworkPass::deliver, "NETWORK2", network2_has_work, nullptr, nullptr},
}};

constexpr const char* kNetworkC = "NETWORKC";
// What NETWORKC starts from its --bindir, by these names.
constexpr const char* kStartedByNetworkC[] = {"network1", "networkf", "network2", "network3"};

std::string base_name(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string folder_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

}  // namespace

std::string ProgramRun::found_name() const {
    return path ? base_name(*path) : std::string(program);
}

std::string ProgramRun::as_notice() const {
    if (!as)
        return {};
    return std::string(program) + " runs as " + os::printable(as->name) + ", the owner of " +
           as_folder;
}

std::string ProgramRun::command() const {
    std::string text = found_name();
    for (std::size_t i = 1; i < argv.size(); ++i)
        text += " " + argv[i];
    return text;
}

std::optional<ProgramRun> program_run(NetworkPass pass, const NetworkTable& networks, int i) {
    const NetworkRecord* network = networks.record(i);
    if (network == nullptr)
        return std::nullopt;
    const Pass* p = nullptr;
    for (const Pass& candidate : kPasses) {
        if (candidate.pass == pass)
            p = &candidate;
    }
    const bool ftn = network->type.is(NetworkType::ftn);
    const char* program = ftn ? p->ftn_program : p->program;
    const auto has_work = ftn ? p->ftn_has_work : p->has_work;
    if (program == nullptr || !has_work(network->directory))
        return std::nullopt;
    ProgramRun run;
    run.network = i;
    run.program = program;
    const std::string argument = "." + std::to_string(i);
    run.argv = {program};
    if (!network->folder_refusal.empty()) {
        run.not_as_root =
            os::printable(network->directory) + " is not used: " + network->folder_refusal;
        run.argv.push_back(argument);
        return run;
    }
    const os::Runner runner = os::runner_for({network->directory});
    if (runner.kind == os::Runner::Kind::refused) {
        run.not_as_root = runner.refusal;
        run.argv.push_back(argument);
        return run;
    }
    if (runner.kind == os::Runner::Kind::account) {
        run.as = runner.account;
        run.as_folder = runner.folder;
    }
    const os::Account* as = run.as ? &*run.as : nullptr;
    run.path = os::find_program(program, os::ProgramSearch::here_then_path, as);
    const bool networkc = std::string_view(program) == kNetworkC;
    if (networkc && run.path)
        run.argv.push_back("--bindir=" + folder_of(*run.path));
    run.argv.push_back(argument);
    // NETWORKC starts the others by name from its folder: root starts it
    // only when each of them is one root would start itself.
    if (networkc && run.path && as == nullptr) {
        for (const char* started : kStartedByNetworkC) {
            const std::string path = folder_of(*run.path) + "/" + started;
            const std::string refused = os::program_refusal(path, os::ProgramSearch::path_only);
            if (!refused.empty()) {
                run.refusal = refused + ", which networkc starts from --bindir";
                run.path.reset();
                return run;
            }
        }
    }
    if (!run.path) {
        run.refusal =
            as != nullptr ? "" : os::program_refusal(program, os::ProgramSearch::here_then_path);
        if (run.refusal.empty())
            run.not_executable =
                os::find_non_executable(program, os::ProgramSearch::here_then_path);
    }
    return run;
}

}  // namespace wwiv
