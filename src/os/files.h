// Files and directories with DOS name semantics on Linux: fixed names and
// paths read from WWIV's files match in any letter case, folder by folder,
// an exact match winning; a file the program creates gets exactly its name.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "os/result.h"

namespace os {

// A directory prefix as stored by WWIV (e.g. "data", "C:\WWIV\NET\",
// "testnet/"): backslashes become '/', and a separator is appended when a
// non-empty prefix lacks one. An empty prefix stays empty (current directory).
std::string wwiv_prefix(std::string_view stored);

// Finds the path on disk: each existing component is matched exactly, or
// else case-insensitively (the first such name in byte order); the
// components from the first one that is not found on are kept as given.
// The result names what to open or create.
std::string resolve_path(std::string_view path);

// True when a regular file of that name exists (in any letter case).
bool file_exists(std::string_view path);

// The path on disk of a regular file whose name is exactly the last component
// of path, its folders found as resolve_path finds them; empty when there is
// none. For the files that WWIV 5 opens under one spelling only.
std::string exact_file(std::string_view path);

// Why exact_file finds no file there: missing (is_missing) when nothing
// stands under exactly that name (a link leading nowhere included), else
// what stands there instead ("It is a FIFO, not a regular file"), why it
// cannot be opened ("Permission denied") or root's refusal. Success when
// exact_file finds it. A file of WWIV's that is there but unusable is then
// told as such, never passed over as missing.
Status exact_file_status(std::string_view path);

// How every file the tools read is said to fail, after its name and ": ",
// with the system's reason, root's refusal or what stands there instead of
// a regular file: "cannot be opened for reading: Permission denied",
// "cannot be opened for reading: It is a FIFO, not a regular file", and
// once open "cannot be read: Input/output error".
std::string cannot_open_text(const std::error_code& error);
std::string cannot_read_text(const std::error_code& error);

// Why a file could not be read to its end, kept until it is told: the
// failure, and whether the file was open by then. No error: it ended before
// its length said.
struct ReadFailure {
    std::error_code error;
    bool opened = false;
    // cannot_open_text or cannot_read_text, or "could not be read to its end".
    std::string text() const;
};

// True when the folder `directory_prefix` (resolved as above; empty is the
// current directory) holds a regular file whose name matches `pattern`
// case-insensitively; '*' stands for any run of characters, '?' for one.
bool find_first_matching(std::string_view directory_prefix, std::string_view pattern);

// Every name in the folder `directory_prefix` (resolved as above; empty is the
// current directory), of whatever kind: files, folders, links, FIFOs. Empty
// when the folder cannot be read.
std::vector<std::string> folder_names(std::string_view directory_prefix);

// The paths of all such files, sorted by name; paths that open_file opens.
std::vector<std::string> find_matching(std::string_view directory_prefix, std::string_view pattern);

// A folder found as resolve_path finds it, held open (O_DIRECTORY, for
// reading its names and making files in it with openat); the descriptor is
// the caller's to close. As root it is the folder the walk checked, link by
// link, and with for_creating one outside the main directory that root does
// not own is refused (Failure::folder_not_roots), as open_file refuses it.
Result<int> open_directory(std::string_view path, bool for_creating);

// Why root would not use the folder (one of root's refusals), or success:
// open_directory's verdict without keeping the folder open.
Status folder_refusal(std::string_view path, bool for_creating);

// True when the folder at path (found as open_folder finds it) is the main
// directory (the current one) or a folder below it; false when it is
// elsewhere or cannot be opened.
bool within_main_directory(std::string_view path);

// Removes a regular file (found as open_file finds it).
Status delete_file(std::string_view path);

enum class EntryKind { none, regular, other };
// What the path (resolved as open_file does) names, a symbolic link not
// followed: a link, FIFO, folder or device is `other`.
EntryKind entry_kind(std::string_view path);

// True when anything is there under exactly that path, a symbolic link not
// followed (so a dangling one counts): an EntryTest for find_entry.
bool is_entry(const std::string& path);

// What stands under exactly that path, a symbolic link followed or not.
struct EntryInfo {
    bool regular = false;
    unsigned mode = 0;  // the permission bits
    unsigned owner = 0;
    unsigned group = 0;
};
Result<EntryInfo> entry_info(const std::string& path, bool follow_link);

// The permissions a file created with `mode` gets under this process's umask.
unsigned mode_under_umask(unsigned mode);
bool running_as_root();

// Moves the file `from` to the name `to`, replacing what is there.
Status rename_file(const std::string& from, const std::string& to);
// Gives the file `from` the further name `to`; refuses (file_exists) when
// anything has that name, so nothing is ever replaced.
Status link_file(const std::string& from, const std::string& to);
// Flushes a folder's entries to disk; not every file system can, and then
// nothing is done.
void sync_folder(const std::string& folder);

enum class OpenMode {
    read_only,  // existing regular file
    // Existing regular file that is not a symbolic link: for a name others
    // could plant a link under (VORTX.TMP), so no other file is read instead.
    read_only_no_link,
    read_write,  // existing regular file, never truncated
    // Created with rw-r--r-- (less umask) when missing; never truncated; never
    // through a symbolic link, so nothing outside the folder is written.
    read_write_create
};

// An open file; closes itself. Refuses anything that is not a regular file.
// One that could not be opened says why (error()).
class File {
  public:
    File() = default;
    ~File();
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    bool is_open() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    // Why the open failed; none while open.
    const std::error_code& error() const { return error_; }
    std::string reason() const { return error_.message(); }

