/*
 * Works on a folder's entries by passing its held descriptor and a single name to the *at system
 * calls, so no path is resolved again after the opening. open_folder, open_folder_exactly and
 * make_folder fill fd_ or leave it at -1 with the reason in error_. Operations test fd_ and then
 * the name before they reach the system, and report failure in their return value. names_in_folder
 * does the listing both for Folder::names and for the recursive removal behind remove_all.
 */
#include "os/folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>

namespace os {

namespace {

constexpr int kNameTries = 100;
constexpr std::string_view kNameLetters = "abcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kRandomLetters = 6;

std::string random_letters() {
    static std::random_device device;
    // Both bounds are included, so the last index is 35 for the 36 letters; a bound of size()
    // could read past the end.
    std::uniform_int_distribution<std::size_t> pick(0, kNameLetters.size() - 1);
    std::string letters;
    for (std::size_t i = 0; i < kRandomLetters; ++i)
        letters += kNameLetters[pick(device)];
    return letters;
}

// Refusing a slash keeps a name from leading out of the folder: openat and its kin ignore the
// descriptor for an absolute path, and would walk down "a/b". "." and ".." would name the folder
// itself or its parent.
bool valid_name(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
}

std::error_code bad_name() {
    return std::make_error_code(std::errc::invalid_argument);
}

}  // namespace

Folder::~Folder() {
    if (fd_ >= 0)
        ::close(fd_);
}

Folder::Folder(Folder&& other) noexcept : fd_(other.fd_), error_(other.error_) {
    // The descriptor has one owner; left in both, it would be closed twice, the second time
    // perhaps after its number was reused.
    other.fd_ = -1;
}

Folder& Folder::operator=(Folder&& other) noexcept {
    // Without this test a self-move would close the descriptor and then keep its dead number.
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = other.fd_;
        error_ = other.error_;
        other.fd_ = -1;
    }
    return *this;
}

std::vector<std::string> Folder::names() const {
    return fd_ < 0 ? std::vector<std::string>() : names_in_folder(fd_);
}

std::vector<std::string> names_in_folder(int folder) {
    std::vector<std::string> names;
    // A descriptor of its own: closedir closes it, and reading moves its offset.
    const int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return names;
    // On success the stream owns fd, so only the failure branch closes it directly.
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        ::close(fd);
        return names;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..")
            names.emplace_back(name);
    }
    ::closedir(dir);
    return names;
}

