// A folder opened once, and the files in it reached through that opening:
// whatever is done in it stays in that folder, even when its path comes to
// name another one meanwhile. Names are taken exactly as given (no letter
// case is matched) and a link is never followed.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "os/files.h"
#include "os/result.h"

namespace os {

class Folder {
  public:
    Folder() = default;
    ~Folder();
    Folder(Folder&& other) noexcept;
    Folder& operator=(Folder&& other) noexcept;
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    bool is_open() const { return fd_ >= 0; }
    // Why the folder could not be opened.
    const std::error_code& error() const { return error_; }

    // Every name in it, of whatever kind; empty when it cannot be read.
    std::vector<std::string> names() const;
    // What stands under the name, a link not followed.
    EntryKind kind(std::string_view name) const;
    // When what stands under the name was last changed, a link not
    // followed; nothing when nothing is there.
    std::optional<std::chrono::system_clock::time_point> modified(std::string_view name) const;
    // A regular file of the folder that is no link (read_only_no_link or
    // read_write; nothing is created).
    File open(std::string_view name, OpenMode mode) const;
    // A new file (rw-r--r--, less umask) under a name nobody had: prefix, six
    // small letters and digits chosen at random, suffix. The name is stored
    // in `name`.
    File create_new(std::string_view prefix, std::string_view suffix, std::string& name) const;
    // A new file under exactly that name, with those permission bits (less
    // umask); refuses (file_exists) when anything has the name.
    File create_exactly(std::string_view name, unsigned mode) const;
    // Gives the file `from` the further name `to`; refuses (file_exists)
    // when anything has that name, so nothing is ever replaced.
    Status link(std::string_view from, std::string_view to) const;
    // A new folder in it with those permission bits (less umask), under a
    // name nobody had (prefix and six small letters and digits, stored in
    // `name`), opened through this one and never through a link.
    Folder make_folder(std::string_view prefix, unsigned mode, std::string& name) const;
    // Removes the name (a link itself, never what it points to).
    Status remove(std::string_view name) const;
    // Removes the empty folder of that name.
    Status remove_folder(std::string_view name) const;
    // Removes whatever has that name: a file or link, or a folder with all
    // in it, reached through this opening only (no link followed), at most
    // kRemoveDepth folders down.
    Status remove_all(std::string_view name) const;
    static constexpr int kRemoveDepth = 16;
    // True while the name still stands for that open file.
    bool names_file(std::string_view name, const File& file) const;
    // Its entries on the disk; a file system that cannot is no failure.
    Status sync() const;
    // The descriptor it is held open by, for a lock on the folder itself.
    int fd() const { return fd_; }

  private:
    friend Folder open_folder(std::string_view path);

    // The folder at exactly that path, its last name never a link: for a folder
    // the program made itself (a private one).
    Folder open_folder_exactly(const std::string& path);
    friend Folder open_folder_exactly(const std::string& path);
    int fd_ = -1;
    std::error_code error_;
};

// Every name in the folder held open by that descriptor, of whatever kind;
// empty when it cannot be read. The descriptor's own offset is not moved.
std::vector<std::string> names_in_folder(int folder);

// The folder at path, found as resolve_path finds it ("" is the current
// directory). Every folder the tools write packets into is opened here: as
// root through open_directory's checks, for creating (root's refusals are
// the error then).
Folder open_folder(std::string_view path);

// The folder at exactly that path, its last name never a link: for a folder
// the program made itself (a private one).
Folder open_folder_exactly(const std::string& path);

}  // namespace os
