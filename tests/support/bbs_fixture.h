// WWIV trees built byte by byte in temporary directories, and child processes
// to run the program (or a piece of this test) in them.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "wwiv/tree/networks.h"

namespace fixture {

// A fresh directory (mode 0755, so a child running as another user can use
// it), removed with everything in it.
// Where the tests make their folders: TMPDIR (else /tmp), but /tmp when the
// tests run as root and another account could not reach into TMPDIR (root's
// own, as libpam-tmpdir sets it): the root tests hand folders to nobody.
std::string temp_parent();

class TempDir {
  public:
    // Under TMPDIR, else /tmp.
    TempDir();
    // For absolute paths a DOS-era file must hold (NETWORKS.DAT keeps 69
    // characters at most): under TMPDIR when it is short, else under /tmp.
    enum class Short { path };
    explicit TempDir(Short);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    // path() + "/" + relative
    std::string operator/(std::string_view relative) const;

  private:
    std::string path_;
};

// Changes the current directory and changes it back.
class ScopedChdir {
  public:
    explicit ScopedChdir(const std::string& dir);
    ~ScopedChdir();
    ScopedChdir(const ScopedChdir&) = delete;
    ScopedChdir& operator=(const ScopedChdir&) = delete;

  private:
    std::string previous_;
};

using Bytes = std::vector<std::uint8_t>;

Bytes bytes_of(std::string_view text);
Bytes read_bytes(const std::string& path);
std::string read_text(const std::string& path);
// The lines of a text, without their '\n'; none after a final one.
std::vector<std::string> lines_of(std::string_view text);
void write_bytes(const std::string& path, std::span<const std::uint8_t> bytes);
void write_text(const std::string& path, std::string_view text);
void make_directories(const std::string& path);
// Plain names in a folder, sorted.
std::vector<std::string> list_directory(const std::string& path);

enum class NameCase {
    upper,  // CONFIG.DAT, NETWORKS.DAT, VORTX.CFG, as a DOS-era tree
    lower   // config.dat, networks.dat, vortx.cfg, as the current Linux WWIV
};

struct NetworkEntry {
    std::string name;       // copied up to 16 bytes; 16 characters leave no NUL
    std::string directory;  // as stored; copied up to 69 bytes
    std::uint16_t own_node = 1;
    std::uint8_t type = 0;  // WWIV's network type byte: 0 wwivnet, 1 ftn, ...
};

struct BbsLayout {
    std::string data_directory = "DATA\\";  // as stored in CONFIG.DAT or config.json
    std::string sysop_name = "The Sysop";
    std::vector<NetworkEntry> networks;
    NameCase name_case = NameCase::upper;
    bool program_config = true;      // write VORTX.CFG
    std::size_t config_size = 5660;  // the current Linux WWIV writes 6228
    bool create_network_directories = true;
    // Which of WWIV's files to write: the DAT ones (name_case applies), WWIV
    // 5's JSON ones (always config.json and networks.json), or both.
    bool dat_files = true;
    bool json_files = false;
};

// WWIVnet (own node 1, folder NET\WWIVNET\), TestNet (@42) and IceNet (@7):
// the networks the screen tests show.
BbsLayout three_networks();

// A tree as WWIV 5's own set-up makes it: config.json and data/networks.json
// only, lower-case names, the data directory "data" without a separator.
BbsLayout wwiv5_layout(std::vector<NetworkEntry> networks);

inline constexpr std::size_t kConfigSizeLinuxWwiv = 6228;

// One 100-byte NETWORKS.DAT record.
std::array<std::uint8_t, 100> network_record(const NetworkEntry& network);
Bytes networks_image(const std::vector<NetworkEntry>& networks);
// The table the loader makes of that NETWORKS.DAT.
wwiv::NetworkTable network_table(const std::vector<NetworkEntry>& networks);
// CONFIG.DAT with data_directory at 204 and sysop_name at 836, each copied
// as given (a NUL follows when there is room in the file).
Bytes config_image(const BbsLayout& layout);

// config.json as WWIV 5 writes it (trimmed to a few of its keys), with
// "datadir" and "sysopname" from the layout.
std::string config_json(const BbsLayout& layout);
// networks.json as WWIV 5 writes it; the type byte is spelled as WWIV spells
// it ("wwivnet", "fido", "internet"; any other byte gives "type<byte>").
std::string networks_json(const std::vector<NetworkEntry>& networks);

// One node of a bbsdata.net node list.
struct NodeEntry {
    std::uint16_t sysnum = 0;
    std::uint16_t forsys = 1;  // 65535: WWIV found no route to it
    std::string name = "A BBS";
};
// bbsdata.net: 68 bytes a node, laid out as WWIV's network software writes it.
Bytes node_list_image(const std::vector<NodeEntry>& nodes);

// user.lst: record 0, then one named user per inact byte given (0x01
// deleted, 0x02 inactive), numbered from 1.
std::string user_list_image(const std::vector<std::uint8_t>& inact);

// Where a stored prefix ("DATA\", "data", "/abs/net/") lies on disk below
// root: backslashes as '/', relative prefixes taken from root, no final '/'.
std::string disk_folder(const std::string& root, std::string_view stored);

// Writes CONFIG.DAT (or config.json, or both) into root, NETWORKS.DAT (or
// networks.json, or both) into the data directory and VORTX.CFG into root,
// and creates the network folders; DAT names in the case asked for. Returns
// the path on disk of NETWORKS.DAT, or of networks.json when no DAT files
// are written.
std::string make_bbs_tree(const std::string& root, const BbsLayout& layout);

struct ChildResult {
    int exit_code = -1;  // -1 when the child did not exit normally
    int signal = 0;
    std::string out;
    std::string err;
};

struct RunOptions {
    // When the tests run as root, run the child as user and group 65534, so
    // file permissions hold for it.
    bool unprivileged = false;
    std::vector<std::string> args = {};  // after argv[0]
    std::vector<std::string> env = {};   // "NAME=value" set for the child
};

// Runs program with cwd as its current directory; standard output and error
// are captured, standard input is /dev/null.
ChildResult run_binary(const std::string& program, const std::string& cwd,
                       const RunOptions& options = {});

// Runs body in a forked copy of this process with output captured; the exit
// code is what body exits with, or 0 when it returns. A run that ends early
// inside (ui/endings.h) ends the child as it ends the program.
ChildResult run_in_child(const std::function<void()>& body);

}  // namespace fixture
