// The configuration files read at start-up: WWIV's system configuration
// (config.json or CONFIG.DAT), its network list (networks.json or
// NETWORKS.DAT) and the tool's own VORTX.CFG.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "wwiv/tree/config_json.h"
#include "wwiv/tree/networks.h"

namespace wwiv {

inline constexpr std::size_t kBbsConfigSize = 5660;
inline constexpr std::size_t kProgramConfigSize = 2048;
// Fields of WWIV's configrec: char datadir[81] at 204, char sysopname[51] at
// 836. A string ends at its NUL or at the end of its field, never further.
inline constexpr std::size_t kDataDirectoryOffset = 204;
inline constexpr std::size_t kDataDirectorySize = 81;
inline constexpr std::size_t kSysopNameOffset = 836;
inline constexpr std::size_t kSysopNameSize = 51;
// The sysop name as WWIV uses it: its field less the NUL.
inline constexpr std::size_t kSysopNameUsed = kSysopNameSize - 1;

static_assert(kSysopNameUsed == kSysopNameLength);
static_assert(kSysopNameOffset + kSysopNameSize <= kBbsConfigSize);

// WWIV's system configuration: the first 5660 bytes of CONFIG.DAT, or the two
// values this tool takes from config.json (the image then stays zero).
struct BbsConfig {
    std::array<std::uint8_t, kBbsConfigSize> image{};
    std::optional<ConfigJson> json;  // set when config.json was read

    // config.json's "datadir", else the image's field at 204: up to its NUL,
    // at most the field's 81 bytes.
    std::string data_directory() const;
    // config.json's "sysopname", else the image's; at most 50 characters.
    std::string sysop_name() const;
};

// The first 2048 bytes of VORTX.CFG; not consulted.
struct ProgramConfig {
    std::array<std::uint8_t, kProgramConfigSize> image{};
};

struct Configuration {
    BbsConfig bbs;
    NetworkTable networks;
    ProgramConfig program;
    // The network list as read, its data directory in front
    // ("data/networks.json"), so that an empty one can be named.
    std::string networks_file;
};

// The names WWIV 5 gives its JSON files; it opens them under these
// spellings only, and so does this tool.
inline constexpr const char* kConfigJsonName = "config.json";
inline constexpr const char* kNetworksJsonName = "networks.json";

enum class LoadStatus {
    ok,
    bbs_config_missing,      // neither config.json nor CONFIG.DAT can be opened
    bbs_config_invalid,      // config.json is there but cannot be used
    networks_missing,        // neither networks.json nor NETWORKS.DAT can be opened
    networks_invalid,        // networks.json is there but cannot be used
    no_memory,               // no block for the network table
    program_config_missing,  // there is no VORTX.CFG
    program_config_refused,  // VORTX.CFG is there but cannot be opened for reading and writing,
                             // or run as root it is not opened
};

struct LoadResult {
    LoadStatus status = LoadStatus::ok;
    // With no_memory: the block that could not be had and what it was for.
    std::uint32_t wanted_bytes = 0;
    const char* wanted_for = "";
    // With bbs_config_invalid, networks_invalid and program_config_refused: the file as found on
    // disk and one line saying what is wrong with it.
    std::string file = {};
    std::string problem = {};
};

// Loads the three files, stopping at the first that fails; the files after it
// are not looked at. From the current directory (the BBS main directory):
// config.json when a regular file of exactly that name is there, else
// CONFIG.DAT in any letter case. From the data directory that one names:
// networks.json likewise, else NETWORKS.DAT. Last VORTX.CFG, again from the
// current directory. WWIV 5 takes its JSON files over the DAT ones the same
// way, so both agree on the data directory and on the network numbers.
LoadResult load_configuration(Configuration& into);

// The same without VORTX.CFG, for the tools that do not need it: the BBS's
// configuration and its network list.
LoadResult load_bbs_configuration(Configuration& into);

// A zeroed heap block of size bytes, or nullptr when there is none.
std::uint8_t* alloc_zeroed(std::uint32_t size);

}  // namespace wwiv
