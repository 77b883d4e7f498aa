// The commands that only look: networks, dump and queue.
#pragma once

#include <string>
#include <vector>

namespace cli {

// One line per network: number, name, type, own node, folder, and the packet
// files and packets waiting in the folder; with names only each name that
// can be typed as --net takes it (cli/text.h typable).
int list_networks(const std::string& bbsdir, bool json, bool names);

// Every packet of each file, decoded, and a verdict per file; 0 only when
// every file is whole. A relative name that is not in the current folder is
// read from the BBS main directory when one is named (bbsdir, WWIV_DIR).
int dump_files(const std::vector<std::string>& files, const std::string& bbsdir, bool json);

// The packets waiting in each network's folder (or in one network's), one
// line each; 1 when a file is damaged or cannot be read.
int show_queue(const std::string& bbsdir, const std::string& net, bool json);

}  // namespace cli
