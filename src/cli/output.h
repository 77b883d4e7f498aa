// How vxnet speaks: its exit codes, lines on standard output, complaints on
// standard error as "vxnet: ...", and whether its output may be coloured.
#pragma once

#include <string>
#include <string_view>

namespace cli {

// vxnet's exit codes, each with what it means as --help says it; one table.
enum ExitCode : int {
    kExitDone = 0,
    kExitNotDone =
        1,           // nothing or not all was sent, an empty text, a damaged file, a failed program
    kExitUsage = 2,  // the command line, a text, the main directory or its configuration cannot
                     // be used as given
};
struct ExitStatus {
    ExitCode code;
    const char* meaning;  // its further lines indented under the first
};
inline constexpr ExitStatus kExitStatuses[] = {
    {kExitDone, "done"},
    {kExitNotDone,
     "nothing or not all was sent, an empty text, a damaged or unreadable\n"
     "     file, a network program that could not be started or failed"},
    {kExitUsage,
     "the command line cannot be used as given: an unknown command or option,\n"
     "     a title or text that is not UTF-8 or holds a control character it may\n"
     "     not; or the BBS cannot be: a main directory that cannot be entered,\n"
     "     WWIV's configuration or network list missing or unusable"},
};
// "Exit status:" and the table, a line a code, for --help.
std::string exit_status_text();

// "vxnet: <text>" and a line break on standard error.
void complain(std::string_view text);
// text and a line break on standard output.
void say(std::string_view text);
// text as it is on standard output.
void put(std::string_view text);

struct Style {
    bool utf8 = false;    // the locale speaks UTF-8: code page 437 shown as its glyphs
    bool colour = false;  // standard output is a terminal that takes colours
};

// Decided once: colour only on a terminal, never with NO_COLOR set or
// TERM=dumb. Also sets the locale from the environment.
const Style& style();

// The text in green or red when colour is on; as it is otherwise.
std::string good(std::string_view text);
std::string bad(std::string_view text);

}  // namespace cli
