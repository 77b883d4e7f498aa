// vxnet subs: the subs a network carries, as data/subs.json gives them, and
// those its sub list offers.
#pragma once

#include <string>

namespace cli {

// Every sub carried on the network: its subtype, name and host ("here" for
// one this node hosts, with the number of its subscribers other than this
// node), as lines or JSON; with names only each subtype that can be typed
// (cli/text.h typable), one a line.
int list_subs(const std::string& bbsdir, const std::string& net, bool as_json, bool names);

// The network's sub list as WWIV's BBS reads it (subs.lst, subs.1 ...):
// each sub's subtype, host, flags and description, those this BBS carries
// on the network marked, as lines or JSON.
int list_offered_subs(const std::string& bbsdir, const std::string& net, bool as_json);

}  // namespace cli
