/*
 * Reads user.lst in one pass over its records or by seeking to the numbers asked for, and converts
 * between the bytes of a record and a UserRecord. Both ways open the file through open_user_list
 * and go on only when its status is ok. The pass hands blocks of whole records to visit_and_count,
 * which derives each user number from the record's position and filters out those not active. If
 * the file gives fewer bytes than its length promised, the status turns to unreadable: visits
 * already made stand, while a lookup drops its records.
 */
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
    // The bound is tested before the byte, so a field filled to its end needs no 0 byte: 30 bytes
    // of name give 30 characters.
    for (std::size_t i = at; i < at + length && record[i] != 0; ++i)
        text += static_cast<char>(record[i]);
    return text;
}

}  // namespace

// Reads at fixed offsets from the start, so the span may run on past this record, as it does when
// visit_and_count passes the rest of a block.
UserRecord decode_user_record(std::span<const std::uint8_t> record) {
    UserRecord user;
    user.name = text_at(record, kUserNameAt, kUserNameLength);
    user.real_name = text_at(record, kUserRealNameAt, kUserRealNameLength);
    user.inact = record[kUserInactAt];
    user.security_level = record[kUserSecurityLevelAt];
    return user;
}

std::vector<std::uint8_t> encode_user_record(const UserRecord& user) {
    // The zeros also end the names: a full 30-byte name leaves byte 30 at 0, just before the real
    // name at 31.
    std::vector<std::uint8_t> record(kUserRecordSize, 0);
    auto put = [&record](std::size_t at, std::size_t length, std::string_view text) {
        // Stops at a 0 byte within the text, as text_at does, so nothing is written that decoding
        // would not read back.
        for (std::size_t i = 0; i < length && i < text.size() && text[i] != 0; ++i)
            record[at + i] = static_cast<std::uint8_t>(text[i]);
    };
    put(kUserNameAt, kUserNameLength, user.name);
    put(kUserRealNameAt, kUserRealNameLength, user.real_name);
    record[kUserInactAt] = user.inact;
    record[kUserSecurityLevelAt] = user.security_level;
    return record;
}

namespace {

// The active users of the whole records, visited up to kHighestUserNumber;
// the number of those past it.
std::size_t visit_and_count(std::span<const std::uint8_t> records, std::size_t first,
                            const UserVisit& visit) {
    std::size_t past = 0;
    // The division drops a partial record at the end: 2500 bytes hold 2 records, and the last 452
    // bytes are ignored.
    const std::size_t count = records.size() / kUserRecordSize;
    for (std::size_t i = 0; i < count; ++i) {
        // The position in the file is the user number: with first at 64, the record at i = 3 is
        // user 67.
        const std::size_t number = first + i;
        if (number == 0)
            continue;
        const UserRecord user = decode_user_record(records.subspan(i * kUserRecordSize));
        if (!user.active())
            continue;
        // Comes after the test for active, so only active users are counted as past, and before
        // the cast, which would turn 65536 into user 0.
        if (number > kHighestUserNumber)
            ++past;
        else
            visit(static_cast<std::uint16_t>(number), user);
    }
    return past;
}

// user.lst opened, or why not: the status, and the file as found.
struct OpenedList {
    os::File file;
    UserListFound found;
    // Stays -1 unless the length is known. Callers must check the status before using it, as a
    // cast to unsigned would make it huge.
    std::int64_t length = -1;
};

OpenedList open_user_list(std::string_view data_directory) {
    OpenedList list;
    const std::string name = os::wwiv_prefix(data_directory) + kUserListName;
    list.file = os::open_file(name, os::OpenMode::read_only);
    // Only nothing there is no user.lst: a link root will not follow, a
    // file its owner cannot read or a FIFO in its place is said as it is.
    if (!list.file.is_open()) {
        const std::error_code error = list.file.error();
        list.found.failure.error = error;
        // found.file stays empty in this case, and user_list_problem then builds the name from the
        // data directory.
        if (os::is_missing(error)) {
            list.found.status = UserListFound::Status::missing;
            return list;
        }
        list.found.status = os::is_refusal(error) ? UserListFound::Status::refused
                                                  : UserListFound::Status::unreadable;
        list.found.file = os::resolve_path(name);
        return list;
    }
    list.found.file = os::resolve_path(name);
    const os::Result<std::int64_t> length = list.file.length();
    list.length = length ? length.value : -1;
    if (!length) {
        list.found.status = UserListFound::Status::unreadable;
        list.found.failure = {length.error, true};
    }
    return list;
}

}  // namespace

