// user.lst as any bytes: every visit is an active user (a name, neither
// deleted nor inactive) of a whole record past record 0, in order, its
// fields no longer than WWIV reads them; the
// file read from disk gives the same visits; and nothing is read past the
// bytes (they are copied to a block of exactly their size).
#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fuzz_support.h"
#include "wwiv/tree/user_list.h"

namespace {

using Visits = std::vector<std::pair<std::uint16_t, std::string>>;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::ScratchRemover remover;
    const std::unique_ptr<std::uint8_t[]> exact(new std::uint8_t[size == 0 ? 1 : size]);
    std::copy(data, data + size, exact.get());
    const std::span<const std::uint8_t> bytes(exact.get(), size);

    const std::size_t records = size / wwiv::kUserRecordSize;
    Visits visits;
    wwiv::visit_active_users(bytes, 0, [&](std::uint16_t number, const wwiv::UserRecord& user) {
        fuzz::require(number >= 1 && number < records, "a user of no whole record");
        fuzz::require(visits.empty() || visits.back().first < number, "users out of order");
        fuzz::require(user.active(), "a deleted or inactive user visited");
        fuzz::require(user.name.size() <= wwiv::kUserNameLength &&
                          user.real_name.size() <= wwiv::kUserRealNameLength &&
                          user.name.find('\0') == std::string::npos &&
                          user.real_name.find('\0') == std::string::npos,
                      "a name longer than WWIV reads it");
        const std::uint8_t* record = data + number * wwiv::kUserRecordSize;
        fuzz::require(user.inact == record[wwiv::kUserInactAt] &&
                          user.security_level == record[wwiv::kUserSecurityLevelAt] &&
                          std::equal(user.name.begin(), user.name.end(),
                                     reinterpret_cast<const char*>(record)),
                      "a field not at its offset");
        visits.emplace_back(number, user.name);
    });
    // A user has a name, and is neither deleted nor inactive.
    std::size_t active = 0;
    for (std::size_t n = 1; n < records; ++n) {
        const std::uint8_t* record = data + n * wwiv::kUserRecordSize;
        active += record[wwiv::kUserNameAt] != 0 && (record[wwiv::kUserInactAt] & 0x03) == 0;
    }
    fuzz::require(visits.size() == active, "an active user left out");

    const std::string folder = (fuzz::scratch() / "data").string();
    static const bool made = std::filesystem::create_directories(folder);
    (void)made;
    {
        std::ofstream file(folder + "/user.lst", std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    Visits from_file;
    const wwiv::UserListScan scan =
        wwiv::for_each_active_user(folder, [&](std::uint16_t number, const wwiv::UserRecord& user) {
            from_file.emplace_back(number, user.name);
        });
    fuzz::require(scan.status == wwiv::UserListScan::Status::ok, "the file not read");
    fuzz::require(scan.records == records && scan.active == visits.size() && from_file == visits,
                  "the file read otherwise than its bytes");
    return 0;
}
