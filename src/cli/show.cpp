#include "cli/show.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>

#include "cli/bbs.h"
#include "cli/json_out.h"
#include "cli/output.h"
#include "cli/packet_view.h"
#include "cli/text.h"
#include "os/env.h"
#include "os/files.h"
#include "os/lock.h"
#include "os/names.h"
#include "wwiv/packets/packet.h"
#include "wwiv/packets/packet_stream.h"

namespace cli {

namespace {

using json = nlohmann::ordered_json;

constexpr int kJsonIndent = 2;

void print_json(const json& value) {
    say(json_text(value));
}

// The list of packet files written as it goes, packet by packet, laid out
// byte for byte as one dump of the whole list would be: an entry's keys
// before its packets, the packets, the keys after them.
class JsonFiles {
  public:
    void begin_entry(const json& head) {
        put(any_entry_ ? ",\n" : "[\n");
        any_entry_ = true;
        any_packet_ = false;
        put(indent(1) + "{\n");
        for (const auto& [key, value] : head.items()) {
            put(indent(2) + json(key).dump() + ": ");
            put_at_depth(value, 2);
            put(",\n");
        }
        put(indent(2) + "\"packets\": ");
    }
    void packet(const json& value) {
        put((any_packet_ ? ",\n" : "[\n") + indent(3));
        put_at_depth(value, 3);
        any_packet_ = true;
    }
    void end_entry(const json& tail = json::object()) {
        put(any_packet_ ? "\n" + indent(2) + "]" : "[]");
        for (const auto& [key, value] : tail.items()) {
            put(",\n" + indent(2) + json(key).dump() + ": ");
            put_at_depth(value, 2);
        }
        put("\n" + indent(1) + "}");
    }
    void finish() { put(any_entry_ ? "\n]\n" : "[]\n"); }

