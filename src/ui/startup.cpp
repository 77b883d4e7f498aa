#include "ui/startup.h"

#include <optional>
#include <string>

#include "os/command_line.h"
#include "os/env.h"
#include "os/identity.h"
#include "os/printable.h"
#include "screen/primitives.h"
#include "ui/current_network.h"
#include "ui/endings.h"
#include "ui/main_menu.h"
#include "ui/state.h"
#include "ui/status_line.h"
#include "video/grid.h"
#include "wwiv/packets/version.h"
#include "wwiv/tree/config.h"

namespace ui {

namespace {

// How each failure of the loader ends the run (its message and exit code are
// in ui/endings.cpp). One without a message of its own names the file and
// what is wrong with it.
struct Failure {
    wwiv::LoadStatus status;
    Ending ending;
};
constexpr Failure kFailures[] = {
    {wwiv::LoadStatus::bbs_config_missing, Ending::bbs_config_missing},
    {wwiv::LoadStatus::bbs_config_invalid, Ending::bbs_config_unusable},
    {wwiv::LoadStatus::networks_missing, Ending::networks_missing},
    {wwiv::LoadStatus::networks_invalid, Ending::networks_unusable},
    {wwiv::LoadStatus::program_config_missing, Ending::program_config_missing},
    {wwiv::LoadStatus::program_config_refused, Ending::program_config_refused},
};

// "data/networks.json: networks[1].sysnum is missing.", kept on one line
// and harmless to the terminal whatever bytes the folder's name holds.
std::string unusable_file_message(const wwiv::LoadResult& result) {
    return os::printable(result.file) + ": " + os::printable(result.problem) + ".\n";
}

constexpr const char* kHelpText =
    "Usage: vortelix [--bbsdir DIR] [--as-root]\n"
    "\n"
    "A full-screen tool that sends WWIV network traffic by hand (e-mail, SSMs,\n"
    "posts, mail to every user or every node's sysop, FidoNet netmail and\n"
    "echomail) and runs WWIV's network processors. It starts in the BBS's main\n"
    "directory, the one that holds config.json or CONFIG.DAT: DIR, else\n"
    "$WWIV_DIR when it is set, else the current directory. VORTX.CFG must be\n"
    "there too (see vxcfg).\n"
    "Run as root in a main directory another account owns, it runs as that\n"
    "account; --as-root (or VORTELIX_AS_ROOT=1) keeps root.\n"
    "\n"
    "Options:\n"
    "  --bbsdir DIR  start in DIR\n"
    "  --as-root     stay root in a main directory another account owns\n"
    "  -h, --help    show this text and exit\n"
    "  --version     show the version and exit\n"
    "Other arguments are ignored.\n"
    "\n"
    "Esc on the main menu ends the run, Esc in a form closes it unsent.\n"
    "The keys of every screen and the exit statuses: man vortelix; the same\n"
    "traffic from scripts: vxnet --help\n";

}  // namespace

void farewell_screen() {
    screen::clear_screen(screen::kWhite, screen::kBlack);
    screen::goto_xy(2, 0);
    screen::put_chars(' ', 80, screen::kLightGrey, screen::kBlue);
    screen::put_text("Thank you for using Vortelix", screen::kWhite, screen::kBlue, 2, 21);
    screen::show_cursor();
    // The shell's prompt comes where the cursor is left: under the line, not on it.
    screen::goto_xy(3, 0);
}

void apply_command_line(int argc, char* argv[]) {
    const os::CommandLine line = os::read_command_line(argc, argv);
    if (line.help)
        end_run(Ending::help, {kHelpText});
    if (line.version)
        end_run(Ending::version, {"vortelix " + wwiv::version_text() + "\n"});
    if (!line.error.empty())
        end_run(Ending::bad_command_line, {line.error});
    std::optional<std::string> directory = line.bbs_directory;
    if (!directory) {
        directory = os::get_env("WWIV_DIR");
        if (directory && directory->empty())
            directory.reset();
    }
    if (directory) {
        const std::string why = os::enter_directory(*directory);
        if (!why.empty())
            end_run(Ending::main_directory_refused, {os::printable(*directory), why});
    }
    // Before anything of the tree is opened.
    const os::TreeOwner owner = os::run_as_tree_owner(line.as_root);
    if (owner.outcome == os::TreeOwner::Outcome::failed)
        end_run(Ending::main_directory_refused, {owner.directory, owner.refusal()});
    if (owner.outcome == os::TreeOwner::Outcome::became_owner)
        notice_at_first_status_line(owner.notice(), owner.directory);
}

void load_configuration() {
    const wwiv::LoadResult result = wwiv::load_configuration(config);
    if (result.status == wwiv::LoadStatus::ok)
        return;
    if (result.status == wwiv::LoadStatus::no_memory)
        end_run(Ending::no_table_memory, {std::to_string(result.wanted_bytes), result.wanted_for});
    for (const Failure& f : kFailures) {
        if (f.status == result.status)
            end_run(f.ending, {unusable_file_message(result)});
    }
}

void unload_configuration() {
    config = wwiv::Configuration{};
    current_network = CurrentNetwork{};
}

int run_program() {
    shell_state = ShellState::running;
    screen::set_default_colours();
    config.networks = wwiv::NetworkTable{};
    dest_user = 0;
    dest_node = 0;
    post_host = 0;
    // Ends the program itself on a missing file; nothing is drawn before it.
    load_configuration();
    select_network(0);
    screen::hide_cursor();
    while (shell_state == ShellState::running) {
        main_menu(1);
    }
    farewell_screen();
    return static_cast<int>(ExitCode::done);
}

}  // namespace ui
