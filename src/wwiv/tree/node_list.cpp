#include "wwiv/tree/node_list.h"

#include "os/files.h"
#include "os/lock.h"
#include "os/printable.h"
#include "wwiv/tree/little_endian.h"

namespace wwiv {

namespace {

constexpr std::string_view kFileName = "bbsdata.net";

// Field offsets in a record.
constexpr std::size_t kSysnumAt = 0;
constexpr std::size_t kPhoneAt = kSysnumAt + 2;
constexpr std::size_t kNameAt = kPhoneAt + kNodePhoneSize;
constexpr std::size_t kGroupAt = kNameAt + kNodeNameSize;
constexpr std::size_t kSpeedAt = kGroupAt + 1;
constexpr std::size_t kOtherAt = kSpeedAt + 2;
constexpr std::size_t kForsysAt = kOtherAt + 2;
constexpr std::size_t kNumhopsAt = kForsysAt + 2;
constexpr std::size_t kRoutingAt = kNumhopsAt + 2;
static_assert(kNameAt == 15 && kGroupAt == 55 && kRoutingAt == 64);
static_assert(kRoutingAt + 4 == kNodeRecordSize);

// Read in runs of whole records, so only the last run can end in a partial one.
constexpr std::size_t kRecordsPerRead = 1024;

// A char field up to its NUL, or all of it when it has none.
std::string text_at(const std::uint8_t* record, std::size_t at, std::size_t size) {
    std::string text;
    for (std::size_t i = at; i < at + size && record[i] != 0; ++i)
        text += static_cast<char>(record[i]);
    return text;
}

NodeRecord decode_record(const std::uint8_t* record) {
    NodeRecord node;
    node.sysnum = le16(record + kSysnumAt);
    node.phone = text_at(record, kPhoneAt, kNodePhoneSize);
    node.name = text_at(record, kNameAt, kNodeNameSize);
    node.group = record[kGroupAt];
    node.speed = le16(record + kSpeedAt);
    node.other = le16(record + kOtherAt);
    node.forsys = le16(record + kForsysAt);
    node.numhops = static_cast<std::int16_t>(le16(record + kNumhopsAt));
    node.routing = le32(record + kRoutingAt);
    return node;
}

}  // namespace

std::vector<std::uint8_t> encode_node_record(const NodeRecord& node) {
    std::vector<std::uint8_t> record(kNodeRecordSize, 0);
    auto put = [&record](std::size_t at, std::size_t size, std::string_view text) {
        for (std::size_t i = 0; i < size && i < text.size(); ++i)
            record[at + i] = static_cast<std::uint8_t>(text[i]);
    };
    put_le16(record.data() + kSysnumAt, node.sysnum);
    put(kPhoneAt, kNodePhoneSize, node.phone);
    put(kNameAt, kNodeNameSize, node.name);
    record[kGroupAt] = node.group;
    put_le16(record.data() + kSpeedAt, node.speed);
    put_le16(record.data() + kOtherAt, node.other);
    put_le16(record.data() + kForsysAt, node.forsys);
    put_le16(record.data() + kNumhopsAt, static_cast<std::uint16_t>(node.numhops));
    put_le32(record.data() + kRoutingAt, node.routing);
    return record;
}

NodeList NodeList::decode(std::span<const std::uint8_t> bytes) {
    NodeList list;
    list.append(bytes);
    return list;
}

void NodeList::append(std::span<const std::uint8_t> bytes) {
    for (std::size_t at = 0; bytes.size() - at >= kNodeRecordSize; at += kNodeRecordSize) {
        NodeRecord node = decode_record(bytes.data() + at);
        if (index_.try_emplace(node.sysnum, records_.size()).second)
            records_.push_back(std::move(node));
    }
}

const NodeRecord* NodeList::find(std::uint16_t node) const {
    auto it = index_.find(node);
    return it == index_.end() ? nullptr : &records_[it->second];
}

bool node_list_refused(std::string_view network_folder) {
    const std::string path =
        os::exact_file(os::wwiv_prefix(network_folder) + std::string(kFileName));
    if (path.empty())
        return false;
    const os::File file = os::open_file(path, os::OpenMode::read_only);
    return !file.is_open() && os::is_refusal(file.error());
}

std::optional<NodeList> load_node_list(std::string_view network_folder) {
    // network1 reads this spelling only: a BBSDATA.NET in capitals routes
    // nothing, so it is no node list here either.
    const std::string path =
        os::exact_file(os::wwiv_prefix(network_folder) + std::string(kFileName));
    if (path.empty())
        return std::nullopt;
    os::File file = os::open_file(path, os::OpenMode::read_only);
    if (!file.is_open())
        return std::nullopt;
    // network3 writes the list under its lock: a half-written one would turn
    // valid nodes away. A file system without locks is read as it is.
    const os::Status locked = os::lock_or_give_up(file, os::LockKind::shared, os::printable(path));
    if (!locked && locked.error() == make_error_code(os::Failure::locked)) {
        NodeList unread;
        unread.locked_ = true;
        return unread;
    }
    const std::int64_t length = file.length().value;
    if (length < 0)
        return std::nullopt;

    NodeList list;
    std::vector<std::uint8_t> run(kNodeRecordSize * kRecordsPerRead);
    std::int64_t total = 0;
    for (;;) {
        std::size_t got = file.read(run.data(), run.size()).value;
        total += static_cast<std::int64_t>(got);
        list.append(std::span<const std::uint8_t>(run.data(), got));
        if (got < run.size())
            break;
    }
    // A read error looks like the end of the file; a list cut short by one
    // would turn valid nodes away.
    if (total < length)
        return std::nullopt;
    return list;
}

}  // namespace wwiv