    // Reads up to size bytes: the count read (short at end of file, and up
    // to the failure on one).
    Result<std::size_t> read(void* buffer, std::size_t size);
    // Writes everything, or says why not.
    Status write_all(const void* data, std::size_t size);
    // Length in bytes (-1 on a failure).
    Result<std::int64_t> length() const;
    // Moves to the end: the new offset (-1 on a failure).
    Result<std::int64_t> seek_end();
    // Moves to offset from the start: the new offset (-1 on a failure).
    Result<std::int64_t> seek_to(std::int64_t offset);
    Status truncate(std::int64_t length);
    // The permission bits, and the owner and group (root may give a file away).
    Status set_mode(unsigned mode);
    Status set_owner(unsigned owner, unsigned group);
    // Everything written is on the disk before this returns.
    Status flush_to_disk();
    // Closes the file and says whether the close itself went well.
    Status close_checked();
    // True when it is root's and no other account can write it: what it
    // says, root may take as its own word.
    bool root_alone() const;
    // True while path (resolved as open_file does) still names this open file,
    // i.e. nobody has deleted or replaced it (by a link too) since it was opened.
    bool is_named(std::string_view path) const;
    void close();

  private:
    friend File open_file(std::string_view path, OpenMode mode);
    friend File open_source(std::string_view path);
    friend File create_unique_file(std::string& name);
    friend class Folder;
    explicit File(int fd) : fd_(fd) {}
    // The descriptor just opened, kept only when it is a regular file, and
    // made blocking again (it was opened O_NONBLOCK so that a FIFO can't hang
    // the open). As root, folder is the one it was opened in: a file of more
    // than one name there is refused unless only root can write the folder.
    // With streams_too a FIFO or character device is kept as well, without
    // blocking.
    static File regular_only(int fd, int folder, bool streams_too = false);
    // open_file's and open_source's opening.
    static File open_path(std::string_view path, OpenMode mode, bool streams_too);
    explicit File(std::error_code error) : error_(error) {}
    int fd_ = -1;
    std::error_code error_;
};

// Resolves the path (resolve_path) and opens it; a closed File on failure.
// As root, a file with more than one name in a folder another account can
// write is not opened (Failure::hard_link), whoever owns it.
File open_file(std::string_view path, OpenMode mode);

// Where a text named by the sysop comes from, opened once (found as
// open_file finds it, for reading) and read only through that opening: a
// regular file, or a FIFO, pipe or character device (/dev/stdin, a shell's
// <(...)), opened without waiting for a writer and kept non-blocking. A
// folder is refused as no regular file.
File open_source(std::string_view path);

// A source read to its end, or as far as it may be: the first `keep` bytes
// kept, the rest counted up to `bound` bytes in all (a regular file's further
// length is had from its size), so neither memory nor time is spent on a
// source without end (/dev/zero).
struct SourceText {
    std::string bytes;
    std::uint64_t total = 0;  // the bytes the source held, as far as they were counted
    bool past_bound = false;  // counting stopped at the bound: it holds more
    bool timed_out = false;   // a stream gave nothing for the whole patience
    std::error_code error;    // a read failed
};
// A stream that gives nothing is waited for up to `patience` each time;
// `waiting` is called once, when the first wait begins, so that it can be
// said. A FIFO that no program opens to write is such a stream.
SourceText read_source(File& file, std::size_t keep, std::uint64_t bound,
                       std::chrono::milliseconds patience, const std::function<void()>& waiting);

// Creates and opens, for reading and writing, a new file (mode rw-------)
// under a name nobody could have taken: name ends in "XXXXXX", which becomes
// the name made.
File create_unique_file(std::string& name);

// A regular file read whole (found as open_file finds it), unless it is
// larger than limit bytes; then only its length is told.
struct WholeFile {
    enum Failure { none, cannot_open, cannot_read, too_large };
    Failure failure = none;
    std::string bytes;        // with none
    std::int64_t length = 0;  // with none and too_large
    std::error_code error;    // with cannot_open and cannot_read: the system's reason
    bool root_alone = false;  // with none: File::root_alone of what was read
};
WholeFile read_whole_file(std::string_view path,
                          std::int64_t limit = std::numeric_limits<std::int64_t>::max());

}  // namespace os
