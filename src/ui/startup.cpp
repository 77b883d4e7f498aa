#include "ui/startup.h"

#include <optional>
#include <string>

#include "os/command_line.h"
#include "os/env.h"
#include "screen/primitives.h"
#include "ui/current_network.h"
#include "ui/main_menu.h"
#include "ui/state.h"
#include "video/cp437.h"
#include "video/grid.h"
#include "wwiv/config.h"
#include "wwiv/cp437.h"
#include "wwiv/version.h"

namespace ui {

namespace {

constexpr int kBbsFileMissingExit = 2;
constexpr int kNoMemoryExit = 4;
constexpr int kProgramConfigMissingExit = 3;

// How each failure reads on the console. The messages go through the direct
// console, where "\n" is a bare line feed; those of the network list keep the
// console's colour as it stands. Without a message of its own, a failure
// names the file and what is wrong with it.
struct Failure {
    wwiv::LoadStatus status;
    const char* message;
    bool light_red;
    int exit_code;
};
constexpr Failure kFailures[] = {
    {wwiv::LoadStatus::bbs_config_missing, "CONFIG.DAT not found; run in main BBS dir.\n", true,
     kBbsFileMissingExit},
    {wwiv::LoadStatus::bbs_config_invalid, nullptr, true, kBbsFileMissingExit},
    {wwiv::LoadStatus::networks_missing, "NETWORKS.DAT not found; run in main BBS dir.\n", false,
     kBbsFileMissingExit},
    {wwiv::LoadStatus::networks_invalid, nullptr, false, kBbsFileMissingExit},
    {wwiv::LoadStatus::program_config_missing, "VORTX.CFG not found; run VXCFG.EXE.\n", true,
     kProgramConfigMissingExit},
};

// "data/networks.json: networks[1].sysnum is missing.", kept on one line
// whatever bytes the folder's name holds.
std::string unusable_file_message(const wwiv::LoadResult& result) {
    std::string line = result.file + ": " + result.problem + ".";
    for (char& c : line) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F)
            c = '?';
    }
    return line + "\n";
}

constexpr int kBadMainDirectoryExit = 2;

constexpr const char* kHelpText =
    "Usage: vortelix [--bbsdir DIR]\n"
    "\n"
    "A full-screen tool that sends WWIV network e-mail and SSMs by hand and\n"
    "runs WWIV's network processors. It starts in the BBS's main directory,\n"
    "the one that holds config.json or CONFIG.DAT: DIR, else $WWIV_DIR when it\n"
    "is set, else the current directory. VORTX.CFG must be there too (see vxcfg).\n"
    "\n"
    "Options:\n"
    "  --bbsdir DIR  start in DIR\n"
    "  --help        show this text and exit\n"
    "  --version     show the version and exit\n"
    "Other arguments are ignored.\n"
    "\n"
    "Esc on the main menu ends the run, Esc in a form closes it unsent.\n"
    "The keys of every screen and the exit statuses: man vortelix\n";

// The version as the title shows it, its sharp s in UTF-8 as terminals
// take it.
std::string version_text() {
    std::string utf8;
    wwiv::append_utf8(utf8, video::cp437_to_unicode(wwiv::kVersionSeparator));
    return "vortelix " + std::to_string(wwiv::kVersionMajor) + "." +
           std::to_string(wwiv::kVersionMinor) + utf8 + std::to_string(wwiv::kVersionRevision) +
           " (" + wwiv::kVersionDate + ")\n";
}

void farewell_screen() {
    screen::clear_screen(screen::kWhite, screen::kBlack);
    screen::goto_xy(2, 0);
    screen::put_chars(' ', 80, screen::kLightGrey, screen::kBlue);
    screen::put_text("Thank you for using Vortelix", screen::kWhite, screen::kBlue, 2, 21);
    screen::show_cursor();
    // The shell's prompt comes where the cursor is left: under the line, not on it.
    screen::goto_xy(3, 0);
}

// Esc on the terminal's "Please enlarge" notice ends the run as Esc on the
// main menu does.
void quit_at_once() {
    farewell_screen();
    video::program_exit(0);
}

}  // namespace

void apply_command_line(int argc, char* argv[]) {
    const os::CommandLine line = os::read_command_line(argc, argv);
    if (line.help)
        video::program_exit(0, kHelpText);
    if (line.version)
        video::program_exit(0, version_text());
    if (!line.error.empty()) {
        video::console_write("vortelix: " + line.error + ".\n");
        video::program_exit(kBadMainDirectoryExit);
    }
    std::optional<std::string> directory = line.bbs_directory;
    if (!directory) {
        directory = os::get_env("WWIV_DIR");
        if (directory && directory->empty())
            directory.reset();
    }
    if (!directory)
        return;
    const std::string why = os::enter_directory(*directory);
    if (!why.empty()) {
        video::console_write("vortelix: cannot start in " + *directory + ": " + why + ".\n");
        video::program_exit(kBadMainDirectoryExit);
    }
}

void load_configuration() {
    const wwiv::LoadResult result = wwiv::load_configuration(config);
    if (result.status == wwiv::LoadStatus::ok)
        return;
    if (result.status == wwiv::LoadStatus::no_memory) {
        // On standard output, where "\n" ends the line normally.
        video::program_exit(kNoMemoryExit, "Insufficient memory (" +
                                               std::to_string(result.wanted_bytes) +
                                               " bytes) for " + result.wanted_for + ".\n");
    }
    for (const Failure& f : kFailures) {
        if (f.status != result.status)
            continue;
        if (f.light_red)
            video::console_set_text_colour(screen::kLightRed);
        video::console_write(f.message != nullptr ? f.message : unusable_file_message(result));
        video::program_exit(f.exit_code);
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
    // Ends the program itself on a missing file; nothing is drawn before it.
    load_configuration();
    select_network(0);
    video::set_quit_handler(&quit_at_once);
    screen::hide_cursor();
    while (shell_state == ShellState::running) {
        main_menu(1);
    }
    farewell_screen();
    return 0;
}

}  // namespace ui
