// vxcfg, the program that writes VORTX.CFG: all of it but its entry point.
#pragma once

namespace vxcfg {

// The whole program on its command line; the exit code.
int run(int argc, char** argv);

}  // namespace vxcfg
