#include "cli/show.h"

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <optional>

#include "cli/bbs.h"
#include "cli/output.h"
#include "cli/packet_view.h"
#include "cli/text.h"
#include "os/files.h"
#include "os/lock.h"
#include "wwiv/packet.h"

namespace cli {

namespace {

using json = nlohmann::ordered_json;

void print_json(const json& value) {
    // Paths are bytes from the disk; one that is not UTF-8 must not stop the output.
    say(value.dump(2, ' ', false, json::error_handler_t::replace));
}

constexpr std::size_t kReadChunk = 64 * 1024;

// A packet file's bytes, or why not. Never through a link: another account
// may have put one to a file of root's under a packet's name. Read under a
// shared lock, as WWIV's programs lock the files they write, so that a file
// being written is not shown half; its holder is waited for a few seconds.
os::Result<std::string> read_packet_file(const std::string& path) {
    os::File file = os::open_file(path, os::OpenMode::read_only_no_link);
    if (!file.is_open())
        return {{}, file.error()};
    if (const os::Status locked = os::lock_or_give_up(file, os::LockKind::shared, printable(path));
        !locked)
        return {{}, locked.error()};
    std::string bytes;
    std::string chunk(kReadChunk, '\0');
    for (;;) {
        const os::Result<std::size_t> got = file.read(chunk.data(), chunk.size());
        if (!got)
            return {{}, got.error};
        if (got.value == 0)
            break;
        bytes.append(chunk, 0, got.value);
    }
    return {std::move(bytes), {}};
}

std::optional<std::string> read_whole(const std::string& path) {
    os::Result<std::string> read = read_packet_file(path);
    if (!read)
        return std::nullopt;
    return std::move(read.value);
}

// Why a packet file is not shown; a link in its place is named as such.
std::string unreadable(const std::string& path, const std::error_code& why) {
    if (why == std::errc::too_many_symbolic_link_levels ||
        why == make_error_code(os::Failure::not_a_regular_file))
        return printable(path) + " is not read: not a regular file (a link is never followed)";
    if (why == make_error_code(os::Failure::locked))
        return printable(path) + " is not read: still locked by another program";
    // A file root would not open says why: it is there, not missing.
    if (os::is_refusal(why))
        return printable(path) + " cannot be opened for reading: " + why.message();
    return printable(path) + " cannot be opened for reading";
}

// Reads a packet file whole and hands its packets (views into its bytes) and
// its size to use. One that cannot be opened is said, and like a damaged one
// makes the exit code kExitNotDone.
template <typename Use>
void with_packet_file(const std::string& path, int& exit_code, Use use) {
    os::Result<std::string> read = read_packet_file(path);
    if (!read) {
        complain(unreadable(path, read.error));
        exit_code = kExitNotDone;
        return;
    }
    const std::optional<std::string> bytes = std::move(read.value);
    const wwiv::PacketFile file = wwiv::read_packets(*bytes);
    if (!file.whole())
        exit_code = kExitNotDone;
    use(file, bytes->size());
}

struct Waiting {
    std::size_t files = 0;
    std::size_t packets = 0;  // whole ones
    std::size_t damaged = 0;  // files
};

Waiting count_waiting(const wwiv::NetworkRecord& network) {
    Waiting waiting;
    for (const std::string& path : wwiv::waiting_packet_files(network.directory)) {
        ++waiting.files;
        const std::optional<std::string> bytes = read_whole(path);
        if (!bytes) {
            ++waiting.damaged;
            continue;
        }
        const wwiv::PacketFile file = wwiv::read_packets(*bytes);
        waiting.packets +=
            file.packets.size() - (file.damage == wwiv::PacketDamage::short_text ? 1 : 0);
        if (!file.whole())
            ++waiting.damaged;
    }
    return waiting;
}

std::string counted(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string padded(std::string text, std::size_t width) {
    // Widths count bytes; a name with UTF-8 glyphs sits a little short.
    if (text.size() < width)
        text.append(width - text.size(), ' ');
    return text;
}

}  // namespace

int list_networks(const std::string& bbsdir, bool as_json) {
    const std::optional<wwiv::Configuration> config = open_bbs(bbsdir);
    if (!config)
        return kExitNotDone;
    const std::vector<wwiv::NetworkRecord>& networks = config->networks.records;

    struct Row {
        std::string columns[5];
        Waiting waiting;
    };
    std::vector<Row> rows;
    json list = json::array();
    for (std::size_t i = 0; i < networks.size(); ++i) {
        const wwiv::NetworkRecord& network = networks[i];
        const Waiting waiting = count_waiting(network);
        if (as_json) {
            list.push_back({{"number", i},
                            {"name", cp437_to_utf8(network.name)},
                            {"type", wwiv::describe(network.type)},
                            {"type_code", network.type.code()},
                            {"own_node", network.own_node},
                            {"folder", cp437_to_utf8(network.directory)},
                            {"packet_files", waiting.files},
                            {"packets", waiting.packets},
                            {"damaged_files", waiting.damaged}});
            continue;
        }
        rows.push_back(
            {{std::to_string(i), shown_name(network), wwiv::describe(network.type),
              "@" + std::to_string(network.own_node), visible(network.directory, style().utf8)},
             waiting});
    }
    if (as_json) {
        print_json(list);
        return kExitDone;
    }
    std::size_t widths[5] = {};
    for (const Row& row : rows) {
        for (std::size_t c = 0; c < 5; ++c)
            widths[c] = std::max(widths[c], row.columns[c].size());
    }
    for (const Row& row : rows) {
        std::string line;
        for (std::size_t c = 0; c < 5; ++c)
            line += padded(row.columns[c], widths[c]) + "  ";
        line += counted(row.waiting.files, "packet file", "packet files") + ", " +
                counted(row.waiting.packets, "packet", "packets");
        if (row.waiting.damaged != 0)
            line += ", " + bad(counted(row.waiting.damaged, "damaged file", "damaged files"));
        say(line);
    }
    return kExitDone;
}

int dump_files(const std::vector<std::string>& files, bool as_json) {
    int exit_code = kExitDone;
    json list = json::array();
    for (const std::string& name : files) {
        with_packet_file(name, exit_code, [&](const wwiv::PacketFile& file, std::size_t size) {
            if (as_json) {
                list.push_back(file_json(name, file, size));
                return;
            }
            say(printable(name));
            for (std::size_t i = 0; i < file.packets.size(); ++i)
                print_packet(file.packets[i], i + 1);
            say("  " + verdict(file, size));
        });
    }
    if (as_json)
        print_json(list);
    return exit_code;
}

int show_queue(const std::string& bbsdir, const std::string& net, bool as_json) {
    const std::optional<wwiv::Configuration> config = open_bbs(bbsdir);
    if (!config)
        return kExitNotDone;
    const std::vector<wwiv::NetworkRecord>& networks = config->networks.records;
    std::size_t first = 0;
    std::size_t last = networks.size();
    if (!net.empty()) {
        const NetworkChoice choice = choose_network(config->networks, net);
        if (choice.number < 0)
            return choice.exit_code;
        first = static_cast<std::size_t>(choice.number);
        last = first + 1;
    }
    int exit_code = kExitDone;
    json list = json::array();
    for (std::size_t i = first; i < last; ++i) {
        const wwiv::NetworkRecord& network = networks[i];
        if (!folder_usable(network))
            exit_code = kExitNotDone;
        for (const std::string& path : wwiv::waiting_packet_files(network.directory)) {
            with_packet_file(path, exit_code, [&](const wwiv::PacketFile& file, std::size_t size) {
                if (as_json) {
                    json entry = file_json(path, file, size);
                    entry["network"] = i;
                    entry["network_name"] = cp437_to_utf8(network.name);
                    list.push_back(std::move(entry));
                    return;
                }
                const std::string where = printable(path) + " (" + shown_name(network) + ")";
                for (const wwiv::ReadPacket& packet : file.packets)
                    say(where + ": " + packet_summary(packet));
                if (!file.whole())
                    say(where + ": " + verdict(file, size));
            });
        }
    }
    if (as_json)
        print_json(list);
    return exit_code;
}

}  // namespace cli
