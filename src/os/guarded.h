// How root finds a path in a tree that other accounts may write: one
// component at a time from a folder it holds open, never through a link
// but one that root made in a folder only root can write, never out of the
// main directory by "..". Used by the os files, the program search and the
// private folder while the process is root; nothing else includes it.
#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace os::guarded {

// True while the process is root: the rules here then apply.
bool active();

// A descriptor that closes itself.
class Fd {
  public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd();
    Fd(Fd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    Fd& operator=(Fd&& other) noexcept;
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    bool ok() const { return fd_ >= 0; }

  private:
    int fd_ = -1;
};

enum class Want { any, directory, regular };

// Where a walk ended: the folder holding the last entry, held open, and the
// entry's name there (empty when the path names the folder itself). A link
// root trusts has been followed: folder and name are its target's.
struct Found {
    Fd folder;
    std::string name;
    // The path as found, each name spelled as on disk and links kept, as the
    // non-root resolution spells it.
    std::string shown;
    // None when the last entry is there; no_such_file_or_directory when it
    // or a folder on the way is missing (folder is then usable only when
    // only the last entry is missing: missing_last); else why it was refused.
    std::error_code error;
    bool missing_last = false;
    bool via_link = false;  // the last entry was reached through a link
};

// Walks path. want is what the last component must be when its spelling
// differs from the name given (the exact name always wins); a path ending in
// '/' names a folder. Without follow_last a link as the last entry is the
// entry found, whoever made it.
Found walk(std::string_view path, Want want, bool follow_last = true);

// The names between the separators ('/' or '\\') of a path, empty ones left out.
std::vector<std::string> split_path(std::string_view path);

// Whether st (as stat or lstat gave it) is of the kind wanted.
bool kind_fits(const struct stat& st, Want want);

// The entry itself (lstat) at a walk's end; false when there is none.
bool entry_stat(const Found& found, struct stat& st);

// Whether root follows a link found in that folder (st: the link's own).
bool trusted_link(int folder, const struct stat& link);
// A folder nobody but root can write.
bool trusted_folder(const struct stat& folder);

// A folder root may pass through on its way to a program: root's, and
// either no other account can write it or it is sticky (then only root can
// take away or rename what root made in it).
bool safe_step(const struct stat& folder);

// The program at path as root may start it: held open (O_PATH) once found
// through root's walk, when the file is root's and no other account can
// write it, the folder it stands in is root's alone, and every folder above,
// up to /, is safe_step (the per-step rule of a safe path resolution).
// Otherwise no descriptor and why not ("is writable by others", "is below
// /srv/bbs, which others can write").
struct Program {
    Fd fd;
    std::string refusal;
};
Program open_program(const std::string& path);

// Why root may not use the folder held open as one only root can change, or
// empty: it and every folder above it are safe_step ("is below /srv/bbs,
// which is not root's", "can be written by others").
std::string folder_distrust(int folder);

// Why root must not start the program at path, or empty when it may:
// open_program's refusal.
std::string program_distrust(const std::string& path);

}  // namespace os::guarded
