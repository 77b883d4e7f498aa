#include "wwiv/traffic/network_run.h"

#include <cctype>
#include <thread>

#include "os/lock.h"
#include "os/names.h"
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

// The busy files WWIV's network programs make in a network's folder while
// they run, each its program's name and ".bsy".
constexpr const char* kBusyFiles[] = {"network1.bsy", "network2.bsy", "network3.bsy",
                                      "networkc.bsy", "networkf.bsy"};
constexpr std::chrono::milliseconds kBusyRetry{100};

// A busy file of WWIV's that is not stale yet, if one is there.
std::string fresh_busy_file(const os::Folder& folder) {
    const auto now = std::chrono::system_clock::now();
    for (const std::string& name : folder.names()) {
        for (const char* busy : kBusyFiles) {
            if (!os::same_ignoring_case(name, busy))
                continue;
            const auto modified = folder.modified(name);
            if (modified && now - *modified < kStaleBusyFile)
                return name;
        }
    }
    return {};
}

// Holds the network's folder for a run: our own lock on it, then no WWIV
// program at work there, each waited for within kRunPatience. Empty when
// held, else why not (and busy_file the busy file of WWIV's in the way).
std::string hold_for_run(const NetworkRecord& network, os::Folder& folder, std::string& busy_file) {
    const std::string shown = os::printable(network.directory);
    folder = os::open_folder(network.directory);
    if (!folder.is_open())
        return shown + " cannot be opened: " + folder.error().message();
    const auto give_up = std::chrono::steady_clock::now() + kRunPatience;
    const os::Status locked = os::lock_within(folder, os::LockKind::exclusive, kRunPatience,
                                              [&] { os::tell_lock_wait(shown); });
    if (!locked)
        return locked.error() == make_error_code(os::Failure::locked)
                   ? "another run holds " + shown
                   : shown + " cannot be locked: " + locked.reason();
    std::string told;
    while (true) {
        const std::string busy = fresh_busy_file(folder);
        if (busy.empty())
            return {};
        if (std::chrono::steady_clock::now() >= give_up) {
            std::string program = busy.substr(0, busy.size() - 4);
            for (char& c : program)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            busy_file = os::printable(busy);
            return "WWIV's " + program + " is at work in " + shown;
        }
        if (told != busy) {
            told = busy;
            os::tell_lock_wait(shown + os::printable(busy));
        }
        std::this_thread::sleep_for(kBusyRetry);
    }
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
    // NETWORK2, or NETWORKC which runs it, for the LOCAL.NET there.
    if (pass == NetworkPass::deliver || ftn)
        run.note = local_net_spelling_note_in(network->directory);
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
        return run;
    }
    run.busy = hold_for_run(*network, run.hold, run.busy_file);
    // The run we waited for may have done the work.
    if (run.busy.empty() && !has_work(network->directory))
        return std::nullopt;
    return run;
}

}  // namespace wwiv
