// The child-program spawner: finds a program as DOS would and runs it,
// waiting for it. It knows nothing of the screen; callers that show one
// hand the terminal over around the call.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "os/identity.h"

namespace os {

inline constexpr int kSpawnWait = 0;

// Where a name without a directory part is looked for.
enum class ProgramSearch {
    // The current directory, then each directory of PATH in order: NETWORK1
    // and NETWORK2, which WWIV keeps in the BBS's main directory or installs
    // along PATH, the main directory's copy winning.
    here_then_path,
    // PATH only, as the shells search: the current directory is no place to
    // search for a program others may plant there (the editor).
    path_only,
};

// The file a name stands for: as given, else completed with .COM, then .EXE,
// in any letter case. A name with a directory part is looked for there only;
// one without, where search says.
// Run as root, a file that another account could have written, or that
// stands in a folder others can write, is not found (os/guarded.h), unless
// another account (as) is to start it: it is found then as that account
// would find it.
std::optional<std::string> find_program(const std::string& program, ProgramSearch search,
                                        const Account* as = nullptr);
// Where find_program found nothing: the first file it passed over because it
// may not be executed (a regular file without its x bit), found as it looks.
std::optional<std::string> find_non_executable(const std::string& program, ProgramSearch search);
// Why find_program found nothing although the program is there ("network1
// belongs to another account"); empty when nothing was refused. Ask it before
// find_non_executable: a refused program is the one that would have run.
std::string program_refusal(const std::string& program, ProgramSearch search);

// Runs the program at path and waits for it. argv[0] is the program name
// again, as DOS passes it; the remaining strings form the command tail, which
// the child sees split at blanks. Result: -1 when it cannot be started,
// otherwise its exit status (128 + the signal that ended it).
// Every child has our descriptors 0, 1 and 2 and no other. As root, the
// program is started from the file it was checked as (os/guarded.h), and
// not at all when the check fails. A child of a program that root handed to
// another account, or one root starts as another account, runs in a session
// of its own on a terminal of its own that is relayed to ours (os/relay.h).
int run_program(const std::string& path, const std::vector<std::string>& argv);

// The same with each string handed over as one argument, never split; argv[0]
// is the name the child sees for itself. With as (and only while we are
// root), the child takes that account before it starts, and starts the
// program by name as that account would.
int run_program_args(const std::string& path, const std::vector<std::string>& argv,
                     const Account* as = nullptr);

// find_program, then run_program; -1 when nothing is found or mode is not 0.
// spawn_run searches here_then_path, spawn_run_search path_only.
int spawn_run(int mode, const std::string& program, const std::vector<std::string>& argv);
int spawn_run_search(int mode, const std::string& program, const std::vector<std::string>& argv);

}  // namespace os
