#include "wwiv/packets/packet.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <utility>
#include <vector>

#include "os/files.h"
#include "os/folder.h"
#include "os/lock.h"
#include "os/names.h"
#include "os/printable.h"
#include "wwiv/tree/little_endian.h"

namespace wwiv {

namespace {

// The temporary name of a packet file being written: nothing of WWIV's
// takes it up (network1 reads p*.net, binkp sends s*.net and the like).
constexpr std::string_view kTempPrefix = "vortelix-";
constexpr std::string_view kTempSuffix = ".tmp";
constexpr std::size_t kTempRandomLetters = 6;
// A cleaner that takes a temporary file from under a writer makes it start
// anew; so does a name that others keep taking before the link.
constexpr int kCreateTries = 3;
constexpr int kNameTries = 100;
// Many packets go out in writes of at most this size.
constexpr std::size_t kWriteChunk = std::size_t{1} << 20;

constexpr std::string_view kNamePrefix = "p-0-";
constexpr std::string_view kNameSuffix = ".net";
// More digits than any folder holds entries.
constexpr std::size_t kMaxNumberDigits = 9;

bool same_folded(std::string_view name, std::string_view lower) {
    return name.size() == lower.size() &&
           std::equal(name.begin(), name.end(), lower.begin(),
                      [](char a, char b) { return os::fold_case(a) == b; });
}

// n for a name that is "P-0-<n>.NET" in any letter case, as next_packet_name
// spells it (no leading zeros), else nothing.
std::optional<std::size_t> packet_number(std::string_view name) {
    if (name.size() <= kNamePrefix.size() + kNameSuffix.size() ||
        !same_folded(name.substr(0, kNamePrefix.size()), kNamePrefix) ||
        !same_folded(name.substr(name.size() - kNameSuffix.size()), kNameSuffix))
        return std::nullopt;
    const std::string_view digits =
        name.substr(kNamePrefix.size(), name.size() - kNamePrefix.size() - kNameSuffix.size());
    if (digits.size() > kMaxNumberDigits || (digits.size() > 1 && digits[0] == '0'))
        return std::nullopt;
    std::size_t n = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        n = n * 10 + static_cast<std::size_t>(c - '0');
    }
    return n;
}

}  // namespace

std::array<std::uint8_t, kPacketHeaderSize> encode_header(const PacketHeader& header) {
    std::array<std::uint8_t, kPacketHeaderSize> bytes{};
    put_le16(&bytes[0], header.to_node);
    put_le16(&bytes[2], header.to_user);
    put_le16(&bytes[4], header.from_node);
    put_le16(&bytes[6], header.from_user);
    put_le16(&bytes[8], header.main_type);
    put_le16(&bytes[10], header.minor_type);
    put_le16(&bytes[12], header.list_length);
    put_le32(&bytes[14], header.timestamp);
    put_le32(&bytes[18], header.length);
    put_le16(&bytes[22], header.method);
    return bytes;
}

std::optional<PacketHeader> decode_header(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < kPacketHeaderSize)
        return std::nullopt;
    PacketHeader h;
    h.to_node = le16(&bytes[0]);
    h.to_user = le16(&bytes[2]);
    h.from_node = le16(&bytes[4]);
    h.from_user = le16(&bytes[6]);
    h.main_type = le16(&bytes[8]);
    h.minor_type = le16(&bytes[10]);
    h.list_length = le16(&bytes[12]);
    h.timestamp = le32(&bytes[14]);
    h.length = le32(&bytes[18]);
    h.method = le16(&bytes[22]);
    return h;
}

