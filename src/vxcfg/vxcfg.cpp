// vxcfg: writes VORTX.CFG, the configuration file that vortelix requires, in
// the BBS's main directory. It links WWIV's formats only (no screen library),
// and reads the BBS's configuration through them, so that its warnings say
// what vortelix would do.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "os/names.h"
#include "wwiv/config.h"

#ifndef VXCFG_VERSION
#define VXCFG_VERSION "0.92"
#endif

namespace {

constexpr std::string_view kProgramFile = "VORTX.CFG";
constexpr std::string_view kBbsConfigFile = "CONFIG.DAT";
// WWIV 5's file, which it (and vortelix) takes over CONFIG.DAT, under exactly
// this name.
constexpr std::string_view kConfigJsonFile = wwiv::kConfigJsonName;
constexpr std::size_t kProgramConfigSize = 2048;
constexpr std::string_view kSignature = "VORTXCFG";
constexpr std::uint16_t kFormatVersion = 1;

enum ExitCode : int {
    kExitWritten = 0,
    kExitLeftAlone = 1,
    kExitUsage = 2,
    kExitNotBbsDirectory = 3,
    kExitWriteFailed = 4,
};

constexpr std::string_view kHelpText =
    "Usage: vxcfg [--force]\n"
    "\n"
    "Writes VORTX.CFG, the configuration file that vortelix requires, in the\n"
    "current directory, which must be the BBS's main directory (the one that\n"
    "holds WWIV 5's config.json, or WWIV's CONFIG.DAT in any letter case).\n"
    "\n"
    "An existing VORTX.CFG (in any letter case) is left as it is unless --force\n"
    "is given. The file is written to a temporary file in the same directory and\n"
    "then renamed into place, so a failure leaves any old file whole.\n"
    "\n"
    "Options:\n"
    "  -f, --force    replace an existing VORTX.CFG (it keeps its name)\n"
    "  -h, --help     show this text and exit\n"
    "  -V, --version  show the version and exit\n"
    "\n"
    "Exit status:\n"
    "  0  VORTX.CFG was written (or --help, --version)\n"
    "  1  VORTX.CFG already exists and was left as it is\n"
    "  2  bad command line\n"
    "  3  not a BBS main directory: no config.json or CONFIG.DAT here\n"
    "  4  VORTX.CFG could not be written; any old file is unchanged\n";

void say(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
}

void complain(std::string_view text) {
    std::fputs("vxcfg: ", stderr);
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fputc('\n', stderr);
}

std::string errno_text(int error) {
    return std::strerror(error);
}

bool is_entry(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

// The entry of the current directory called `name` in any letter case, of
// any kind; an exact match wins, and among several other spellings the first
// in byte order, so that repeated runs pick the same one.
std::optional<std::string> find_entry(std::string_view name) {
    std::string found = os::find_entry("", name, is_entry);
    if (found.empty()) {
        return std::nullopt;
    }
    return found;
}

bool is_regular_file(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::vector<unsigned char> read_head(const std::string& path, std::size_t size) {
    std::vector<unsigned char> bytes(size);
    std::size_t got = 0;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        while (got < size) {
            ssize_t n = read(fd, bytes.data() + got, size - got);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                break;
            }
            got += static_cast<std::size_t>(n);
        }
        close(fd);
    }
    bytes.resize(got);
    return bytes;
}

// Warns, without failing, when vortelix would stop before it gets to its own
// file: the configuration is loaded exactly as vortelix loads it.
void check_data_directory(const std::string& bbs_config_name) {
    wwiv::Configuration config;
    const wwiv::LoadResult loaded = wwiv::load_bbs_configuration(config);
    const std::string stops = "; vortelix will stop with exit code 2 until ";
    switch (loaded.status) {
        case wwiv::LoadStatus::bbs_config_invalid:
        case wwiv::LoadStatus::networks_invalid:
            complain("warning: " + loaded.file + ": " + loaded.problem + stops + "it is mended.");
            return;
        case wwiv::LoadStatus::networks_missing: {
            const std::string data_directory = config.bbs.data_directory();
            const std::string where =
                data_directory.empty()
                    ? "the current directory (" + bbs_config_name + " names no data directory)"
                    : "the data directory \"" + data_directory + "\" that " + bbs_config_name +
                          " names";
            complain("warning: NETWORKS.DAT not found, nor " +
                     std::string(wwiv::kNetworksJsonName) + ", in " + where + stops +
                     "one is there.");
            return;
        }
        default:
            // VORTX.CFG is this tool's business, and the BBS configuration was
            // found before; memory does not run out on a few kilobytes.
            return;
    }
}

std::vector<unsigned char> program_config_image() {
    std::vector<unsigned char> image(kProgramConfigSize, 0);
    std::copy(kSignature.begin(), kSignature.end(), image.begin());
    image[kSignature.size()] = static_cast<unsigned char>(kFormatVersion & 0xFF);
    image[kSignature.size() + 1] = static_cast<unsigned char>(kFormatVersion >> 8);
    return image;
}

// What the existing file is, for the message that leaves it alone.
std::string describe_existing(const std::string& name) {
    struct stat info {};
    if (lstat(name.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return " is there but is not a regular file";
    }
    std::vector<unsigned char> head = read_head(name, kSignature.size() + 2);
    std::string text = " already exists";
    if (head.size() == kSignature.size() + 2 &&
        std::equal(kSignature.begin(), kSignature.end(), head.begin())) {
        text += " (written by vxcfg, format " + std::to_string(head[8] | head[9] << 8) + ")";
    } else {
        text += " (not in vxcfg's layout; vortelix only needs it to exist)";
    }
    int fd = open(name.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        text += ", but it cannot be opened for reading and writing (" + errno_text(errno) +
                "), so vortelix will stop with exit code 3";
    } else {
        close(fd);
    }
    return text;
}

bool write_all(int fd, const std::vector<unsigned char>& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            if (n == 0) {
                errno = EIO;
            }
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

void sync_directory() {
    int fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);  // not every file system can; the rename itself has happened
        close(fd);
    }
}

mode_t current_umask() {
    mode_t mask = umask(0);
    umask(mask);
    return mask;
}

struct WriteResult {
    bool ok = false;
    bool appeared = false;  // another VORTX.CFG came into being meanwhile
    std::string error;
};

// Writes the image to a temporary file next to `target`, flushes it to disk and
// moves it into place. Replacing: rename over the old file, whose contents are
// never touched. Creating: a hard link, which fails rather than replace a file
// that has appeared since the check.
WriteResult write_program_config(const std::string& target, bool replacing,
                                 const struct stat* old_info, const struct stat& owner_info) {
    WriteResult result;
    std::string temp_name = ".vxcfg-XXXXXX";
    int fd = mkstemp(temp_name.data());
    if (fd < 0) {
        result.error = "cannot create a temporary file in this directory: " + errno_text(errno);
        return result;
    }
    auto fail = [&](std::string what) {
        int error = errno;
        if (fd >= 0) {
            close(fd);
        }
        unlink(temp_name.c_str());
        result.error = std::move(what) + ": " + errno_text(error);
        return result;
    };

    mode_t mode =
        replacing ? ((old_info->st_mode & 07777) | S_IRUSR | S_IWUSR) : (0666 & ~current_umask());
    if (fchmod(fd, mode) != 0) {
        return fail("cannot set the permissions of the temporary file");
    }
    if (geteuid() == 0) {
        // Run as root, the file belongs to whoever owns the BBS files (or the
        // file it replaces), so that vortelix, run as the sysop, can open it
        // for reading and writing.
        const struct stat& owner = replacing ? *old_info : owner_info;
        (void)fchown(fd, owner.st_uid, owner.st_gid);
    }
    if (!write_all(fd, program_config_image())) {
        return fail("cannot write the temporary file");
    }
    if (fsync(fd) != 0) {
        return fail("cannot flush the temporary file to disk");
    }
    int closing = close(fd);
    fd = -1;
    if (closing != 0) {
        return fail("cannot close the temporary file");
    }

    if (replacing) {
        if (rename(temp_name.c_str(), target.c_str()) != 0) {
            return fail("cannot rename the temporary file to " + target);
        }
    } else if (link(temp_name.c_str(), target.c_str()) == 0) {
        unlink(temp_name.c_str());
    } else if (errno == EEXIST) {
        unlink(temp_name.c_str());
        result.appeared = true;
        return result;
    } else if (errno == EPERM || errno == ENOTSUP || errno == EOPNOTSUPP || errno == EMLINK) {
        // A file system without hard links: check once more, then rename.
        if (find_entry(kProgramFile)) {
            unlink(temp_name.c_str());
            result.appeared = true;
            return result;
        }
        if (rename(temp_name.c_str(), target.c_str()) != 0) {
            return fail("cannot rename the temporary file to " + target);
        }
    } else {
        return fail("cannot put the new file in place as " + target);
    }
    sync_directory();
    result.ok = true;
    return result;
}

std::string current_directory() {
    std::vector<char> buffer(4096);
    while (getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) {
            return ".";
        }
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

}  // namespace

int main(int argc, char** argv) {
    bool force = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "-f" || arg == "--force") {
            force = true;
        } else if (arg == "-h" || arg == "--help") {
            say(kHelpText);
            return kExitWritten;
        } else if (arg == "-V" || arg == "--version") {
            say("vxcfg " VXCFG_VERSION " (VORTX.CFG format " + std::to_string(kFormatVersion) +
                ")\n");
            return kExitWritten;
        } else {
            complain(
                std::string(arg.starts_with('-') ? "unknown option '" : "unexpected argument '") +
                std::string(arg) + "'. Try 'vxcfg --help'.");
            return kExitUsage;
        }
    }

    std::string here = current_directory();
    const std::string run_where = " Run vxcfg in the directory that holds WWIV 5's " +
                                  std::string(kConfigJsonFile) + " or WWIV's " +
                                  std::string(kBbsConfigFile) + ".";
    // config.json, as WWIV 5 and vortelix take it first; else CONFIG.DAT.
    const bool json = is_regular_file(std::string(kConfigJsonFile));
    std::optional<std::string> bbs_config =
        json ? std::optional<std::string>(kConfigJsonFile) : find_entry(kBbsConfigFile);
    struct stat bbs_config_info {};
    if (!bbs_config) {
        complain(here + " is not a BBS main directory: there is no " +
                 std::string(kConfigJsonFile) + " or " + std::string(kBbsConfigFile) + " here." +
                 run_where);
        return kExitNotBbsDirectory;
    }
    if (stat(bbs_config->c_str(), &bbs_config_info) != 0 || !S_ISREG(bbs_config_info.st_mode)) {
        complain(here + " is not a BBS main directory: " + *bbs_config +
                 " here is not a regular file." + run_where);
        return kExitNotBbsDirectory;
    }

    std::optional<std::string> existing = find_entry(kProgramFile);
    struct stat existing_info {};
    bool replacing = false;
    if (existing) {
        bool regular =
            lstat(existing->c_str(), &existing_info) == 0 && S_ISREG(existing_info.st_mode);
        if (!force) {
            say(*existing + describe_existing(*existing) +
                "; left as it is. Use 'vxcfg --force' to write a new one.\n");
            std::fflush(stdout);
            check_data_directory(*bbs_config);
            return kExitLeftAlone;
        }
        if (!regular) {
            complain(*existing + " in " + here +
                     " is not a regular file; vxcfg does not replace it.");
            return kExitWriteFailed;
        }
        replacing = true;
    }

    std::string target = existing ? *existing : std::string(kProgramFile);
    WriteResult result = write_program_config(
        target, replacing, replacing ? &existing_info : nullptr, bbs_config_info);
    if (result.appeared) {
        say(std::string(kProgramFile) + " appeared while vxcfg was writing; left as it is.\n");
        return kExitLeftAlone;
    }
    if (!result.ok) {
        complain(result.error + ". " +
                 (replacing ? target + " is unchanged."
                            : std::string(kProgramFile) + " was not written."));
        return kExitWriteFailed;
    }

    say(std::string(replacing ? "Replaced " : "Wrote ") + target + " (" +
        std::to_string(kProgramConfigSize) + " bytes) in " + here + ".\n");
    std::fflush(stdout);
    check_data_directory(*bbs_config);
    return kExitWritten;
}
