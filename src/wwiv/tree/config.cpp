#include "wwiv/tree/config.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <utility>

#include "os/files.h"
#include "os/heap.h"
#include "os/printable.h"
#include "wwiv/tree/networks_json.h"

namespace wwiv {

namespace {

// A byte string at offset, up to its NUL, never past its field of limit bytes.
template <std::size_t N>
std::string bounded_string(const std::array<std::uint8_t, N>& image, std::size_t offset,
                           std::size_t limit) {
    std::string text;
    for (std::size_t i = offset; i < N && i - offset < limit && image[i] != 0; ++i) {
        text += static_cast<char>(image[i]);
    }
    return text;
}

struct HeapFree {
    void operator()(std::uint8_t* block) const { os::heap_free(block); }
};

// At most 655 records are loaded (the table's block is sized in 16 bits);
// those keep their numbers and the rest are dropped like a trailing partial
// record. Refusing the file would stop the tool on a tree that is fine for
// every network it can show.
LoadResult load_networks(os::File& file, NetworkTable& into) {
    const std::int64_t length = file.length().value;
    const std::int64_t count =
        length > 0 ? std::min<std::int64_t>(length / kNetworkRecordSize, kMaxNetworks) : 0;
    if (count == 0)
        return {};
    const auto size = static_cast<std::uint32_t>(count * kNetworkRecordSize);
    std::unique_ptr<std::uint8_t, HeapFree> block(alloc_zeroed(size));
    if (!block)
        return {LoadStatus::no_memory, size, "networks.dat"};
    file.read(block.get(), size);
    std::span<const std::uint8_t> bytes(block.get(), size);
    for (std::int64_t i = 0; i < count; ++i)
        into.records.push_back(
            decode_network_record(bytes.subspan(static_cast<std::size_t>(i * kNetworkRecordSize))));
    into.count = static_cast<std::int16_t>(count);
    return {};
}

LoadResult unusable(LoadStatus status, const std::string& file, std::string problem) {
    LoadResult result;
    result.status = status;
    result.file = file;
    result.problem = std::move(problem);
    return result;
}

// A file that is there but cannot be opened (unreadable, a folder or FIFO
// in its place, a link another account planted): the load stops, naming it
// and why.
LoadResult refused(LoadStatus status, const std::string& name, const std::error_code& error,
                   const char* for_what) {
    return unusable(status, os::resolve_path(name),
                    std::string("cannot be opened for ") + for_what + ": " + error.message());
}

// WWIV 5's file of exactly that name when one is there: its path, or empty
// when there is none; a name that stands for something unusable (a FIFO, a
// folder, a file the tree's owner cannot read) stops the load, since falling
// back to the DAT file would read another configuration than WWIV's.
struct JsonFound {
    std::string path;
    std::optional<LoadResult> refused;
};
JsonFound wwiv5_file(const std::string& exact, LoadStatus invalid) {
    JsonFound found{os::exact_file(exact), std::nullopt};
    if (found.path.empty()) {
        if (const os::Status why = os::exact_file_status(exact);
            !why && !os::is_missing(why.error()))
            found.refused = refused(invalid, exact, why.error(), "reading");
    }
    return found;
}

LoadResult load_config_json(const std::string& path, BbsConfig& into) {
    ConfigJsonResult parsed = read_config_json(path);
    if (!parsed.ok())
        return unusable(LoadStatus::bbs_config_invalid, path, parsed.error);
    into.json = std::move(*parsed.value);
    return {};
}

LoadResult load_networks_json(const std::string& path, NetworkTable& into) {
    NetworksJsonResult parsed = read_networks_json(path, &into.named_by_root);
    if (!parsed.ok())
        return unusable(LoadStatus::networks_invalid, path, parsed.error);
    // The parser holds the list to kMaxNetworks, so the count fits.
    for (JsonNetwork& network : *parsed.value) {
        NetworkRecord record;
        record.type = network.type;
        record.name = std::move(network.name);
        record.directory = std::move(network.dir);
        record.own_node = network.sysnum;
        record.fido_address = std::move(network.fido_address);
        into.records.push_back(std::move(record));
    }
    into.count = static_cast<std::int16_t>(into.records.size());
    into.long_names = true;
    return {};
}

}  // namespace

std::string BbsConfig::data_directory() const {
    if (json)
        return json->data_directory;
    return bounded_string(image, kDataDirectoryOffset, kDataDirectorySize);
}

std::string BbsConfig::sysop_name() const {
    if (json)
        return json->sysop_name;
    return bounded_string(image, kSysopNameOffset, kSysopNameUsed);
}

std::uint8_t* alloc_zeroed(std::uint32_t size) {
    void* block = os::heap_alloc(size);
    if (block != nullptr)
        std::memset(block, 0, size);
    return static_cast<std::uint8_t*>(block);
}

namespace {

// As root: a network folder outside the main directory is root's to write
// in only on root's own word, a file that names it which no other account
// can write; else any account that could write the file could have root
// make packet files in any folder of root's.
void refuse_outside_folders(Configuration& into) {
    if (!os::running_as_root() || into.networks.named_by_root)
        return;
    for (NetworkRecord& network : into.networks.records) {
        const std::string& folder = network.directory;
        const bool absolute = !folder.empty() && (folder.front() == '/' || folder.front() == '\\');
        if (absolute && !os::within_main_directory(folder))
            network.folder_refusal = "It is outside the BBS main directory, and " +
                                     os::printable(into.networks_file) +
                                     ", which names it, is not root's alone";
    }
}

}  // namespace

LoadResult load_bbs_configuration(Configuration& into) {
    // A config.json that is there but cannot be used stops the load: falling
    // back to a CONFIG.DAT that WWIV 5 no longer reads could name another
    // data directory than the one WWIV uses.
    const JsonFound config_json = wwiv5_file(kConfigJsonName, LoadStatus::bbs_config_invalid);
    if (config_json.refused)
        return *config_json.refused;
    if (!config_json.path.empty()) {
        if (LoadResult loaded = load_config_json(config_json.path, into.bbs);
            loaded.status != LoadStatus::ok)
            return loaded;
    } else {
        os::File config = os::open_file("CONFIG.DAT", os::OpenMode::read_only);
        if (!config.is_open() && !os::is_missing(config.error()))
            return refused(LoadStatus::bbs_config_invalid, "CONFIG.DAT", config.error(), "reading");
        if (!config.is_open())
            return {LoadStatus::bbs_config_missing};
        config.read(into.bbs.image.data(), into.bbs.image.size());
        config.close();
    }

    // wwiv_prefix puts in the separator that a data directory stored as
    // "data" lacks; without it the name would be glued to the folder's.
    const std::string data = os::wwiv_prefix(into.bbs.data_directory());
    const JsonFound networks_json =
        wwiv5_file(data + kNetworksJsonName, LoadStatus::networks_invalid);
    if (networks_json.refused)
        return *networks_json.refused;
    if (!networks_json.path.empty()) {
        into.networks_file = networks_json.path;
        if (LoadResult loaded = load_networks_json(networks_json.path, into.networks);
            loaded.status != LoadStatus::ok)
            return loaded;
    } else {
        os::File networks = os::open_file(data + "NETWORKS.DAT", os::OpenMode::read_only);
        if (!networks.is_open() && !os::is_missing(networks.error()))
            return refused(LoadStatus::networks_invalid, data + "NETWORKS.DAT", networks.error(),
                           "reading");
        if (!networks.is_open())
            return {LoadStatus::networks_missing};
        into.networks_file = os::resolve_path(data + "NETWORKS.DAT");
        into.networks.named_by_root = networks.root_alone();
        if (LoadResult loaded = load_networks(networks, into.networks);
            loaded.status != LoadStatus::ok)
            return loaded;
        networks.close();
    }
    refuse_outside_folders(into);
    return {};
}

LoadResult load_configuration(Configuration& into) {
    if (LoadResult loaded = load_bbs_configuration(into); loaded.status != LoadStatus::ok)
        return loaded;
    os::File own = os::open_file("VORTX.CFG", os::OpenMode::read_write);
    if (!own.is_open()) {
        // One that is there (read-only, another account's, a folder, a link
        // root would not follow) is not mended by running vxcfg, which leaves
        // it alone: the system's reason, or root's.
        if (own.error() == std::errc::no_such_file_or_directory)
            return {LoadStatus::program_config_missing};
        return refused(LoadStatus::program_config_refused, "VORTX.CFG", own.error(),
                       "reading and writing");
    }
    own.read(into.program.image.data(), into.program.image.size());
    return {};
}

}  // namespace wwiv
