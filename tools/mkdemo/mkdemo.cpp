// vortelix-mkdemo: lays out a small demo BBS tree for trying vortelix out:
// WWIV's CONFIG.DAT and NETWORKS.DAT, the network folders with their node
// lists, a few users and subs, so that every main-menu item has something to
// work on. The binary files are built here, byte by byte, so the repository
// holds no blobs.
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

#include "wwiv/tree/little_endian.h"
#include "wwiv/tree/node_list.h"
#include "wwiv/tree/subscribers.h"
#include "wwiv/tree/user_list.h"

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

// A node of a network's compiled node list: where mail for it goes first
// (wwiv::kNoRoute for none) and in how many hops.
struct DemoNode {
    std::uint16_t sysnum;
    std::string_view name;
    std::uint16_t forsys;
    std::int16_t hops;
};

struct DemoNetwork {
    std::string_view name;
    std::string_view directory;
    std::uint16_t own_node;
    NetworkType type;
    std::vector<DemoNode> nodes;  // bbsdata.net; none for the FTN network
};

// The FTN network opens the netmail form where the others send e-mail. Node 5
// is reached through node 2; node 9 is listed without a route, so mail to
// every sysop passes it over.
const DemoNetwork kNetworks[] = {
    {"WWIVnet",
     "wwivnet/",
     1,
     kWwivnet,
     {{1, "Demo BBS", 1, 0},
      {2, "Harbour Light BBS", 2, 1},
      {3, "Night Owl BBS", 3, 1},
      {5, "Far Shore BBS", 2, 2},
      {9, "Lost Island BBS", wwiv::kNoRoute, 0}}},
    {"FidoDemo", "fidodemo/", 42, kFtn, {}},
    {"TestNet",
     "testnet/",
     7,
     kWwivnet,
     {{7, "Demo BBS", 7, 0}, {8, "Test Hub", 8, 1}, {12, "Test Leaf", 8, 2}}},
};

// data/user.lst from user 1 on (record 0 is no one): the sysop, users mail to
// every user reaches, one deleted and one inactive that it leaves out.
const wwiv::UserRecord kUsers[] = {
    {"DEMO SYSOP", "Demo Sysop", 0, 255},           {"ALICE", "Alice Archer", 0, 20},
    {"BOB", "Bob Baker", wwiv::kUserDeleted, 20},   {"CAROL", "Carol Cooper", 0, 20},
    {"DAVE", "Dave Dyer", wwiv::kUserInactive, 20}, {"ERIN", "Erin Evans", 0, 20},
};

// data/subs.json's subs: a WWIVnet sub hosted by node 2, a TestNet sub this
// node hosts with two subscribers, and an echo area on the FTN network with
// one uplink.
struct DemoSub {
    std::string_view name;
    std::string_view filename;
    std::string_view stype;
    int net_num;
    int host;  // 0: this node; 32765, the FTN gateway, for an echo area
};
constexpr DemoSub kSubs[] = {
    {"Demo Talk", "DEMOTALK", "TALK", 0, 2},
    {"Test Chatter", "CHATTER", "CHATTER", 2, 0},
    {"Demo Echo", "DEMOECHO", "DEMO_ECHO", 1, 32765},
};

