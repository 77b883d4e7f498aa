// vxcfg: writes VORTX.CFG, the configuration file that vortelix requires, in
// the BBS's main directory. It links WWIV's formats only (no screen library),
// and reads the BBS's configuration through them, so that its warnings say
// what vortelix would do. Its files go through os, as everything else does.
#include "vxcfg/vxcfg.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "os/env.h"
#include "os/files.h"
#include "os/identity.h"
#include "os/names.h"
#include "os/printable.h"
#include "os/process.h"
#include "wwiv/packets/version.h"
#include "wwiv/tree/config.h"
#include "wwiv/tree/little_endian.h"

namespace vxcfg {

namespace {

constexpr std::string_view kProgramFile = "VORTX.CFG";
constexpr std::string_view kBbsConfigFile = "CONFIG.DAT";
// WWIV 5's file, which it (and vortelix) takes over CONFIG.DAT, under exactly
// this name.
constexpr std::string_view kConfigJsonFile = wwiv::kConfigJsonName;
constexpr std::size_t kProgramConfigSize = 2048;
constexpr std::string_view kSignature = "VORTXCFG";
constexpr std::uint16_t kFormatVersion = 1;
// A new VORTX.CFG may be read and written by all that the umask allows; one
// that replaces an old file keeps its permissions, and its owner may write it.
constexpr unsigned kCreatedMode = 0666;
constexpr unsigned kOwnerReadWrite = 0600;

// vxcfg's exit codes, each with what it means as --help says it; one table.
// A main directory that cannot be used ends it as it ends vortelix and vxnet.
enum ExitCode : int {
    kExitWritten = 0,
    kExitLeftAlone = 1,
    kExitUsage = 2,
    kExitWriteFailed = 4,
};
struct ExitStatus {
    ExitCode code;
    const char* meaning;
};
constexpr ExitStatus kExitStatuses[] = {
    {kExitWritten, "VORTX.CFG was written (or --help, --version)"},
    {kExitLeftAlone, "VORTX.CFG already exists and was left as it is"},
    {kExitUsage,
     "bad command line, or no BBS main directory: one that cannot be entered\n"
     "     or used, or without config.json or CONFIG.DAT"},
    {kExitWriteFailed, "VORTX.CFG could not be written; any old file is unchanged"},
};

constexpr std::string_view kHelpText =
    "Usage: vxcfg [--bbsdir DIR] [--force] [--as-root]\n"
    "\n"
    "Writes VORTX.CFG, the configuration file that vortelix requires, in the\n"
    "BBS's main directory (the one that holds WWIV 5's config.json, or WWIV's\n"
    "CONFIG.DAT in any letter case): DIR, else $WWIV_DIR when it is set, else\n"
    "the current directory.\n"
    "\n"
    "An existing VORTX.CFG (in any letter case) is left as it is unless --force\n"
    "is given. The file is written to a temporary file in the same directory and\n"
    "then renamed into place, so a failure leaves any old file whole.\n"
    "\n"
    "Run as root in a directory that another account owns, vxcfg runs as that\n"
    "account, and says so; --as-root (or VORTELIX_AS_ROOT=1) keeps root.\n"
    "\n"
    "Options:\n"
    "      --bbsdir DIR  the BBS main directory\n"
    "  -f, --force       replace an existing VORTX.CFG (it keeps its name)\n"
    "      --as-root     stay root in a directory another account owns\n"
    "  -h, --help        show this text and exit\n"
    "  -V, --version     show the version and exit\n"
    "\n"
    "Exit status:\n";

void say(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
}

void complain(std::string_view text) {
    std::fputs("vxcfg: ", stderr);
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fputc('\n', stderr);
}

// The entry of the current directory called `name` in any letter case, of
// any kind; an exact match wins, and among several other spellings the first
// in byte order, so that repeated runs pick the same one.
std::optional<std::string> find_entry(std::string_view name) {
    std::string found = os::find_entry("", name, os::is_entry);
    if (found.empty()) {
        return std::nullopt;
    }
    return found;
}

bool is_regular_file(const std::string& path) {
    const os::Result<os::EntryInfo> info = os::entry_info(path, true);
    return info && info.value.regular;
}

std::vector<unsigned char> read_head(const std::string& path, std::size_t size) {
    std::vector<unsigned char> bytes(size);
    std::size_t got = 0;
    os::File file = os::open_file(path, os::OpenMode::read_only);
    if (file.is_open()) {
        got = file.read(bytes.data(), size).value;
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
            complain("warning: " + os::printable(loaded.file) + ": " +
                     os::printable(loaded.problem) + stops + "it is mended.");
            return;
        case wwiv::LoadStatus::networks_missing: {
            const std::string data_directory = config.bbs.data_directory();
            const std::string where =
                data_directory.empty()
                    ? "the current directory (" + bbs_config_name + " names no data directory)"
                    : "the data directory \"" + os::printable(data_directory) + "\" that " +
                          bbs_config_name + " names";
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
    const os::Result<os::EntryInfo> info = os::entry_info(name, false);
    if (!info || !info.value.regular) {
        return " is there but is not a regular file";
    }
    std::vector<unsigned char> head = read_head(name, kSignature.size() + 2);
    std::string text = " already exists";
    if (head.size() == kSignature.size() + 2 &&
        std::equal(kSignature.begin(), kSignature.end(), head.begin())) {
        text += " (written by vxcfg, format " + std::to_string(wwiv::le16(head.data() + 8)) + ")";
    } else {
        text += " (not in vxcfg's layout; vortelix only needs it to exist)";
    }
    const os::File file = os::open_file(name, os::OpenMode::read_write);
    if (!file.is_open()) {
        text += ", but it cannot be opened for reading and writing (" + file.reason() +
                "), so vortelix will stop with exit code 3";
    }
    return text;
}

// A file system without hard links says so in one of these ways.
bool no_hard_links(const std::error_code& error) {
    return error == std::errc::operation_not_permitted || error == std::errc::not_supported ||
           error == std::errc::operation_not_supported || error == std::errc::too_many_links;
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
                                 const os::EntryInfo* old_info, const os::EntryInfo& owner_info) {
    WriteResult result;
    std::string temp_name = ".vxcfg-XXXXXX";
    os::File file = os::create_unique_file(temp_name);
    if (!file.is_open()) {
        result.error = "cannot create a temporary file in this directory: " + file.reason();
        return result;
    }
    auto fail = [&](std::string what, const os::Status& why) {
        file.close();
        os::delete_file(temp_name);
        result.error = std::move(what) + ": " + why.reason();
        return result;
    };

    const unsigned mode =
        replacing ? (old_info->mode | kOwnerReadWrite) : os::mode_under_umask(kCreatedMode);
    if (os::Status set = file.set_mode(mode); !set) {
        return fail("cannot set the permissions of the temporary file", set);
    }
    if (os::running_as_root()) {
        // Run as root, the file belongs to whoever owns the BBS files (or the
        // file it replaces), so that vortelix, run as the sysop, can open it
        // for reading and writing.
        const os::EntryInfo& owner = replacing ? *old_info : owner_info;
        (void)file.set_owner(owner.owner, owner.group);
    }
    const std::vector<unsigned char> image = program_config_image();
    if (os::Status written = file.write_all(image.data(), image.size()); !written) {
        return fail("cannot write the temporary file", written);
    }
    if (os::Status flushed = file.flush_to_disk(); !flushed) {
        return fail("cannot flush the temporary file to disk", flushed);
    }
    if (os::Status closed = file.close_checked(); !closed) {
        return fail("cannot close the temporary file", closed);
    }

    if (replacing) {
        if (os::Status renamed = os::rename_file(temp_name, target); !renamed) {
            return fail("cannot rename the temporary file to " + target, renamed);
        }
    } else if (os::Status linked = os::link_file(temp_name, target); linked) {
        os::delete_file(temp_name);
    } else if (linked.error() == std::errc::file_exists) {
        os::delete_file(temp_name);
        result.appeared = true;
        return result;
    } else if (no_hard_links(linked.error())) {
        // A file system without hard links: check once more, then rename.
        if (find_entry(kProgramFile)) {
            os::delete_file(temp_name);
            result.appeared = true;
            return result;
        }
        if (os::Status renamed = os::rename_file(temp_name, target); !renamed) {
            return fail("cannot rename the temporary file to " + target, renamed);
        }
    } else {
        return fail("cannot put the new file in place as " + target, linked);
    }
    // Not every file system can; the rename itself has happened.
    os::sync_folder("");
    result.ok = true;
    return result;
}

std::string current_directory() {
    const std::string here = os::current_directory();
    return here.empty() ? "." : here;
}

// The options: forced, root kept, the main directory; or the exit code when
// the line asked for help or the version (said), or cannot be used (said why).
struct Options {
    bool force = false;
    bool as_root = false;
    std::optional<std::string> bbsdir;
    std::optional<int> done;
};

Options read_options(int argc, char** argv) {
    Options options;
    constexpr std::string_view kBbsdir = "--bbsdir";
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "-f" || arg == "--force") {
            options.force = true;
        } else if (arg == kBbsdir || arg.starts_with("--bbsdir=")) {
            // The next word whatever it is, as vortelix takes it.
            if (arg == kBbsdir && i + 1 == argc) {
                complain("--bbsdir needs the BBS main directory. Try 'vxcfg --help'.");
                options.done = kExitUsage;
                return options;
            }
            options.bbsdir = arg == kBbsdir ? std::string(argv[++i])
                                            : std::string(arg.substr(kBbsdir.size() + 1));
        } else if (arg == "--as-root") {
            options.as_root = true;
        } else if (arg == "-h" || arg == "--help") {
            say(kHelpText);
            for (const ExitStatus& s : kExitStatuses)
                say("  " + std::to_string(s.code) + "  " + s.meaning + "\n");
            options.done = kExitWritten;
            return options;
        } else if (arg == "-V" || arg == "--version") {
            say("vxcfg " + wwiv::version_text() + ", VORTX.CFG format " +
                std::to_string(kFormatVersion) + "\n");
            options.done = kExitWritten;
            return options;
        } else {
            complain(
                std::string(arg.starts_with('-') ? "unknown option '" : "unexpected argument '") +
                os::printable(arg) + "'. Try 'vxcfg --help'.");
            options.done = kExitUsage;
            return options;
        }
    }
    return options;
}

// Enters the main directory: --bbsdir, else WWIV_DIR unless empty, else the
// current one. False when it cannot (said why).
bool enter_main_directory(const std::optional<std::string>& bbsdir) {
    std::optional<std::string> directory = bbsdir;
    if (!directory) {
        directory = os::get_env("WWIV_DIR");
        if (directory && directory->empty())
            directory.reset();
    }
    if (!directory)
        return true;
    if (const std::string why = os::change_directory(*directory); !why.empty()) {
        complain("cannot enter the BBS main directory " + os::printable(*directory) + ": " + why +
                 "; " + std::string(kProgramFile) + " was not written.");
        return false;
    }
    return true;
}

// Root takes the tree's owner before anything of it is opened; false when
// it cannot (said why).
bool become_tree_owner(bool as_root) {
    const os::TreeOwner owner = os::run_as_tree_owner(as_root);
    if (owner.outcome == os::TreeOwner::Outcome::failed) {
        complain(owner.refusal() + "; " + std::string(kProgramFile) + " was not written.");
        return false;
    }
    if (owner.outcome == os::TreeOwner::Outcome::became_owner)
        complain(owner.notice());
    return true;
}

// The BBS's configuration here: config.json, as WWIV 5 and vortelix take it
// first, else CONFIG.DAT; a regular file. Nothing when this is no BBS main
// directory (said why). here names the folder in messages.
struct BbsConfig {
    std::string name;
    os::EntryInfo info;
};

std::optional<BbsConfig> find_bbs_config(const std::string& here) {
    const std::string run_where = " Run vxcfg in the directory that holds WWIV 5's " +
                                  std::string(kConfigJsonFile) + " or WWIV's " +
                                  std::string(kBbsConfigFile) + ".";
    const bool json = is_regular_file(std::string(kConfigJsonFile));
    const std::optional<std::string> name =
        json ? std::optional<std::string>(kConfigJsonFile) : find_entry(kBbsConfigFile);
    if (!name) {
        complain(here + " is not a BBS main directory: there is no " +
                 std::string(kConfigJsonFile) + " or " + std::string(kBbsConfigFile) + " here." +
                 run_where);
        return std::nullopt;
    }
    const os::Result<os::EntryInfo> info = os::entry_info(*name, true);
    if (!info || !info.value.regular) {
        complain(here + " is not a BBS main directory: " + *name + " here is not a regular file." +
                 run_where);
        return std::nullopt;
    }
    return BbsConfig{*name, info.value};
}

// The VORTX.CFG there is, and whether it is to be replaced; or the exit
// code when it is left as it is or cannot be replaced (said why).
struct Existing {
    std::optional<std::string> name;
    os::EntryInfo info{};
    std::optional<int> done;
};

Existing look_at_existing(bool force, const BbsConfig& bbs_config, const std::string& here) {
    Existing existing;
    existing.name = find_entry(kProgramFile);
    if (!existing.name)
        return existing;
    const os::Result<os::EntryInfo> info = os::entry_info(*existing.name, false);
    const bool regular = info && info.value.regular;
    if (!force) {
        say(*existing.name + describe_existing(*existing.name) +
            "; left as it is. Use 'vxcfg --force' to write a new one.\n");
        std::fflush(stdout);
        check_data_directory(bbs_config.name);
        existing.done = kExitLeftAlone;
        return existing;
    }
    if (!regular) {
        complain(*existing.name + " in " + here +
                 " is not a regular file; vxcfg does not replace it.");
        existing.done = kExitWriteFailed;
        return existing;
    }
    existing.info = info.value;
    return existing;
}

// Writes the new file in place of the old one, or as a new one, and says how
// it went.
int write_and_tell(const Existing& existing, const BbsConfig& bbs_config, const std::string& here) {
    const bool replacing = existing.name.has_value();
    const std::string target = replacing ? *existing.name : std::string(kProgramFile);
    const WriteResult result = write_program_config(
        target, replacing, replacing ? &existing.info : nullptr, bbs_config.info);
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
    check_data_directory(bbs_config.name);
    return kExitWritten;
}

}  // namespace

int run(int argc, char** argv) {
    const Options options = read_options(argc, argv);
    if (options.done)
        return *options.done;
    if (!enter_main_directory(options.bbsdir) || !become_tree_owner(options.as_root))
        return kExitUsage;
    // Only for messages: the folder's name may hold any bytes.
    const std::string here = os::printable(current_directory());
    const std::optional<BbsConfig> bbs_config = find_bbs_config(here);
    if (!bbs_config)
        return kExitUsage;
    const Existing existing = look_at_existing(options.force, *bbs_config, here);
    if (existing.done)
        return *existing.done;
    return write_and_tell(existing, *bbs_config, here);
}

}  // namespace vxcfg
