// What the benchmarks that run the built programs share: their options, a
// scratch folder of their own and a copy of the kit's BBS tree in it.
//   --vxnet PATH  the vxnet to run (the build's)
//   --bin DIR     the folder of vxnet, vxcfg and vortelix (the build's)
//   --kit DIR     WWIV's kit, with bin/ and bbs/ (../shared/wwiv beside the sources)
//   --runs N      runs of each command, the median taken
#pragma once

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "scratch.h"

namespace bench {

struct Options {
    std::string vxnet = VXNET_BINARY;
    std::string bin = VORTELIX_BINARY_DIR;
    std::string kit = VORTELIX_WWIV_KIT_DEFAULT;
    int runs = 5;
};

inline Options parse_options(int argc, char** argv, int runs) {
    Options o;
    o.runs = runs;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--vxnet") == 0)
            o.vxnet = argv[i + 1];
        else if (std::strcmp(argv[i], "--bin") == 0)
            o.bin = argv[i + 1];
        else if (std::strcmp(argv[i], "--kit") == 0)
            o.kit = argv[i + 1];
        else if (std::strcmp(argv[i], "--runs") == 0)
            o.runs = std::atoi(argv[i + 1]);
    }
    return o;
}

}  // namespace bench
