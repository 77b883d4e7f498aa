#include "os/identity.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "os/env.h"
#include "os/printable.h"
#include "os/process.h"

namespace os {

namespace {

struct Account {
    std::string name;
    gid_t group = 0;
    bool known = false;  // in the account database; else only its uid is known
};

Account account_of(uid_t uid, gid_t folder_group) {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr)
        return {found->pw_name, found->pw_gid, true};
    // An owner no account names: its uid and the folder's group, no others.
    return {"uid " + std::to_string(uid), folder_group, false};
}

std::string system_words(int error) {
    return std::strerror(error);
}

// The groups, then the group, then the user: once the user is changed the
// others can no longer be. Empty, or why not.
std::string change_to(const Account& account, uid_t uid) {
    const int groups = account.known ? ::initgroups(account.name.c_str(), account.group)
                                     : ::setgroups(1, &account.group);
    if (groups != 0)
        return "its groups could not be taken: " + system_words(errno);
    if (::setresgid(account.group, account.group, account.group) != 0)
        return "its group could not be taken: " + system_words(errno);
    if (::setresuid(uid, uid, uid) != 0)
        return "its user could not be taken: " + system_words(errno);
    return {};
}

// The change took when every id is the account's and root cannot be had back.
bool change_took(uid_t uid, gid_t gid) {
    uid_t ruid = 0, euid = 0, suid = 0;
    gid_t rgid = 0, egid = 0, sgid = 0;
    if (::getresuid(&ruid, &euid, &suid) != 0 || ::getresgid(&rgid, &egid, &sgid) != 0)
        return false;
    if (ruid != uid || euid != uid || suid != uid || rgid != gid || egid != gid || sgid != gid)
        return false;
    return uid == 0 || ::setuid(0) != 0;
}

}  // namespace

std::string TreeOwner::notice() const {
    if (outcome != Outcome::became_owner)
        return {};
    return "Running as " + account + ", the owner of " + directory + ".";
}

std::string TreeOwner::refusal() const {
    if (outcome != Outcome::failed)
        return {};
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
    struct stat here {};
    if (::stat(".", &here) != 0 || here.st_uid == 0)
        return owner;
    const Account account = account_of(here.st_uid, here.st_gid);
    owner.account = printable(account.name);
    const std::string directory = current_directory();
    owner.directory = printable(directory.empty() ? "." : directory);
    owner.outcome = TreeOwner::Outcome::failed;
    owner.error = change_to(account, here.st_uid);
    if (owner.error.empty() && !change_took(here.st_uid, account.group))
        owner.error = "the change of user did not take";
    if (owner.error.empty())
        owner.outcome = TreeOwner::Outcome::became_owner;
    return owner;
}

}  // namespace os