namespace {

// The first n for which no entry of the folder is named P-0-<n>.NET in any
// letter case and of any kind (file, folder, link, FIFO): those can never
// take a packet, so choosing one would fail every send. With k entries the
// answer is at most k, so larger numbers need no note.
std::size_t first_free_number(const std::vector<std::string>& names) {
    std::vector<bool> taken(names.size() + 1, false);
    for (const std::string& name : names) {
        const std::optional<std::size_t> n = packet_number(name);
        if (n && *n < taken.size())
            taken[*n] = true;
    }
    std::size_t n = 0;
    while (taken[n])
        ++n;
    return n;
}

std::string packet_file_name(std::size_t n) {
    return "P-0-" + std::to_string(n) + ".NET";
}

// The name chosen last, and what the reading of its folder found besides: the
// temporary files of writers that may have died. A publication under that
// very name takes its clearing from here and reads the folder no second time
// (a folder of many waiting files takes a while to read); what has come
// since, the link's refusal and a look at the name's spellings tell.
struct Choice {
    std::string prefix;  // as the name begins, up to its last '/'
    std::string name;
    std::vector<std::string> temporaries;
};
std::optional<Choice> g_last_choice;

// The name's spellings, each letter in either case, any of which takes it
// for a folder read ignoring case; nothing for a name of too many letters
// to spell out.
std::optional<std::vector<std::string>> spellings(const std::string& name) {
    constexpr std::size_t kMostLetters = 8;
    std::vector<std::size_t> letters;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = os::fold_case(name[i]);
        if (c >= 'a' && c <= 'z')
            letters.push_back(i);
    }
    if (letters.size() > kMostLetters)
        return std::nullopt;
    std::vector<std::string> all;
    for (std::size_t mask = 0; mask < (std::size_t{1} << letters.size()); ++mask) {
        std::string spelt = name;
        for (std::size_t b = 0; b < letters.size(); ++b) {
            const char lower = os::fold_case(spelt[letters[b]]);
            spelt[letters[b]] = (mask >> b & 1) != 0 ? static_cast<char>(lower - 'a' + 'A') : lower;
        }
        all.push_back(std::move(spelt));
    }
    return all;
}

// A temporary file whose writer is gone: nobody holds its lock. A writer
// holds it from the moment it has made the file until it has removed it.
void clear_abandoned(const os::Folder& folder, const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        if (!is_temporary_packet_name(name) || folder.kind(name) != os::EntryKind::regular)
            continue;
        os::File file = folder.open(name, os::OpenMode::read_only_no_link);
        if (file.is_open() && os::try_lock(file, os::LockKind::exclusive) &&
            folder.names_file(name, file))
            folder.remove(name);
    }
}

// A temporary file of ours, made and locked. The lock is what tells a live
// writer's file from an abandoned one; where the file system has no locks
// the file goes unlocked (and is then never cleared by others).
os::File create_locked(const os::Folder& folder, std::string& temp) {
    os::File file;
    for (int attempt = 0; attempt < kCreateTries; ++attempt) {
        file = folder.create_new(kTempPrefix, kTempSuffix, temp);
        if (!file.is_open())
            return file;
        const os::Status locked = os::try_lock(file, os::LockKind::exclusive);
        // A cleaner got to it between its making and our lock: it removes it.
        if (!locked && locked.error() == make_error_code(os::Failure::locked)) {
            file.close();
            continue;
        }
        if (folder.names_file(temp, file))
            return file;
        file.close();
    }
    return file;
}

void tell(const PublishObserver& observer, PublishStep step) {
    if (observer)
        observer(step);
}

// Packets gathered into writes of at most kWriteChunk bytes (a packet larger
// than that in a write of its own): mail to every user of a BBS, thousands of
// small packets, takes few writes, and memory holds one chunk however many
// packets the file gets.
class ChunkedWriter {
  public:
    explicit ChunkedWriter(os::File& file) : file_(file) {}

    os::Status add(const OutgoingPacket& packet) {
        std::size_t size = kPacketHeaderSize;
        for (std::string_view piece : packet.pieces)
            size += piece.size();
        if (bytes_.size() + size > kWriteChunk)
            if (os::Status written = flush(); !written)
                return written;
        const auto head = encode_header(packet.header);
        bytes_.append(head.begin(), head.end());
        for (std::string_view piece : packet.pieces)
            bytes_.append(piece);
        return {};
    }

