// The program's command line, read with getopt_long.
#pragma once

#include <optional>
#include <string>

namespace os {

struct CommandLine {
    bool help = false;
    bool version = false;
    bool as_root = false;                      // --as-root
    std::optional<std::string> bbs_directory;  // --bbsdir DIR (or --bbsdir=DIR)
    std::string error;                         // set when --bbsdir lacks its directory
};

// --help (or -h), --version, --as-root and --bbsdir DIR, also abbreviated as getopt_long
// allows; every other argument, option or not, is ignored. The last --bbsdir wins.
CommandLine read_command_line(int argc, char* argv[]);

// Makes path the current directory; an empty result, or why it could not.
std::string enter_directory(const std::string& path);

}  // namespace os
