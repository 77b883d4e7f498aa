// vortelix-mkdemo: lays out a small demo BBS tree (WWIV's CONFIG.DAT and
// NETWORKS.DAT, and the network folders) for trying vortelix out. The binary
// files are built here, byte by byte, so the repository holds no blobs.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Offsets are in bytes from the start of CONFIG.DAT. Each field has to end inside kBbsConfigSize,
// because put_string does no bounds check: the data directory takes bytes 204 to 284 and the sysop
// name 836 to 886.
constexpr std::size_t kBbsConfigSize = 5660;
constexpr std::size_t kDataDirectoryOffset = 204;
constexpr std::size_t kDataDirectorySize = 81;
constexpr std::size_t kSysopNameOffset = 836;
constexpr std::size_t kSysopNameSize = 51;

// Offsets here count from the start of one record, and the fields adjoin: type at 0, name at 1 to
// 16, directory at 17 to 85, node at 86 and 87. Bytes 88 to 99 stay zero.
constexpr std::size_t kNetworkRecordSize = 100;
constexpr std::size_t kNetworkTypeOffset = 0;
constexpr std::size_t kNetworkNameOffset = 1;
constexpr std::size_t kNetworkNameSize = 16;
constexpr std::size_t kNetworkDirectoryOffset = 17;
constexpr std::size_t kNetworkDirectorySize = 69;
constexpr std::size_t kNetworkOwnNodeOffset = 86;

constexpr std::string_view kDataDirectory = "data/";
constexpr std::string_view kSysopName = "Demo Sysop";

// WWIV's network type byte: 0 a WWIVnet network, 1 an FTN ("fido") one.
enum NetworkType : std::uint8_t { kWwivnet = 0, kFtn = 1 };

struct DemoNetwork {
    std::string_view name;
    // Goes into the record and also names the folder made under the root, so the two agree. It
    // must be a single level, as make_folder creates no parents.
    std::string_view directory;
    std::uint16_t own_node;
    NetworkType type;
};

// The FTN network opens the netmail form where the others send e-mail.
constexpr DemoNetwork kNetworks[] = {
    {"WWIVnet", "wwivnet/", 1, kWwivnet},
    {"FidoDemo", "fidodemo/", 42, kFtn},
    {"TestNet", "testnet/", 7, kWwivnet},
};

enum ExitCode : int { kExitDone = 0, kExitFailed = 1, kExitUsage = 2 };

void complain(const std::string& text) {
    std::fprintf(stderr, "vortelix-mkdemo: %s\n", text.c_str());
}

// A NUL-terminated string in a field of `size` bytes; the text must leave room
// for its terminator.
void put_string(std::vector<std::uint8_t>& image, std::size_t offset, std::size_t size,
                std::string_view text) {
    // Longer text is cut to keep the terminator: in a 16-byte field, 20 characters become 15 and a
    // NUL.
    if (text.size() >= size) {
        text = text.substr(0, size - 1);
    }
    for (std::size_t i = 0; i < size; ++i) {
        image[offset + i] = i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0;
    }
}

