// The child-program spawner: runs a program and waits for it, handing the
// terminal over while it runs.
#pragma once

#include <string>
#include <vector>

namespace platform {

inline constexpr int kSpawnWait = 0;

// argv[0] is the program name again, as DOS passes it; the remaining strings
// form the command tail, which the child sees split at blanks.
// Result: -1 when the program cannot be started (or mode is not 0),
// otherwise its exit status.
int spawn_run(int mode, const std::string& program, const std::vector<std::string>& argv);
// As spawn_run, but a name without a directory part is also looked for in
// each directory of PATH, in order.
int spawn_run_search(int mode, const std::string& program, const std::vector<std::string>& argv);

}  // namespace platform