  private:
    static std::string indent(int depth) {
        return std::string(static_cast<std::size_t>(kJsonIndent * depth), ' ');
    }
    bool any_entry_ = false;
    bool any_packet_ = false;
};

// A packet file open for reading, and its size.
struct OpenPacketFile {
    os::File file;
    std::uint64_t size = 0;
};

// Never through a link: another account may have put one to a file of root's
// under a packet's name. Held under a shared lock, as WWIV's programs lock the
// files they write, so that a file being written is not shown half; its
// holder is waited for a few seconds.
os::Result<OpenPacketFile> open_locked(const std::string& path) {
    OpenPacketFile opened{os::open_file(path, os::OpenMode::read_only_no_link)};
    if (!opened.file.is_open())
        return {{}, opened.file.error()};
    if (const os::Status locked =
            os::lock_or_give_up(opened.file, os::LockKind::shared, printable(path));
        !locked)
        return {{}, locked.error()};
    const os::Result<std::int64_t> length = opened.file.length();
    if (length.error)
        return {{}, length.error};
    opened.size = static_cast<std::uint64_t>(length.value);
    return {std::move(opened), {}};
}

// Why a packet file is not shown; a link in its place is named as such.
std::string unreadable(const std::string& path, const std::error_code& why) {
    if (why == std::errc::too_many_symbolic_link_levels)
        return printable(path) + " is not read: not a regular file (a link is never followed)";
    if (why == make_error_code(os::Failure::locked))
        return printable(path) + " is not read: still locked by another program";
    return printable(path) + " " + os::cannot_open_text(why);
}

// Nothing when the file cannot be opened, which has been said.
std::optional<OpenPacketFile> open_packet_file(const std::string& path) {
    os::Result<OpenPacketFile> opened = open_locked(path);
    if (!opened) {
        complain(unreadable(path, opened.error));
        return std::nullopt;
    }
    return std::move(opened.value);
}

bool read_went_well(const std::string& path, const os::Status& failure) {
    if (failure)
        return true;
    complain(printable(path) + " " + os::cannot_read_text(failure.error()));
    return false;
}

// Opens a packet file and hands each packet to use as it is read, then the
// verdict to end. With a verdict first (for JSON, which gives it ahead of the
// packets), the file is passed over once without its texts before it is read.
// One that cannot be opened or read is said, and like a damaged one makes
// the exit code kExitNotDone.
struct PacketFileUse {
    std::function<void(const wwiv::StreamVerdict&)> before;  // may be empty
    // With the bytes of its text that were passed over unread.
    std::function<void(const wwiv::ReadPacket&, std::uint64_t)> packet;
    std::function<void(const wwiv::StreamVerdict&)> after;
};

void read_packet_file(const std::string& path, int& exit_code, const PacketFileUse& use) {
    std::optional<OpenPacketFile> opened = open_packet_file(path);
    if (!opened) {
        exit_code = kExitNotDone;
        return;
    }
    if (use.before) {
        os::Status failure;
        const wwiv::StreamVerdict verdict =
            wwiv::scan_packet_file(opened->file, opened->size, &failure);
        if (!read_went_well(path, failure) || opened->file.seek_to(0).error) {
            exit_code = kExitNotDone;
            return;
        }
        use.before(verdict);
    }
    wwiv::PacketStream stream(opened->file, opened->size, true);
    while (const wwiv::ReadPacket* packet = stream.next())
        use.packet(*packet, stream.not_held());
    if (!read_went_well(path, stream.failure()) || !stream.verdict().whole())
        exit_code = kExitNotDone;
    use.after(stream.verdict());
}

struct Waiting {
    bool folder_missing = false;
    std::size_t files = 0;
    std::size_t packets = 0;         // whole ones
    std::size_t damaged = 0;         // files
    std::vector<std::string> notes;  // of a LOCAL.NET WWIV 5's network2 does not open
};

bool folder_exists(const std::string& directory) {
    std::string folder = os::wwiv_prefix(directory);
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder.empty() || os::entry_kind(folder) != os::EntryKind::none;
}

Waiting count_waiting(const wwiv::NetworkRecord& network) {
    Waiting waiting;
    if (!folder_exists(network.directory)) {
        waiting.folder_missing = true;
        return waiting;
    }
    for (const std::string& path : wwiv::waiting_packet_files(network.directory)) {
        ++waiting.files;
        if (std::string note = wwiv::local_net_spelling_note(path); !note.empty())
            waiting.notes.push_back(std::move(note));
        os::Result<OpenPacketFile> opened = open_locked(path);
        if (!opened) {
            ++waiting.damaged;
            continue;
        }
        os::Status failure;
        const wwiv::StreamVerdict verdict =
            wwiv::scan_packet_file(opened.value.file, opened.value.size, &failure);
        waiting.packets += verdict.whole_packets;
        if (!verdict.whole() || !failure)
            ++waiting.damaged;
    }
    return waiting;
}

// A relative name that is not here, read from the BBS main directory (where
// queue's names start) when one is named.
std::string packet_file_path(const std::string& name, const std::string& bbsdir) {
    const std::string dir = !bbsdir.empty() ? bbsdir : os::get_env("WWIV_DIR").value_or("");
    if (dir.empty() || name.empty() || name.front() == '/' ||
        os::entry_kind(name) != os::EntryKind::none)
        return name;
    return os::join_path(dir, name);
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

// The queue as JSON, network by network, each packet (or damaged file) on a
// line of its own as the plain list gives it: one array, written as it goes.
// A network where nothing waits is left out, as the plain list leaves it.
class JsonQueue {
  public:
    void begin_network(std::size_t number, const std::string& name) {
        head_ = "{\"network\": " + std::to_string(number) + ", \"name\": " + json_text(json(name)) +
                ", \"packets\": [";
        any_row_ = false;
    }
    void row(std::string_view value) {
        if (!any_row_) {
            networks_.begin_element();
            put(head_);
        }
        put(any_row_ ? ",\n    " : "\n    ");
        put(value);
        any_row_ = true;
    }
    void end_network() {
        if (any_row_)
            put("\n  ]}");
    }
    void finish() { networks_.finish(); }

  private:
    JsonList networks_;
    std::string head_;
    bool any_row_ = false;
};

}  // namespace

int list_networks(const std::string& bbsdir, bool as_json, bool names) {
    int failed = kExitNotDone;
    const std::optional<wwiv::Configuration> config = open_bbs(bbsdir, failed);
    if (!config)
        return failed;
    const std::vector<wwiv::NetworkRecord>& networks = config->networks.records;
    if (names) {
        for (const wwiv::NetworkRecord& network : networks)
            if (typable(network.name))
                say(network.name);
        return kExitDone;
    }

    struct Row {
        std::string columns[5];
        Waiting waiting;
    };
    std::vector<Row> rows;
    std::vector<std::string> notes;
    json list = json::array();
    for (std::size_t i = 0; i < networks.size(); ++i) {
        const wwiv::NetworkRecord& network = networks[i];
        const Waiting waiting = count_waiting(network);
        notes.insert(notes.end(), waiting.notes.begin(), waiting.notes.end());
        if (as_json) {
            list.push_back({{"number", i},
                            {"name", cp437_to_utf8(network.name)},
                            {"type", wwiv::describe(network.type)},
                            {"type_code", network.type.code()},
                            {"own_node", network.own_node},
                            {"folder", cp437_to_utf8(network.directory)},
                            {"packet_files", waiting.files},
                            {"packets", waiting.packets},
                            {"damaged_files", waiting.damaged},
                            {"folder_missing", waiting.folder_missing}});
            continue;
        }
        rows.push_back(
            {{std::to_string(i), shown_name(network), wwiv::describe(network.type),
              "@" + std::to_string(network.own_node), visible(network.directory, style().utf8)},
             waiting});
    }
    // Said once each, after the list.
    const auto tell_notes = [&notes] {
        for (const std::string& note : notes)
            complain(note);
    };
    if (as_json) {
        print_json(list);
        tell_notes();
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
        if (row.waiting.folder_missing) {
            say(line + bad("folder missing"));
            continue;
        }
        line += counted(row.waiting.files, "packet file", "packet files") + ", " +
                counted(row.waiting.packets, "packet", "packets");
        if (row.waiting.damaged != 0)
            line += ", " + bad(counted(row.waiting.damaged, "damaged file", "damaged files"));
        say(line);
    }
    tell_notes();
    return kExitDone;
}

int dump_files(const std::vector<std::string>& files, const std::string& bbsdir, bool as_json) {
    int exit_code = kExitDone;
    JsonFiles list;
    for (const std::string& name : files) {
        const std::string path = packet_file_path(name, bbsdir);
        if (as_json) {
            read_packet_file(
                path, exit_code,
                {[&](const wwiv::StreamVerdict& v) { list.begin_entry(file_json_head(name, v)); },
                 [&](const wwiv::ReadPacket& packet, std::uint64_t not_shown) {
                     list.packet(packet_json(packet, not_shown));
                 },
                 [&](const wwiv::StreamVerdict&) { list.end_entry(); }});
            continue;
        }
        std::size_t number = 0;
        read_packet_file(path, exit_code,
                         {{},
                          [&](const wwiv::ReadPacket& packet, std::uint64_t not_shown) {
                              if (number == 0)
                                  say(printable(name));
                              print_packet(packet, ++number, not_shown);
                          },
                          [&](const wwiv::StreamVerdict& v) {
                              if (number == 0)
                                  say(printable(name));
                              say("  " + verdict(v));
                          }});
    }
    if (as_json)
        list.finish();
    return exit_code;
}

int show_queue(const std::string& bbsdir, const std::string& net, bool as_json) {
    int failed = kExitNotDone;
    const std::optional<wwiv::Configuration> config = open_bbs(bbsdir, failed);
    if (!config)
        return failed;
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
    JsonQueue list;
    for (std::size_t i = first; i < last; ++i) {
        const wwiv::NetworkRecord& network = networks[i];
        if (!folder_usable(network))
            exit_code = kExitNotDone;
        const std::string name = shown_name(network);
        if (as_json)
            list.begin_network(i, cp437_to_utf8(network.name));
        for (const std::string& path : wwiv::waiting_packet_files(network.directory)) {
            if (std::string note = wwiv::local_net_spelling_note(path); !note.empty())
                complain(note);
            if (as_json) {
                const std::string file = json_text(json(path));
                read_packet_file(path, exit_code,
                                 {{},
                                  [&](const wwiv::ReadPacket& packet, std::uint64_t) {
                                      list.row(queue_json(file, packet));
                                  },
                                  [&](const wwiv::StreamVerdict& v) {
                                      if (!v.whole())
                                          list.row(queue_json(file, v));
                                  }});
                continue;
            }
            const std::string where = printable(path) + " (" + name + ")";
            read_packet_file(path, exit_code,
                             {{},
                              [&](const wwiv::ReadPacket& packet, std::uint64_t) {
                                  say(where + ": " + packet_summary(packet));
                              },
                              [&](const wwiv::StreamVerdict& v) {
                                  if (!v.whole())
                                      say(where + ": " + verdict(v));
                              }});
        }
        if (as_json)
            list.end_network();
    }
    if (as_json)
        list.finish();
    return exit_code;
}

}  // namespace cli
