// A scratch folder of a benchmark's own, under the system's temporary one.
#pragma once

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace bench {

// A fresh folder under the system's temporary one, removed with all in it.
class Scratch {
  public:
    explicit Scratch(const char* name) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / (std::string(name) + "-XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        root_ = pattern;
    }
    ~Scratch() {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    const std::filesystem::path& root() const { return root_; }

    // The kit's BBS tree copied in as bbs/, writable; its path.
    std::filesystem::path copy_bbs(const std::string& kit) const {
        namespace fs = std::filesystem;
        const fs::path bbs = root_ / "bbs";
        fs::copy(fs::path(kit) / "bbs", bbs, fs::copy_options::recursive);
        for (const auto& entry : fs::recursive_directory_iterator(bbs))
            fs::permissions(entry.path(), fs::perms::owner_write, fs::perm_options::add);
        return bbs;
    }

  private:
    std::filesystem::path root_;
};

}  // namespace bench
