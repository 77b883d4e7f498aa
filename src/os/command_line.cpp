#include "os/command_line.h"

#include <getopt.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace os {

namespace {

enum Option : int { kHelp = 1, kVersion, kBbsDirectory, kAsRoot };

constexpr option kOptions[] = {
    {"help", no_argument, nullptr, kHelp},
    {"version", no_argument, nullptr, kVersion},
    {"bbsdir", required_argument, nullptr, kBbsDirectory},
    {"as-root", no_argument, nullptr, kAsRoot},
    {nullptr, 0, nullptr, 0},
};

// A leading ':' makes a missing argument ':' rather than '?'; -h is --help,
// as a sysop types it first. getopt_long itself says nothing (opterr 0).
constexpr const char* kShortOptions = ":h";

}  // namespace

CommandLine read_command_line(int argc, char* argv[]) {
    CommandLine line;
    opterr = 0;
    optind = 0;  // glibc: start afresh, also on a second call
    for (;;) {
        const int found = getopt_long(argc, argv, kShortOptions, kOptions, nullptr);
        if (found == -1)
            break;
        switch (found) {
            case kHelp:
            case 'h':
                line.help = true;
                break;
            case kVersion:
                line.version = true;
                break;
            case kAsRoot:
                line.as_root = true;
                break;
            case kBbsDirectory:
                line.bbs_directory = optarg;
                break;
            case ':':
                if (optopt == kBbsDirectory)
                    line.error = "--bbsdir needs a directory";
                break;
            default:
                break;  // anything else is ignored
        }
    }
    return line;
}

std::string enter_directory(const std::string& path) {
    if (::chdir(path.c_str()) == 0)
        return {};
    return std::strerror(errno);
}

}  // namespace os