// Who gets the posts to the subs above that this node hosts or echoes.
struct DemoFeed {
    std::string_view directory;
    std::string_view stype;
    std::string_view lines;
};
constexpr DemoFeed kFeeds[] = {
    {"testnet/", "CHATTER", "8\n12\n"},
    {"fidodemo/", "DEMO_ECHO", "21:1/100\n"},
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

std::vector<std::uint8_t> bbs_config_image() {
    std::vector<std::uint8_t> image(kBbsConfigSize, 0);
    put_string(image, kDataDirectoryOffset, kDataDirectorySize, kDataDirectory);
    put_string(image, kSysopNameOffset, kSysopNameSize, kSysopName);
    return image;
}

std::vector<std::uint8_t> networks_image() {
    std::vector<std::uint8_t> image;
    for (const DemoNetwork& network : kNetworks) {
        std::size_t base = image.size();
        image.resize(base + kNetworkRecordSize, 0);
        image[base + kNetworkTypeOffset] = network.type;
        put_string(image, base + kNetworkNameOffset, kNetworkNameSize, network.name);
        put_string(image, base + kNetworkDirectoryOffset, kNetworkDirectorySize, network.directory);
        wwiv::put_le16(image.data() + base + kNetworkOwnNodeOffset, network.own_node);
    }
    return image;
}

std::vector<std::uint8_t> user_list_image() {
    std::vector<std::uint8_t> image(wwiv::kUserRecordSize, 0);
    for (const wwiv::UserRecord& user : kUsers) {
        const std::vector<std::uint8_t> record = wwiv::encode_user_record(user);
        image.insert(image.end(), record.begin(), record.end());
    }
    return image;
}

std::vector<std::uint8_t> node_list_image(const DemoNetwork& network) {
    std::vector<std::uint8_t> image;
    for (const DemoNode& node : network.nodes) {
        wwiv::NodeRecord record;
        record.sysnum = node.sysnum;
        record.phone = "555-555-" + std::to_string(1000 + node.sysnum);
        record.name = std::string(node.name);
        record.speed = 33600;
        record.forsys = node.forsys;
        record.numhops = node.hops;
        const std::vector<std::uint8_t> bytes = wwiv::encode_node_record(record);
        image.insert(image.end(), bytes.begin(), bytes.end());
    }
    return image;
}

// subs.json as WWIV 5 writes it: the keys this tool reads and a few more.
std::string subs_json() {
    std::string text = "{\n    \"version\": 1,\n    \"subs\": [";
    const char* separator = "\n";
    for (const DemoSub& sub : kSubs) {
        text += separator;
        separator = ",\n";
        text += "        {\n            \"name\": \"" + std::string(sub.name) +
                "\",\n            \"filename\": \"" + std::string(sub.filename) +
                "\",\n            \"key\": 0,\n            \"read_acs\": \"user.sl >= 10\","
                "\n            \"post_acs\": \"user.sl >= 20\",\n            \"anony\": 0,"
                "\n            \"maxmsgs\": 50,\n            \"storage_type\": 2,"
                "\n            \"nets\": [{\"stype\": \"" +
                std::string(sub.stype) +
                "\", \"flags\": 0, \"net_num\": " + std::to_string(sub.net_num) +
                ", \"host\": " + std::to_string(sub.host) +
                ", \"category\": 0}],\n            \"conf\": \"\","
                "\n            \"colorize_text\": false\n        }";
    }
    return text + "\n    ]\n}\n";
}

std::vector<std::uint8_t> bytes_of(std::string_view text) {
    return std::vector<std::uint8_t>(text.begin(), text.end());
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
    bool ok = write_new_file(join(root, "CONFIG.DAT"), bbs_config_image()) && make_folder(data) &&
              write_new_file(join(data, "NETWORKS.DAT"), networks_image()) &&
              write_new_file(join(data, wwiv::kUserListName), user_list_image()) &&
              write_new_file(join(data, "subs.json"), bytes_of(subs_json()));
    for (const DemoNetwork& network : kNetworks) {
        const std::string folder = join(root, network.directory);
        ok = ok && make_folder(folder);
        if (!network.nodes.empty()) {
            ok = ok && write_new_file(join(folder, "bbsdata.net"), node_list_image(network));
        }
    }
    for (const DemoFeed& feed : kFeeds) {
        ok = ok && write_new_file(
                       join(join(root, feed.directory), wwiv::subscriber_file_name(feed.stype)),
                       bytes_of(feed.lines));
    }
    if (!ok) {
        return kExitFailed;
    }
    std::size_t node_lists = 0;
    for (const DemoNetwork& network : kNetworks) {
        node_lists += network.nodes.empty() ? 0 : 1;
    }
    const std::string data_name(kDataDirectory);
    std::printf(
        "Demo BBS made in %s: CONFIG.DAT, %sNETWORKS.DAT with %zu networks (%zu with a node "
        "list), %s%s with %zu users, %ssubs.json.\n",
        root.c_str(), data_name.c_str(), std::size(kNetworks), node_lists, data_name.c_str(),
        wwiv::kUserListName, std::size(kUsers), data_name.c_str());
    return kExitDone;
}