    os::Status flush() {
        const os::Status written = file_.write_all(bytes_.data(), bytes_.size());
        bytes_.clear();
        return written;
    }

  private:
    os::File& file_;
    std::string bytes_;
};

// Whether the name is taken in the folder, in any letter case, its
// abandoned temporary files cleared first. The name next_packet_name chose
// last is only looked up, spelling by spelling, and the temporary files that
// choice saw are cleared; any other name takes a reading of the folder.
bool taken_since(const os::Folder& folder, const std::string& prefix, const std::string& target) {
    std::optional<Choice> choice = std::exchange(g_last_choice, std::nullopt);
    const std::optional<std::vector<std::string>> spelt = spellings(target);
    if (choice && choice->prefix == prefix && choice->name == target && spelt) {
        clear_abandoned(folder, choice->temporaries);
        return std::any_of(spelt->begin(), spelt->end(), [&](const std::string& n) {
            return folder.kind(n) != os::EntryKind::none;
        });
    }
    const std::vector<std::string> names = folder.names();
    clear_abandoned(folder, names);
    return std::any_of(names.begin(), names.end(),
                       [&](const std::string& n) { return os::same_ignoring_case(n, target); });
}

os::Result<std::string> publish(const std::string& name, std::span<const OutgoingPacket> packets,
                                const PublishObserver& observer) {
    const std::size_t cut = name.find_last_of('/') + 1;  // 0 without a folder
    const std::string prefix = name.substr(0, cut);
    std::string target = name.substr(cut);
    const os::Folder folder = os::open_folder(prefix);
    if (!folder.is_open())
        return {name, folder.error()};
    // A name taken since it was chosen (in any letter case) is passed over
    // now, so that a failure names the file that was to be made.
    if (taken_since(folder, prefix, target)) {
        const std::vector<std::string> names = folder.names();
        clear_abandoned(folder, names);
        target = packet_file_name(first_free_number(names));
    }

    std::string temp;
    os::File file = create_locked(folder, temp);
    if (!file.is_open())
        return {name, file.error()};
    tell(observer, PublishStep::created);
    // The file goes again on any failure: nothing of it is ever a packet.
    const auto fail = [&](const os::Status& status) -> os::Result<std::string> {
        folder.remove(temp);
        return {prefix + target, status.error()};
    };
    // Nobody reads the file before it has its name, so it may be written
    // piece by piece.
    ChunkedWriter writer(file);
    for (const OutgoingPacket& packet : packets) {
        if (os::Status written = writer.add(packet); !written)
            return fail(written);
    }
    if (os::Status written = writer.flush(); !written)
        return fail(written);
    tell(observer, PublishStep::written);
    // Flushed before it has its name, so that no crash leaves it named but empty.
    if (os::Status flushed = file.flush_to_disk(); !flushed)
        return fail(flushed);
    tell(observer, PublishStep::flushed);

    for (int attempt = 0;; ++attempt) {
        const os::Status linked = folder.link(temp, target);
        if (linked)
            break;
        if (linked.error() != std::errc::file_exists || attempt + 1 == kNameTries)
            return fail(linked);
        target = packet_file_name(first_free_number(folder.names()));
    }
    tell(observer, PublishStep::linked);
    // Failing, it is left to the next writer's clearing: it is no packet.
    folder.remove(temp);
    tell(observer, PublishStep::unlinked);
    folder.sync();
    return {prefix + target, {}};
}

}  // namespace

bool is_temporary_packet_name(std::string_view name) {
    if (name.size() != kTempPrefix.size() + kTempRandomLetters + kTempSuffix.size() ||
        !name.starts_with(kTempPrefix) || !name.ends_with(kTempSuffix))
        return false;
    const std::string_view letters = name.substr(kTempPrefix.size(), kTempRandomLetters);
    return std::all_of(letters.begin(), letters.end(),
                       [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); });
}

