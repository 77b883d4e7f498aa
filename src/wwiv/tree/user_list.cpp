#include "wwiv/tree/user_list.h"

#include <vector>

#include "os/files.h"
#include "os/result.h"

namespace wwiv {

namespace {

// Records read at a time: 64 KB.
constexpr std::size_t kRecordsPerRead = 64;

// A char field up to its 0 byte, at most length bytes of it.
std::string text_at(std::span<const std::uint8_t> record, std::size_t at, std::size_t length) {
    std::string text;
    for (std::size_t i = at; i < at + length && record[i] != 0; ++i)
        text += static_cast<char>(record[i]);
    return text;
}

}  // namespace

UserRecord decode_user_record(std::span<const std::uint8_t> record) {
    UserRecord user;
    user.name = text_at(record, kUserNameAt, kUserNameLength);
    user.real_name = text_at(record, kUserRealNameAt, kUserRealNameLength);
    user.inact = record[kUserInactAt];
    user.security_level = record[kUserSecurityLevelAt];
    return user;
}

void visit_active_users(std::span<const std::uint8_t> records, std::size_t first,
                        const UserVisit& visit) {
    const std::size_t count = records.size() / kUserRecordSize;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t number = first + i;
        if (number > kHighestUserNumber)
            return;
        if (number == 0)
            continue;
        const UserRecord user = decode_user_record(records.subspan(i * kUserRecordSize));
        if (user.active())
            visit(static_cast<std::uint16_t>(number), user);
    }
}

UserListScan for_each_active_user(std::string_view data_directory, const UserVisit& visit) {
    UserListScan scan;
    const std::string name = os::wwiv_prefix(data_directory) + kUserListName;
    os::File file = os::open_file(name, os::OpenMode::read_only);
    // A link root will not follow is there: it must not count as no user.lst.
    if (!file.is_open() && os::is_refusal(file.error())) {
        scan.status = UserListScan::Status::refused;
        scan.file = os::resolve_path(name);
        scan.refusal = file.reason();
        return scan;
    }
    if (!os::file_exists(name)) {
        scan.status = UserListScan::Status::missing;
        return scan;
    }
    scan.file = os::resolve_path(name);
    const std::int64_t length = file.is_open() ? file.length().value : -1;
    if (length < 0) {
        scan.status = UserListScan::Status::unreadable;
        return scan;
    }
    scan.records = static_cast<std::size_t>(length) / kUserRecordSize;
    const auto counted = [&](std::uint16_t number, const UserRecord& user) {
        ++scan.active;
        visit(number, user);
    };
    std::vector<std::uint8_t> run(kUserRecordSize * kRecordsPerRead);
    std::size_t next = 0;  // the number of the next record read
    std::int64_t total = 0;
    for (;;) {
        // Whole records at a time, so only the last read can end in a partial one.
        const os::Result<std::size_t> read = file.read(run.data(), run.size());
        const std::size_t got = read.value;
        visit_active_users(std::span<const std::uint8_t>(run.data(), got), next, counted);
        next += got / kUserRecordSize;
        total += static_cast<std::int64_t>(got);
        if (got < run.size() || next > kHighestUserNumber)
            break;
    }
    // A read error looks like the end of the file; the users after it
    // would be left out without a word.
    if (next <= kHighestUserNumber && total < length)
        scan.status = UserListScan::Status::unreadable;
    return scan;
}

}  // namespace wwiv
