// vxnet subs: the subs a network carries, as data/subs.json gives them.
#pragma once

#include <string>

namespace cli {

// Every sub carried on the network: its subtype, name and host ("here" for
// one this node hosts, with the number of its subscribers other than this
// node), as lines or JSON; with names only each subtype that can be typed
// (cli/text.h typable), one a line.
int list_subs(const std::string& bbsdir, const std::string& net, bool as_json, bool names);

}  // namespace cli