std::string next_packet_name(std::string_view directory) {
    // A directory stored without a final separator still gets one, so the
    // packet lands inside the folder where the network programs look.
    const std::string prefix = os::wwiv_prefix(directory);
    const std::vector<std::string> names = os::open_folder(prefix).names();
    Choice choice{prefix, packet_file_name(first_free_number(names)), {}};
    std::copy_if(names.begin(), names.end(), std::back_inserter(choice.temporaries),
                 [](const std::string& name) { return is_temporary_packet_name(name); });
    g_last_choice = choice;
    return prefix + choice.name;
}

os::Result<std::string> append_packet(const std::string& name, const PacketHeader& header,
                                      std::span<const std::string_view> pieces) {
    const OutgoingPacket packet{header, {pieces.begin(), pieces.end()}};
    return append_packets(name, std::span(&packet, 1));
}

os::Result<std::string> append_packets(const std::string& name,
                                       std::span<const OutgoingPacket> packets,
                                       const PublishObserver& observer) {
    // An empty file would only start NETWORK1 for nothing.
    if (packets.empty())
        return {};
    return publish(name, packets, observer);
}

PacketFile read_packets(std::string_view bytes) {
    PacketFile file;
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::string_view rest = bytes.substr(at);
        const auto header =
            decode_header({reinterpret_cast<const std::uint8_t*>(rest.data()), rest.size()});
        if (!header) {
            file.damage = PacketDamage::short_header;
            file.damage_offset = at;
            break;
        }
        const std::string_view after = rest.substr(kPacketHeaderSize);
        // WWIV's network software reads the list first, then length bytes.
        const std::size_t list_bytes = 2 * std::size_t{header->list_length};
        const std::size_t wanted = list_bytes + header->length;
        ReadPacket packet{at, *header, {}, {}};
        const std::string_view list = after.substr(0, list_bytes);
        for (std::size_t i = 0; i + 1 < list.size(); i += 2)
            packet.list.push_back(le16(reinterpret_cast<const std::uint8_t*>(&list[i])));
        packet.text = after.substr(list.size()).substr(0, header->length);
        file.packets.push_back(std::move(packet));
        if (after.size() < wanted) {
            file.damage = PacketDamage::short_text;
            file.damage_offset = at;
            file.missing = wanted - after.size();
            break;
        }
        at += kPacketHeaderSize + wanted;
    }
    return file;
}

namespace {

constexpr const char* kPacketFilePattern = "P*.NET";
// Matched in any letter case, as DOS-era network programs read it; WWIV 5's
// network2 opens this spelling only, which is said of any other.
constexpr const char* kLocalPacketFile = "local.net";

std::string_view base_name(std::string_view path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::vector<std::string> waiting_packet_files(std::string_view directory) {
    std::vector<std::string> files = os::find_matching(directory, kPacketFilePattern);
    for (std::string& local : os::find_matching(directory, kLocalPacketFile))
        files.push_back(std::move(local));
    return files;
}

bool network1_has_work(std::string_view directory) {
    // Only regular files count; Linux has no hidden attribute to exclude.
    return os::find_first_matching(os::wwiv_prefix(directory), kPacketFilePattern);
}

bool network2_has_work(std::string_view directory) {
    return os::find_first_matching(os::wwiv_prefix(directory), kLocalPacketFile);
}

std::string local_net_spelling_note(std::string_view path) {
    const std::string_view name = base_name(path);
    if (name == kLocalPacketFile || !os::same_ignoring_case(name, kLocalPacketFile))
        return {};
    return os::printable(path) + ": WWIV 5's network2 reads only " + kLocalPacketFile;
}

std::string local_net_spelling_note_in(std::string_view directory) {
    for (const std::string& local : os::find_matching(directory, kLocalPacketFile)) {
        if (std::string note = local_net_spelling_note(local); !note.empty())
            return note;
    }
    return {};
}

}  // namespace wwiv
