#include "os/identity.h"

#include <grp.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "os/env.h"
#include "os/printable.h"
#include "os/process.h"
#include "os/take_ids.h"

namespace os {

namespace {

static_assert(sizeof(gid_t) == sizeof(unsigned) && sizeof(uid_t) == sizeof(unsigned));

// Set once, when root hands the process to another account.
bool g_handed_over = false;

// A record of the account database is at most this large here; a bigger one
// is no account anyone logs in with.
constexpr std::size_t kLargestRecord = 1 << 20;

std::string system_words(int error) {
    return std::strerror(error);
}

struct Entry {
    bool found = false;
    std::string name;
    gid_t group = 0;
    int error = 0;  // the lookup itself failed
};

// ERANGE asks for a larger buffer, and is no answer.
Entry password_entry(uid_t uid) {
    std::vector<char> buffer(16384);
    while (true) {
        passwd entry{};
        passwd* found = nullptr;
        const int r = ::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found);
        if (r == ERANGE && buffer.size() < kLargestRecord) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (r != 0)
            return {false, {}, 0, r};
        if (found == nullptr)
            return {};
        return {true, found->pw_name, found->pw_gid, 0};
    }
}

// The account's groups as the group database lists them, its own group first.
std::vector<unsigned> listed_groups(const std::string& name, gid_t group) {
    std::vector<gid_t> groups(32);
    while (true) {
        int count = static_cast<int>(groups.size());
        if (::getgrouplist(name.c_str(), group, groups.data(), &count) >= 0) {
            groups.resize(static_cast<std::size_t>(count));
            break;
        }
        groups.resize(static_cast<std::size_t>(count) > groups.size()
                          ? static_cast<std::size_t>(count)
                          : groups.size() * 2);
    }
    return {groups.begin(), groups.end()};
}

}  // namespace

namespace detail {

int take_ids(unsigned uid, unsigned gid, const unsigned* groups, std::size_t count) {
    // The groups, then the group, then the user: once the user is changed
    // the others can no longer be.
    if (::setgroups(count, reinterpret_cast<const gid_t*>(groups)) != 0)
        return kIdsGroups;
    if (::setresgid(gid, gid, gid) != 0)
        return kIdsGroup;
    if (::setresuid(uid, uid, uid) != 0)
        return kIdsUser;
    uid_t ruid = 0, euid = 0, suid = 0;
    gid_t rgid = 0, egid = 0, sgid = 0;
    if (::getresuid(&ruid, &euid, &suid) != 0 || ::getresgid(&rgid, &egid, &sgid) != 0)
        return kIdsNotTaken;
    if (ruid != uid || euid != uid || suid != uid || rgid != gid || egid != gid || sgid != gid)
        return kIdsNotTaken;
    gid_t held[64];
    const int held_count = ::getgroups(64, held);
    if (held_count < 0 || static_cast<std::size_t>(held_count) != count)
        return kIdsNotTaken;
    for (int i = 0; i < held_count; ++i) {
        bool wanted = false;
        for (std::size_t j = 0; j < count; ++j)
            wanted = wanted || held[i] == groups[j];
        if (!wanted)
            return kIdsNotTaken;
    }
    if (uid != 0 && ::setuid(0) == 0)
        return kIdsNotTaken;
    return kIdsTaken;
}

}  // namespace detail

AccountLookup account_of_owner(unsigned uid, unsigned folder_group) {
    AccountLookup lookup;
    lookup.account.uid = uid;
    const Entry entry = password_entry(uid);
    if (entry.error != 0) {
        lookup.account.name = "uid " + std::to_string(uid);
        lookup.refusal = "its account could not be looked up: " + system_words(entry.error);
        return lookup;
    }
    Account& account = lookup.account;
    account.name = entry.found ? entry.name : "uid " + std::to_string(uid);
    // An account whose own group is root's, or an owner no account names,
    // takes the folder's group instead; root's is never given away.
    account.gid = entry.found && entry.group != 0 ? entry.group : folder_group;
    if (account.gid == 0) {
        lookup.refusal = entry.found
                             ? "its group and the folder's are root's, which root gives no "
                               "other account"
                             : "it has no account and the folder's group is root's, which root "
                               "gives no other account";
        return lookup;
    }
    account.groups =
        entry.found ? listed_groups(entry.name, entry.group) : std::vector<unsigned>{account.gid};
    account.groups.erase(std::remove(account.groups.begin(), account.groups.end(), 0u),
                         account.groups.end());
    if (std::find(account.groups.begin(), account.groups.end(), account.gid) ==
        account.groups.end())
        account.groups.insert(account.groups.begin(), account.gid);
    // More than the kernel takes is more than the check after the change holds.
    if (account.groups.size() > 64) {
        lookup.refusal = "it is in more groups than root can hand over";
        return lookup;
    }
    lookup.ok = true;
    return lookup;
}

std::string take_account(const Account& account) {
    const int r =
        detail::take_ids(account.uid, account.gid, account.groups.data(), account.groups.size());
    const int error = errno;
    switch (r) {
        case detail::kIdsTaken:
            return {};
        case detail::kIdsGroups:
            return "its groups could not be taken: " + system_words(error);
        case detail::kIdsGroup:
            return "its group could not be taken: " + system_words(error);
        case detail::kIdsUser:
            return "its user could not be taken: " + system_words(error);
        default:
            break;
    }
    return "the change of user did not take";
}

std::string TreeOwner::notice() const {
    if (outcome != Outcome::became_owner)
        return {};
    return "Running as " + account + ", the owner of " + directory + ".";
}

std::string TreeOwner::refusal() const {
    if (outcome != Outcome::failed)
        return {};
    if (account.empty())
        return "cannot tell who owns " + directory + ": " + error + "; --as-root keeps root";
    return "cannot run as " + account + ", the owner of " + directory + ": " + error +
           "; --as-root keeps root";
}

TreeOwner run_as_tree_owner(bool as_root) {
    TreeOwner owner;
    if (::geteuid() != 0)
        return owner;
    owner.outcome = TreeOwner::Outcome::root_kept;
    if (as_root || get_env(kAsRootVariable).value_or("") == "1")
        return owner;
    const std::string directory = current_directory();
    owner.directory = printable(directory.empty() ? "." : directory);
    struct stat here {};
    if (::stat(".", &here) != 0) {
        // Whose tree it is cannot be told: root does not go on in it.
        owner.outcome = TreeOwner::Outcome::failed;
        owner.error = system_words(errno);
        return owner;
    }
    if (here.st_uid == 0)
        return owner;
    const AccountLookup lookup = account_of_owner(here.st_uid, here.st_gid);
    owner.account = printable(lookup.account.name);
    owner.outcome = TreeOwner::Outcome::failed;
    if (!lookup.ok) {
        owner.error = lookup.refusal;
        return owner;
    }
    owner.error = take_account(lookup.account);
    if (!owner.error.empty())
        return owner;
    // The account may not trace it, read its memory or have its core: it
    // still holds what root opened before the change.
    if (::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0 || ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) != 0) {
        owner.error = "it could not be kept from tracing the program";
        return owner;
    }
    g_handed_over = true;
    owner.outcome = TreeOwner::Outcome::became_owner;
    return owner;
}

bool root_handed_over() {
    return g_handed_over;
}

}  // namespace os