// Low byte first whatever the host's byte order: 300 (0x012C) is stored as 2C 01. The image must
// already reach offset + 1.
void put_u16(std::vector<std::uint8_t>& image, std::size_t offset, std::uint16_t value) {
    image[offset] = static_cast<std::uint8_t>(value & 0xFF);
    image[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

std::vector<std::uint8_t> bbs_config_image() {
    std::vector<std::uint8_t> image(kBbsConfigSize, 0);
    put_string(image, kDataDirectoryOffset, kDataDirectorySize, kDataDirectory);
    put_string(image, kSysopNameOffset, kSysopNameSize, kSysopName);
    return image;
}

std::vector<std::uint8_t> networks_image() {
    std::vector<std::uint8_t> image;
    for (const DemoNetwork& network : kNetworks) {
        // Taken before the resize, so it is where the new record starts: 0, 100, then 200 for the
        // three networks.
        std::size_t base = image.size();
        image.resize(base + kNetworkRecordSize, 0);
        image[base + kNetworkTypeOffset] = network.type;
        put_string(image, base + kNetworkNameOffset, kNetworkNameSize, network.name);
        put_string(image, base + kNetworkDirectoryOffset, kNetworkDirectorySize, network.directory);
        put_u16(image, base + kNetworkOwnNodeOffset, network.own_node);
    }
    return image;
}

// Adds a slash only where one is missing: "demo" and "data/" give "demo/data/", and adding
// "NETWORKS.DAT" to that adds no second slash.
std::string join(const std::string& folder, std::string_view name) {
    std::string path = folder;
    if (!path.empty() && path.back() != '/') {
        path += '/';
    }
    path += name;
    return path;
}

// Makes one level only, so the parent must exist. A path that already exists counts as a failure.
bool make_folder(const std::string& path) {
    if (mkdir(path.c_str(), 0777) == 0) {
        return true;
    }
    complain("cannot create the folder " + path + ": " + std::strerror(errno));
    return false;
}

// Creates the file; an existing one is never overwritten.
bool write_new_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        complain("cannot create " + path + ": " + std::strerror(errno));
        return false;
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        // write may take fewer bytes than asked, so each pass resumes at done.
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // A zero return sets no errno, so EIO is reported in its place; stopping here also avoids
        // an endless loop. The partly written file is left behind.
        if (n <= 0) {
            complain("cannot write " + path + ": " + std::strerror(n < 0 ? errno : EIO));
            close(fd);
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    // Some file systems report a failed write only at close, so the file counts as written only
    // after this succeeds.
    if (close(fd) != 0) {
        complain("cannot close " + path + ": " + std::strerror(errno));
        return false;
    }
    return true;
}

// The demo goes only into a new or empty folder, never over a real BBS.
bool prepare_root(const std::string& root) {
    DIR* dir = opendir(root.c_str());
    if (dir == nullptr) {
        // Only a missing folder is created; other errors, such as a path that is a regular file,
        // are reported.
        if (errno == ENOENT) {
            return make_folder(root);
        }
        complain("cannot open the folder " + root + ": " + std::strerror(errno));
        return false;
    }
    bool empty = true;
    while (dirent* entry = readdir(dir)) {
        std::string_view name = entry->d_name;
        if (name != "." && name != "..") {
            empty = false;
            break;
        }
    }
    closedir(dir);
    if (!empty) {
        complain(root + " is not empty; the demo BBS is made only in a new or empty folder.");
    }
    return empty;
}

}  // namespace

int main(int argc, char** argv) {
    // A leading dash is taken as an option, so --help also prints the usage and exits with 2. A
    // folder with such a name can be given as ./-name.
    if (argc != 2 || std::string_view(argv[1]).starts_with('-')) {
        std::fprintf(stderr,
                     "Usage: vortelix-mkdemo FOLDER\n"
                     "Makes a demo BBS tree in FOLDER, which must be new or empty.\n");
        return kExitUsage;
    }
    std::string root = argv[1];
    if (!prepare_root(root)) {
        return kExitFailed;
    }
    std::string data = join(root, kDataDirectory);
    // The && chain stops at the first failure and fixes the order: the data folder must exist
    // before NETWORKS.DAT is written into it.
    bool ok = write_new_file(join(root, "CONFIG.DAT"), bbs_config_image()) && make_folder(data) &&
              write_new_file(join(data, "NETWORKS.DAT"), networks_image());
    // After a failure, ok keeps the remaining folders from being tried. Nothing already made is
    // removed, so prepare_root refuses the same folder on a rerun until it is emptied.
    for (const DemoNetwork& network : kNetworks) {
        ok = ok && make_folder(join(root, network.directory));
    }
    if (!ok) {
        return kExitFailed;
    }
    std::printf("Demo BBS made in %s: CONFIG.DAT, %sNETWORKS.DAT with %zu networks.\n",
                root.c_str(), std::string(kDataDirectory).c_str(), std::size(kNetworks));
    return kExitDone;
}
