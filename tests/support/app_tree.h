// A small WWIV BBS tree in a temporary directory, entered as the current
// directory for the life of the object.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace apptest {

struct Net {
    std::string name;       // raw bytes of the 16-byte field (16 leaves no NUL)
    std::string directory;  // as WWIV stores it, e.g. "NET0\\"
    std::uint16_t own_node = 0;
};

class Tree {
  public:
    // CONFIG.DAT naming "DATA\\" as data directory, DATA/NETWORKS.DAT with the
    // records, VORTX.CFG; each network's directory is made in lower case.
    explicit Tree(const std::vector<Net>& nets);
    ~Tree();
    Tree(const Tree&) = delete;
    Tree& operator=(const Tree&) = delete;

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path path(std::string_view relative) const { return root_ / relative; }
    void write(std::string_view relative, std::string_view bytes) const;
    // An executable /bin/sh script.
    void script(std::string_view relative, std::string_view body) const;
    std::string read(std::string_view relative) const;

  private:
    std::filesystem::path root_;
    std::filesystem::path previous_cwd_;
};

// Lower-case folder of a stored WWIV directory ("NET0\\" -> "net0").
std::string folder_of(std::string_view stored);

// Frees what load_configuration left and forgets the current network, so the
// next load in the same process starts clean.
void reset_network_globals();

// Environment variable set for a scope.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const std::string& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    std::string name_;
    bool had_ = false;
    std::string old_;
};

}  // namespace apptest
