#include "os/guarded.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "os/folder.h"
#include "os/names.h"
#include "os/result.h"

namespace os::guarded {

namespace {

// As the kernel allows in one path.
constexpr int kMaxLinks = 40;
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

bool is_separator(char c) {
    return c == '/' || c == '\\';
}

std::error_code errno_code(int error) {
    return {error, std::generic_category()};
}

// A link fits any kind here: followed or refused, it is the entry the name
// stands for.
bool entry_fits(int folder, const std::string& name, Want want) {
    struct stat st {};
    if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    return S_ISLNK(st.st_mode) || kind_fits(st, want);
}

// The entry of the folder that part stands for, as find_entry chooses it.
std::string lookup(int folder, const std::string& part, Want want) {
    if (entry_fits(folder, part, want))
        return part;
    const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0)
        return {};
    DIR* d = ::fdopendir(listing);
    if (d == nullptr) {
        ::close(listing);
        return {};
    }
    std::string best;
    while (const dirent* entry = ::readdir(d)) {
        const std::string_view candidate = entry->d_name;
        if (candidate == "." || candidate == ".." || !same_ignoring_case(candidate, part))
            continue;
        if (!best.empty() && candidate >= best)
            continue;
        if (entry_fits(folder, std::string(candidate), want))
            best = std::string(candidate);
    }
    ::closedir(d);
    // None of the kind wanted: the name as given is the entry, as the lookup
    // without root's walk takes it, so that a folder or FIFO where a file was
    // wanted is opened and refused as what it is, not taken for a missing one.
    struct stat st {};
    if (best.empty() && ::fstatat(folder, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        return part;
    return best;
}

Fd open_root() {
    return Fd(::open("/", kFolderFlags));
}

Fd duplicate(int fd) {
    return Fd(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
}

// A folder held open on the way, and whether a link led to it (then the
// folder before it on the way is not its parent).
struct Place {
    Fd fd;
    bool via_link = false;
};

bool same_folder(int a, int b) {
    struct stat sa {};
    struct stat sb {};
    return ::fstat(a, &sa) == 0 && ::fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

struct Walker {
    int links_left = kMaxLinks;
    bool follow_last = true;

    // Walks parts from start; all of them folders when all_folders.
    Found walk_parts(Fd start, const std::vector<std::string>& parts, bool all_folders, Want want,
                     std::string* shown);
    // The place a trusted link in folder leads to.
    Found follow(int folder, const std::string& name, bool as_folder, Want want);
};

Found Walker::follow(int folder, const std::string& name, bool as_folder, Want want) {
    Found found;
    if (--links_left < 0) {
        found.error = errno_code(ELOOP);
        return found;
    }
    std::vector<char> target(4096);
    const ssize_t length = ::readlinkat(folder, name.c_str(), target.data(), target.size());
    if (length < 0 || static_cast<std::size_t>(length) >= target.size()) {
        found.error = length < 0 ? last_error() : errno_code(ENAMETOOLONG);
        return found;
    }
    const std::string_view text(target.data(), static_cast<std::size_t>(length));
    Fd start = !text.empty() && text.front() == '/' ? open_root() : duplicate(folder);
    if (!start.ok()) {
        found.error = last_error();
        return found;
    }
    const bool ends_in_folder = as_folder || (!text.empty() && text.back() == '/');
    // A link's target is the system's path: only '/' separates its names.
    std::vector<std::string> parts;
    for (std::size_t from = 0; from <= text.size();) {
        const std::size_t to = std::min(text.find('/', from), text.size());
        if (to > from)
            parts.emplace_back(text.substr(from, to - from));
        from = to + 1;
    }
    return walk_parts(std::move(start), parts, ends_in_folder, want, nullptr);
}

Found Walker::walk_parts(Fd start, const std::vector<std::string>& parts, bool all_folders,
                         Want want, std::string* shown) {
    Found found;
    std::vector<Place> places;
    places.push_back({std::move(start), false});
    const auto keep_rest = [&](std::size_t from) {
        for (std::size_t j = from; shown != nullptr && j < parts.size(); ++j)
            *shown = join_path(*shown, parts[j]);
    };
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::string& part = parts[i];
        const bool last = i + 1 == parts.size();
        if (part == "." || part == "..") {
            if (shown != nullptr)
                *shown = join_path(*shown, part);
            if (part == ".")
                continue;
            // The folder's own parent, as the system takes "..". One entered
            // from the folder before it must lead back there: were it moved
            // meanwhile, ".." would lead wherever it was moved to.
            Fd parent(::openat(places.back().fd.get(), "..", kFolderFlags));
            if (!parent.ok()) {
                found.error = last_error();
                return found;
            }
            if (places.size() > 1 && !places.back().via_link) {
                if (!same_folder(parent.get(), places[places.size() - 2].fd.get())) {
                    found.error = make_error_code(Failure::replaced_meanwhile);
                    return found;
                }
                places.pop_back();
            } else {
                places.back() = {std::move(parent), true};
            }
            continue;
        }
        const bool as_folder = !last || all_folders;
        const int here = places.back().fd.get();
        const std::string name = lookup(here, part, as_folder ? Want::directory : want);
        if (name.empty()) {
            found.error = errno_code(ENOENT);
            found.missing_last = last && !as_folder;
            found.name = part;
            found.folder = std::move(places.back().fd);
            keep_rest(i);
            return found;
        }
        if (shown != nullptr)
            *shown = join_path(*shown, name);
        struct stat st {};
        if (::fstatat(here, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            found.error = last_error();
            keep_rest(i + 1);
            return found;
        }
        if (S_ISLNK(st.st_mode) && (as_folder || follow_last)) {
            if (!trusted_link(here, st)) {
                found.error = make_error_code(Failure::untrusted_link);
                found.name = name;
                found.folder = std::move(places.back().fd);
                keep_rest(i + 1);
                return found;
            }
            Found target = follow(here, name, as_folder, want);
            if (!as_folder || target.error) {
                keep_rest(i + 1);
                target.via_link = true;
                return target;
            }
            places.push_back({std::move(target.folder), true});
            continue;
        }
        if (!as_folder) {
            found.folder = std::move(places.back().fd);
            found.name = name;
            return found;
        }
        Fd next(::openat(here, name.c_str(), kFolderFlags));
        if (!next.ok()) {
            // Replaced by a link since it was looked at: refused as one.
            found.error = errno == ELOOP ? make_error_code(Failure::untrusted_link) : last_error();
            keep_rest(i + 1);
            return found;
        }
        places.push_back({std::move(next), false});
    }
    found.folder = std::move(places.back().fd);
    return found;
}

// True when a relative path's ".." would climb above where it starts.
bool climbs_out(const std::vector<std::string>& parts) {
    int depth = 0;
    for (const std::string& part : parts) {
        if (part == "..") {
            if (--depth < 0)
                return true;
        } else if (part != ".") {
            ++depth;
        }
    }
    return false;
}

}  // namespace

bool active() {
    return ::geteuid() == 0;
}

std::vector<std::string> split_path(std::string_view path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || is_separator(path[i])) {
            if (i > start)
                parts.emplace_back(path.substr(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

bool kind_fits(const struct stat& st, Want want) {
    switch (want) {
        case Want::directory:
            return S_ISDIR(st.st_mode);
        case Want::regular:
            return S_ISREG(st.st_mode);
        case Want::any:
            break;
    }
    return true;
}

Fd::~Fd() {
    if (fd_ >= 0)
        ::close(fd_);
}

Fd& Fd::operator=(Fd&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

bool trusted_folder(const struct stat& folder) {
    // Group root holds root alone; any other group's write, or everyone's
    // (the sticky /tmp too), lets another account put a name there.
    return folder.st_uid == 0 && (folder.st_mode & S_IWOTH) == 0 &&
           ((folder.st_mode & S_IWGRP) == 0 || folder.st_gid == 0);
}

bool trusted_link(int folder, const struct stat& link) {
    struct stat st {};
    return link.st_uid == 0 && ::fstat(folder, &st) == 0 && trusted_folder(st);
}

Found walk(std::string_view path, Want want, bool follow_last) {
    const std::vector<std::string> parts = split_path(path);
    const bool absolute = !path.empty() && is_separator(path.front());
    Found found;
    std::string shown;
    if (absolute)
        shown.push_back('/');
    if (!absolute && climbs_out(parts)) {
        found.error = make_error_code(Failure::leaves_main_directory);
        for (const std::string& part : parts)
            shown = join_path(shown, part);
        if (!path.empty() && is_separator(path.back()))
            shown += '/';
        found.shown = std::move(shown);
        return found;
    }
    Fd start = absolute ? open_root() : Fd(::open(".", kFolderFlags));
    if (!start.ok()) {
        found.error = last_error();
        return found;
    }
    const bool trailing = !path.empty() && is_separator(path.back());
    Walker walker;
    walker.follow_last = follow_last;
    found = walker.walk_parts(std::move(start), parts, trailing, want, &shown);
    if (trailing && !shown.empty() && shown.back() != '/')
        shown += '/';
    found.shown = std::move(shown);
    return found;
}

bool entry_stat(const Found& found, struct stat& st) {
    if (found.error || !found.folder.ok())
        return false;
    if (found.name.empty())
        return ::fstat(found.folder.get(), &st) == 0;
    return ::fstatat(found.folder.get(), found.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

bool safe_step(const struct stat& folder) {
    return S_ISDIR(folder.st_mode) && folder.st_uid == 0 &&
           (trusted_folder(folder) || (folder.st_mode & S_ISVTX) != 0);
}

namespace {

bool same_entry(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The name under which folder holds the entry st; empty when none does now.
std::string name_in(int folder, const struct stat& st) {
    for (const std::string& name : names_in_folder(folder)) {
        struct stat entry {};
        if (::fstatat(folder, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 &&
            same_entry(entry, st))
            return name;
    }
    return {};
}

// The path of the folder held open, from / down, as its ".." entries lead.
std::string path_of(int folder) {
    std::vector<std::string> names;
    Fd here = duplicate(folder);
    for (int depth = 0; here.ok() && depth < 256; ++depth) {
        struct stat st {};
        Fd parent(::openat(here.get(), "..", kFolderFlags));
        struct stat above {};
        if (::fstat(here.get(), &st) != 0 || !parent.ok() || ::fstat(parent.get(), &above) != 0 ||
            same_entry(st, above))
            break;
        const std::string name = name_in(parent.get(), st);
        names.push_back(name.empty() ? "?" : name);
        here = std::move(parent);
    }
    std::string path;
    for (auto name = names.rbegin(); name != names.rend(); ++name)
        path += "/" + *name;
    return path.empty() ? "/" : path;
}

// Why root may not use the folder held open, looking at it and every folder
// above it up to /; empty when none stands in the way. With strict, the
// folder itself must be root's alone (a program's): else it may be sticky.
std::string chain_refusal(int folder, bool strict) {
    struct stat st {};
    if (::fstat(folder, &st) != 0)
        return "cannot be looked at";
    if (strict ? !trusted_folder(st) : !safe_step(st))
        return "is in a folder others can write";
    Fd here = duplicate(folder);
    for (int depth = 0; depth < 4096; ++depth) {
        Fd parent(::openat(here.get(), "..", kFolderFlags));
        struct stat above {};
        if (!parent.ok() || ::fstat(parent.get(), &above) != 0)
            return "cannot be looked at";
        if (same_entry(st, above))
            return {};
        if (!safe_step(above))
            return "is below " + path_of(parent.get()) +
                   (above.st_uid != 0 ? ", which is not root's" : ", which others can write");
        here = std::move(parent);
        st = above;
    }
    return "cannot be looked at";
}

}  // namespace

Program open_program(const std::string& path) {
    Program program;
    const Found found = walk(path, Want::regular);
    if (found.error == make_error_code(Failure::untrusted_link)) {
        program.refusal = "is a link others could have made";
        return program;
    }
    struct stat file {};
    if (found.error || found.name.empty()) {
        program.refusal = "cannot be looked at";
        return program;
    }
    // A link put there since is not followed; O_NONBLOCK: nor does a FIFO
    // hold the open up. Read, to tell a script from a program.
    Fd opened(::openat(found.folder.get(), found.name.c_str(),
                       O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!opened.ok() || ::fstat(opened.get(), &file) != 0 || !S_ISREG(file.st_mode)) {
        program.refusal = "cannot be looked at";
        return program;
    }
    program.refusal = chain_refusal(found.folder.get(), true);
    if (program.refusal.empty() && file.st_uid != 0)
        program.refusal = "belongs to another account";
    if (program.refusal.empty() && !trusted_folder(file))
        program.refusal = "is writable by others";
    if (program.refusal.empty())
        program.fd = std::move(opened);
    return program;
}

std::string folder_distrust(int folder) {
    struct stat st {};
    if (::fstat(folder, &st) != 0)
        return "cannot be looked at";
    if (!safe_step(st))
        return st.st_uid != 0 ? "is not root's" : "can be written by others";
    const std::string above = chain_refusal(folder, false);
    return above;
}

std::string program_distrust(const std::string& path) {
    if (!active())
        return {};
    return open_program(path).refusal;
}

}  // namespace os::guarded
