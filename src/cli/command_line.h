// vxnet's command line: its commands and their options, read once, with
// nothing run and nothing printed, so that the reading can be tried on its
// own (and fuzzed).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/completion.h"
#include "cli/send.h"

namespace cli {

enum class Command { networks, send, subs, dump, queue, run, completion };

struct CommandLine {
    Command command = Command::networks;
    std::string bbsdir;
    bool as_root = false;  // --as-root: root stays root in a tree another account owns
    std::string net;
    bool json = false;
    bool offered = false;            // subs': the network's sub list
    bool names = false;              // networks' and subs' --names
    std::string shell;               // completion's
    std::vector<std::string> files;  // dump's
    SendRequest send;                // send's, its kind, bbsdir and net filled in
};

// What reading gave: the command to run, or the exit code and what to print
// for --help and --version (on standard output) or a usage error (on
// standard error, its names made printable, after "vxnet: ").
struct ParsedCommandLine {
    std::optional<CommandLine> line;
    int exit_code = 0;
    std::string out;
    std::string err;
};
ParsedCommandLine parse_command_line(int argc, const char* const* argv);

// The commands and their options as the command line declares them, the
// program's own first: what the shell completion scripts are made of.
std::vector<CommandShape> command_line_shape();

}  // namespace cli
