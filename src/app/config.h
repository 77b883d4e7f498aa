// The three configuration files loaded at start-up.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace app {

inline constexpr std::size_t kBbsConfigSize = 5660;
inline constexpr std::size_t kProgramConfigSize = 2048;
inline constexpr std::size_t kDataDirectoryOffset = 204;
inline constexpr std::size_t kSysopNameOffset = 836;
inline constexpr std::size_t kSysopNameUsed = 50;

// The first 5660 bytes of CONFIG.DAT.
struct BbsConfig {
    std::array<std::uint8_t, kBbsConfigSize> image{};
    // The NUL-terminated string at its offset, never read past the image.
    std::string data_directory() const;
    // At most its first 50 characters.
    std::string sysop_name() const;
};

// The first 2048 bytes of VORTX.CFG; not consulted.
struct ProgramConfig {
    std::array<std::uint8_t, kProgramConfigSize> image{};
};

extern BbsConfig bbs_config;
extern ProgramConfig program_config;

// Loads CONFIG.DAT, NETWORKS.DAT and VORTX.CFG; ends the program on failure
// (exit codes 2, 2, 4, 3).
void load_configuration();

// A zeroed block of size bytes, or the program ends with exit code 4.
std::uint8_t* alloc_zeroed(std::uint32_t size, const char* what);

// Tests only: frees the network table and puts the images, the table and the
// current network back to their start-up state, so loading can run again.
void unload_configuration();

}  // namespace app
