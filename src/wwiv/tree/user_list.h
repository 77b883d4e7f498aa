// data/user.lst, WWIV's users: 1024-byte records, record N is user N and
// record 0 is no one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "os/files.h"

namespace wwiv {

inline constexpr const char* kUserListName = "user.lst";
inline constexpr std::size_t kUserRecordSize = 1024;

// Where WWIV's userrec keeps what this tool reads of it. The name's field
// holds 31 bytes and the real name's 21, but WWIV reads at most 30 and 20 of
// them (a name filling its field matches a 30-character name, no longer).
inline constexpr std::size_t kUserNameAt = 0;
inline constexpr std::size_t kUserNameLength = 30;
inline constexpr std::size_t kUserRealNameAt = 31;
inline constexpr std::size_t kUserRealNameLength = 20;
inline constexpr std::size_t kUserInactAt = 576;
inline constexpr std::size_t kUserSecurityLevelAt = 584;  // one byte
inline constexpr std::uint8_t kUserDeleted = 0x01;
inline constexpr std::uint8_t kUserInactive = 0x02;

// User numbers are 16 bits in a packet's header: records past this one
// cannot be written to.
inline constexpr std::uint16_t kHighestUserNumber = 65535;

struct UserRecord {
    std::string name;       // up to its 0 byte, at most kUserNameLength bytes
    std::string real_name;  // likewise, at most kUserRealNameLength bytes
    std::uint8_t inact = 0;
    std::uint8_t security_level = 0;

    bool deleted() const { return (inact & kUserDeleted) != 0; }
    bool inactive() const { return (inact & kUserInactive) != 0; }
    // A name, and neither deleted nor inactive. WWIV's network2 takes e-mail
    // for every user it has not deleted, a record of zeros too; but a record
    // without a name is no one's, and mail to every user leaves it out.
    bool active() const { return !name.empty() && !deleted() && !inactive(); }
};

// The record in the first kUserRecordSize bytes, which `record` must hold.
UserRecord decode_user_record(std::span<const std::uint8_t> record);
// A record holding what decode_user_record reads, the rest zeros (as for a
// user WWIV has never seen log on); names are cut to what WWIV reads.
std::vector<std::uint8_t> encode_user_record(const UserRecord& user);

using UserVisit = std::function<void(std::uint16_t number, const UserRecord& user)>;

// Calls visit for every active user among the whole records of `records`,
// whose first record is number `first`, up to kHighestUserNumber.
void visit_active_users(std::span<const std::uint8_t> records, std::size_t first,
                        const UserVisit& visit);

// user.lst as found: whether it could be read, and why not.
struct UserListFound {
    enum class Status {
        ok,
        missing,     // nothing of that name in the data directory
        unreadable,  // there, but it could not be read to its end: the visits are not all
        refused,     // there, but run as root not opened (a link another account could have made)
    };
    Status status = Status::ok;
    // Why not: the system's reason (Permission denied), what stands there
    // instead of a file (a FIFO, a folder, a device), root's refusal.
    os::ReadFailure failure;
    std::string file;  // as found on disk, when found
};

// "data/user.lst: cannot be opened for reading: Permission denied",
// "data/user.lst: cannot be opened for reading: It is a FIFO, not a regular
// file", "data/user.lst is missing",
// "data/user.lst could not be read to its end"; empty when it was read. The
// name as found, else as the data directory gives it.
std::string user_list_problem(const UserListFound& found, std::string_view data_directory);

struct UserListScan : UserListFound {
    std::size_t records = 0;  // whole records in the file, record 0 among them
    std::size_t active = 0;   // users visited
    // Active users past kHighestUserNumber, counted, never visited: no
    // packet can be addressed to them.
    std::size_t past_highest = 0;
};

// One pass over user.lst in the data directory as stored ("data", "DATA\",
// ...), found in any letter case, the exact one first; a trailing partial
// record is no user, as for WWIV, and the users past kHighestUserNumber are
// only counted. Memory stays small whatever the file's size: it is read 64
// records at a time.
UserListScan for_each_active_user(std::string_view data_directory, const UserVisit& visit);

// Some users of user.lst by number, read in one opening of the file: each
// record, or nothing for a number the file does not hold (record 0 is no
// one's). The status as for the scan; with anything but ok, no record.
struct UserLookup : UserListFound {
    std::vector<std::optional<UserRecord>> users;  // in the order asked
};
UserLookup look_up_users(std::string_view data_directory, std::span<const std::uint16_t> numbers);

}  // namespace wwiv
