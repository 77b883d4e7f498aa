// A WWIV BBS tree (the foundation's fixture) entered as the current
// directory for the life of the object, with the loaded configuration
// dropped again at the end.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/bbs_fixture.h"

namespace apptest {

using Net = fixture::NetworkEntry;

class Tree {
  public:
    explicit Tree(const std::vector<Net>& nets);
    ~Tree();
    Tree(const Tree&) = delete;
    Tree& operator=(const Tree&) = delete;

    std::filesystem::path root() const { return dir_.path(); }
    std::filesystem::path path(std::string_view relative) const { return dir_ / relative; }
    void write(std::string_view relative, std::string_view bytes) const;
    // An executable /bin/sh script.
    void script(std::string_view relative, std::string_view body) const;
    // The file's bytes; empty when there is no such file.
    std::string read(std::string_view relative) const;

  private:
    fixture::TempDir dir_;
    std::optional<fixture::ScopedChdir> cwd_;
};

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
