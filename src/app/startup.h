// Program start-up and the run as a whole.
#pragma once

namespace app {

// Loads the configuration (ending the program on failure), selects network 0
// and returns the exit code.
int run_program();

}  // namespace app