EntryKind Folder::kind(std::string_view name) const {
    struct stat st {};
    if (fd_ < 0 || !valid_name(name) ||
        ::fstatat(fd_, std::string(name).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return EntryKind::none;
    // A link counts as other even when it points to a regular file, because the stat looked at the
    // link itself.
    return S_ISREG(st.st_mode) ? EntryKind::regular : EntryKind::other;
}

std::optional<std::chrono::system_clock::time_point> Folder::modified(std::string_view name) const {
    struct stat st {};
    if (fd_ < 0 || !valid_name(name) ||
        ::fstatat(fd_, std::string(name).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    // The nanoseconds count forward from the second, also before 1970: -1 s and 500000000 ns give
    // half a second before the epoch.
    return std::chrono::system_clock::time_point(std::chrono::seconds(st.st_mtim.tv_sec) +
                                                 std::chrono::nanoseconds(st.st_mtim.tv_nsec));
}

File Folder::open(std::string_view name, OpenMode mode) const {
    if (fd_ < 0)
        return File(std::make_error_code(std::errc::bad_file_descriptor));
    if (!valid_name(name))
        return File(bad_name());
    const bool reading = mode == OpenMode::read_only || mode == OpenMode::read_only_no_link;
    // O_NONBLOCK keeps a FIFO from stalling the open; fstat then refuses it.
    const int fd =
        ::openat(fd_, std::string(name).c_str(),
                 (reading ? O_RDONLY : O_RDWR) | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return File(last_error());
    return File::regular_only(fd, fd_);
}

File Folder::create_new(std::string_view prefix, std::string_view suffix, std::string& name) const {
    if (fd_ < 0)
        return File(std::make_error_code(std::errc::bad_file_descriptor));
    // Only a taken name leads to another try, since a fresh name would not cure other errors.
    // After 100 taken names the result is file_exists. `name` is overwritten on each try, so after
    // a failure it may hold somebody else's entry: use it only when the File is open.
    for (int attempt = 0; attempt < kNameTries; ++attempt) {
        name = std::string(prefix) + random_letters() + std::string(suffix);
        if (!valid_name(name))
            return File(bad_name());
        // O_EXCL makes the test for the name and the creation one step, so two processes picking
        // the same letters cannot both get the file; even a dangling link counts as taken.
        const int fd = ::openat(
            fd_, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0644);
        if (fd >= 0)
            return File(fd);
        if (errno != EEXIST)
            return File(last_error());
    }
    return File(std::make_error_code(std::errc::file_exists));
}

File Folder::create_exactly(std::string_view name, unsigned mode) const {
    if (fd_ < 0)
        return File(std::make_error_code(std::errc::bad_file_descriptor));
    if (!valid_name(name))
        return File(bad_name());
    // The umask takes bits away from mode: 0666 under umask 022 gives 0644.
    const int fd = ::openat(fd_, std::string(name).c_str(),
                            O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, mode);
    if (fd < 0)
        return File(last_error());
    return File(fd);
}

Status Folder::link(std::string_view from, std::string_view to) const {
    if (fd_ < 0)
        return std::make_error_code(std::errc::bad_file_descriptor);
    if (!valid_name(from) || !valid_name(to))
        return bad_name();
    if (::linkat(fd_, std::string(from).c_str(), fd_, std::string(to).c_str(), 0) != 0)
        return last_error();
    return {};
}

Folder Folder::make_folder(std::string_view prefix, unsigned mode, std::string& name) const {
    Folder made;
    made.error_ = std::make_error_code(std::errc::bad_file_descriptor);
    if (fd_ < 0)
        return made;
    for (int attempt = 0; attempt < kNameTries; ++attempt) {
        name = std::string(prefix) + random_letters();
        if (!valid_name(name)) {
            made.error_ = bad_name();
            return made;
        }
        if (::mkdirat(fd_, name.c_str(), mode) != 0) {
            // Stored before the retry, so that when every try meets a taken name the caller still
            // learns why.
            made.error_ = last_error();
            if (errno == EEXIST)
                continue;
            return made;
        }
        made.fd_ = ::openat(fd_, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // Success clears the error left by earlier tries. On failure the error is read here,
        // before unlinkat below can change errno.
        made.error_ = made.fd_ < 0 ? last_error() : std::error_code();
        if (made.fd_ < 0)
            ::unlinkat(fd_, name.c_str(), AT_REMOVEDIR);
        return made;
    }
    return made;
}

Status Folder::remove_folder(std::string_view name) const {
    if (fd_ < 0)
        return std::make_error_code(std::errc::bad_file_descriptor);
    if (!valid_name(name))
        return bad_name();
    if (::unlinkat(fd_, std::string(name).c_str(), AT_REMOVEDIR) != 0)
        return last_error();
    return {};
}

namespace {

// The folder's entry `name` and, a folder, all in it; depth folders more at most.
std::error_code remove_entry(int folder, const std::string& name, int depth) {
    // Unlinking comes first, so files and links go without a stat and a link is never entered. For
    // a folder Linux answers EISDIR and POSIX names EPERM; only these two lead on to the folder
    // steps.
    if (::unlinkat(folder, name.c_str(), 0) == 0)
        return {};
    if (errno != EISDIR && errno != EPERM)
        return last_error();
    // remove_all starts at 16 and each level passes one less, so a folder 16 levels below the
    // named one arrives with 0 and is left, and with it the folders above that hold it.
    if (depth == 0)
        return std::make_error_code(std::errc::directory_not_empty);
    const int inner =
        ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (inner < 0)
        return last_error();
    std::error_code first;
    // The names are all read before the first removal, so deleting does not disturb the listing. A
    // failure does not stop the loop: the rest is still removed and the first error is kept.
    for (const std::string& entry : names_in_folder(inner)) {
        if (const std::error_code failed = remove_entry(inner, entry, depth - 1); failed && !first)
            first = failed;
    }
    ::close(inner);
    // Tried even after a failure inside, but its error counts only when there was none before, as
    // "not empty" would merely hide the cause.
    if (::unlinkat(folder, name.c_str(), AT_REMOVEDIR) != 0 && !first)
        first = last_error();
    return first;
}

}  // namespace

Status Folder::remove_all(std::string_view name) const {
    if (fd_ < 0)
        return std::make_error_code(std::errc::bad_file_descriptor);
    if (!valid_name(name))
        return bad_name();
    return remove_entry(fd_, std::string(name), kRemoveDepth);
}

Status Folder::remove(std::string_view name) const {
    if (fd_ < 0)
        return std::make_error_code(std::errc::bad_file_descriptor);
    if (!valid_name(name))
        return bad_name();
    if (::unlinkat(fd_, std::string(name).c_str(), 0) != 0)
        return last_error();
    return {};
}

bool Folder::names_file(std::string_view name, const File& file) const {
    struct stat named {};
    struct stat open {};
    if (fd_ < 0 || !file.is_open() || !valid_name(name) || ::fstat(file.fd(), &open) != 0 ||
        ::fstatat(fd_, std::string(name).c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    // Inode numbers are unique only within one device, so both must match. A link count of zero
    // means the open file has no name left.
    return open.st_nlink > 0 && open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

Status Folder::sync() const {
    if (fd_ < 0)
        return std::make_error_code(std::errc::bad_file_descriptor);
    // EINVAL: a file system that has nothing to flush for a folder.
    if (::fsync(fd_) != 0 && errno != EINVAL)
        return last_error();
    return {};
}

Folder open_folder(std::string_view path) {
    Folder folder;
    // As root, the walk that checks every link on the way, and the refusal of
    // an absolute folder root does not own: packets are made in it.
    const Result<int> opened = open_directory(path, true);
    // The descriptor passes to the Folder, whose destructor closes it.
    if (opened)
        folder.fd_ = opened.value;
    else
        folder.error_ = opened.error;
    return folder;
}

Folder open_folder_exactly(const std::string& path) {
    Folder folder;
    // O_NOFOLLOW guards the last name only; links earlier in the path are followed.
    folder.fd_ = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder.fd_ < 0)
        folder.error_ = last_error();
    return folder;
}

}  // namespace os