void visit_active_users(std::span<const std::uint8_t> records, std::size_t first,
                        const UserVisit& visit) {
    visit_and_count(records, first, visit);
}

UserListScan for_each_active_user(std::string_view data_directory, const UserVisit& visit) {
    UserListScan scan;
    OpenedList list = open_user_list(data_directory);
    // Copies only the base part, the status, reason and file name, and leaves the scan's own
    // counts at zero.
    static_cast<UserListFound&>(scan) = list.found;
    if (list.found.status != UserListFound::Status::ok)
        return scan;
    os::File& file = list.file;
    const std::int64_t length = list.length;
    // Worked out from the length, so it tells what the file should hold even when a later read
    // fails.
    scan.records = static_cast<std::size_t>(length) / kUserRecordSize;
    // Wraps the caller's visit so that active counts just the users handed to it, not those past
    // the highest number.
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
        if (read.error)
            scan.failure.error = read.error;
        scan.past_highest +=
            visit_and_count(std::span<const std::uint8_t>(run.data(), got), next, counted);
        // Carries the numbering over to the next block. In a file of 70 records the first read
        // gives 0 to 63 and next becomes 64; the second gives 6144 bytes, records 64 to 69, and
        // being short ends the loop.
        next += got / kUserRecordSize;
        total += static_cast<std::int64_t>(got);
        if (got < run.size())
            break;
    }
    // A read error looks like the end of the file; the users after it
    // would be left out without a word.
    if (total < length) {
        scan.status = UserListScan::Status::unreadable;
        scan.failure.opened = true;
    }
    return scan;
}

UserLookup look_up_users(std::string_view data_directory, std::span<const std::uint16_t> numbers) {
    UserLookup lookup;
    OpenedList list = open_user_list(data_directory);
    static_cast<UserListFound&>(lookup) = list.found;
    if (list.found.status != UserListFound::Status::ok)
        return lookup;
    os::File& file = list.file;
    const std::int64_t length = list.length;
    const auto records = static_cast<std::uint64_t>(length) / kUserRecordSize;
    std::vector<std::uint8_t> record(kUserRecordSize);
    for (std::uint16_t number : numbers) {
        // With 10 whole records the numbers 1 to 9 can be read. The rest get an empty entry, which
        // keeps users in step with numbers.
        if (number == 0 || number >= records) {
            lookup.users.emplace_back();
            continue;
        }
        const auto at =
            static_cast<std::int64_t>(number) * static_cast<std::int64_t>(kUserRecordSize);
        const os::Result<std::int64_t> moved = file.seek_to(at);
        // Reads only when the seek landed exactly on the record (user 3 at byte 3072), since bytes
        // from elsewhere would decode as another user.
        const os::Result<std::size_t> read =
            moved.value == at ? file.read(record.data(), record.size()) : os::Result<std::size_t>{};
        if (moved.value != at || read.value != record.size()) {
            lookup.status = UserListScan::Status::unreadable;
            lookup.failure = {moved.error ? moved.error : read.error, true};
            // Drops the records decoded so far, so the caller gets an entry for each number or
            // none at all.
            lookup.users.clear();
            return lookup;
        }
        // Unlike the scan this does not filter: a deleted, inactive or nameless record is returned
        // too, and the caller must ask active() itself.
        lookup.users.emplace_back(decode_user_record(record));
    }
    return lookup;
}

std::string user_list_problem(const UserListFound& found, std::string_view data_directory) {
    const std::string file =
        found.file.empty() ? os::wwiv_prefix(data_directory) + kUserListName : found.file;
    switch (found.status) {
        case UserListFound::Status::ok:
            return {};
        case UserListFound::Status::missing:
            return file + " is missing";
        case UserListFound::Status::unreadable:
        case UserListFound::Status::refused:
            return file + ": " + found.failure.text();
    }
    return {};
}

}  // namespace wwiv
