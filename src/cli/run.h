// vxnet run: WWIV's network programs for the traffic that waits, as the
// full-screen program's "Run network files" starts them.
#pragma once

#include <string>

namespace cli {

// NETWORK1 for each network whose folder holds P*.NET files, then NETWORK2
// for each whose folder holds local.net; only network net when it is named.
// 1 when a program could not be started or ended with a non-zero status.
int run_networks(const std::string& bbsdir, const std::string& net);

}  // namespace cli
