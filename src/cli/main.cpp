// vxnet: the sysop's network traffic from the command line and from scripts,
// on WWIV's formats alone (no screen).
#include <cstdio>
#include <optional>
#include <string>

#include "cli/bbs.h"
#include "cli/command_line.h"
#include "cli/completion.h"
#include "cli/output.h"
#include "cli/run.h"
#include "cli/send.h"
#include "cli/show.h"
#include "cli/subs.h"
#include "cli/text.h"
#include "os/lock.h"

namespace {

// vxnet completion SHELL: the script, made from the command line itself.
int print_completion(const std::string& shell) {
    const std::optional<std::string> script =
        cli::completion_script(shell, cli::command_line_shape());
    if (!script) {
        cli::complain("no completion for " + cli::printable(shell) + " (bash, zsh or fish)");
        return cli::kExitUsage;
    }
    cli::put(*script);
    return cli::kExitDone;
}

}  // namespace

int main(int argc, char** argv) {
    // A lock another program holds is waited for a few seconds, and said.
    os::set_lock_wait_notice(
        [](const std::string& what) { cli::complain(os::lock_wait_text(what)); });
    const cli::ParsedCommandLine parsed = cli::parse_command_line(argc, argv);
    if (!parsed.line) {
        std::fputs(parsed.out.c_str(), stdout);
        if (parsed.exit_code == cli::kExitUsage)
            cli::complain(parsed.err);
        else
            std::fputs(parsed.err.c_str(), stderr);
        return parsed.exit_code;
    }
    const cli::CommandLine& line = *parsed.line;
    cli::keep_root(line.as_root);
    switch (line.command) {
        case cli::Command::networks:
            return cli::list_networks(line.bbsdir, line.json, line.names);
        case cli::Command::send:
            return cli::send(line.send);
        case cli::Command::subs:
            return line.offered ? cli::list_offered_subs(line.bbsdir, line.net, line.json)
                                : cli::list_subs(line.bbsdir, line.net, line.json, line.names);
        case cli::Command::dump:
            return cli::dump_files(line.files, line.bbsdir, line.json);
        case cli::Command::queue:
            return cli::show_queue(line.bbsdir, line.net, line.json);
        case cli::Command::completion:
            return print_completion(line.shell);
        case cli::Command::run:
            break;
    }
    return cli::run_networks(line.bbsdir, line.net);
}
