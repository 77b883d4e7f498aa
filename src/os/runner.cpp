/*
 * Decides whether root starts a program in a set of folders as itself, as another account, or not
 * at all. runner_for gathers a step for the main directory and one for each folder along the given
 * paths, then judges them in order. The first owner other than root becomes the candidate; a
 * second such owner, or write access the checks do not allow, ends in a refusal. Only when the
 * steps have passed is the candidate looked up as an account.
 */
#include "os/runner.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <vector>

#include "os/guarded.h"
#include "os/names.h"
#include "os/printable.h"

namespace os {

namespace {

constexpr std::size_t kLargestRecord = 1 << 20;

template <typename Entry, typename Lookup>
std::optional<std::string> name_from(Lookup lookup) {
    std::vector<char> buffer(16384);
    while (true) {
        Entry entry{};
        Entry* found = nullptr;
        const int r = lookup(&entry, buffer.data(), buffer.size(), &found);
        // The lookup returns its error instead of setting errno. From 16384 bytes, six doublings
        // reach the limit of 1048576; ERANGE at that size counts as no name.
        if (r == ERANGE && buffer.size() < kLargestRecord) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (r != 0 || found == nullptr)
            return std::nullopt;
        // The entry's strings lie in buffer, so the name is copied out before that goes. The
        // branch for the other type would not compile, hence if constexpr.
        if constexpr (std::is_same_v<Entry, passwd>)
            return std::string(found->pw_name);
        else
            return std::string(found->gr_name);
    }
}

std::string user_name(unsigned uid) {
    return name_from<passwd>([uid](passwd* e, char* b, std::size_t n, passwd** f) {
               return ::getpwuid_r(uid, e, b, n, f);
           })
        .value_or("uid " + std::to_string(uid));
}

// A group by its name alone, as an account is named:
// the line that says it is short.
std::string group_name(unsigned gid) {
    return name_from<group>([gid](group* e, char* b, std::size_t n, group** f) {
               return ::getgrgid_r(gid, e, b, n, f);
           })
        .value_or("group " + std::to_string(gid));
}

// A folder on the way, as given and as the walk found it.
struct Step {
    std::string shown;
    struct stat st {};
    bool last = false;  // a folder the program works in, not one on the way to it
};

// The folders of one path: from the main directory down, or from / down.
bool steps_of(const std::string& folder, std::vector<Step>& steps, std::string& why) {
    const bool absolute = !folder.empty() && (folder.front() == '/' || folder.front() == '\\');
    const std::vector<std::string> parts = guarded::split_path(folder);
    std::string prefix = absolute ? "/" : "";
    // A relative path starts at its first part, since the caller adds the main directory itself;
    // an absolute one starts at the root folder. So testnet/in, split into two parts, gives
    // testnet/ and testnet/in/, and only the second is marked last.
    for (std::size_t i = absolute ? 0 : 1; i <= parts.size(); ++i) {
        if (i > 0)
            prefix += parts[i - 1] + "/";
        if (!absolute && prefix.empty())
            continue;
        const guarded::Found found = guarded::walk(prefix, guarded::Want::directory);
        Step step;
        step.shown = printable(prefix);
        step.last = i == parts.size();
        if (found.error || !found.folder.ok() || ::fstat(found.folder.get(), &step.st) != 0) {
            why = step.shown + " cannot be looked at" +
                  (found.error ? ": " + found.error.message() : std::string());
            return false;
        }
        steps.push_back(std::move(step));
    }
    return true;
}

}  // namespace

Runner runner_for(const std::vector<std::string>& folders) {
    Runner runner;
    if (::geteuid() != 0)
        return runner;
    std::vector<Step> steps;
    Step main_directory;
    main_directory.shown = "the main directory";
    main_directory.last = true;
    if (::stat(".", &main_directory.st) != 0) {
        runner.kind = Runner::Kind::refused;
        runner.refusal = "the main directory cannot be looked at";
        return runner;
    }
    steps.push_back(main_directory);
    for (const std::string& folder : folders) {
        std::string why;
        if (!steps_of(folder, steps, why)) {
            runner.kind = Runner::Kind::refused;
            runner.refusal = why;
            return runner;
        }
    }
    std::optional<Step> owned;
    for (const Step& step : steps) {
        const mode_t mode = step.st.st_mode;
        // A sticky folder on the way keeps what root made in it root's; one
        // the program works in takes whatever anyone puts there.
        const bool everyone = (mode & S_IWOTH) != 0 && (step.last || (mode & S_ISVTX) == 0);
        const bool group = (mode & S_IWGRP) != 0 && step.st.st_gid != 0 && step.st.st_uid == 0 &&
                           (step.last || (mode & S_ISVTX) == 0);
        std::string by;
        if (everyone)
            by = "every account";
        else if (group)
            by = group_name(step.st.st_gid);
        else if (step.st.st_uid != 0 && owned && owned->st.st_uid != step.st.st_uid)
            by = user_name(step.st.st_uid);
        if (!by.empty()) {
            runner.kind = Runner::Kind::refused;
            runner.refusal = step.shown + " can be written by " + printable(by);
            return runner;
        }
        // Set after the checks, so the first folder that is not root's passes and later ones are
        // measured against it: uid 1001 followed by 1002 is refused, naming the second.
        if (step.st.st_uid != 0 && !owned)
            owned = step;
    }
    // No step was refused and none has another owner, so kind keeps its default, root.
    if (!owned)
        return runner;
    const AccountLookup lookup = account_of_owner(owned->st.st_uid, owned->st.st_gid);
    if (!lookup.ok) {
        runner.kind = Runner::Kind::refused;
        runner.refusal =
            owned->shown + " is " + printable(lookup.account.name) + "'s, and " + lookup.refusal;
        return runner;
    }
    runner.kind = Runner::Kind::account;
    runner.account = lookup.account;
    runner.folder = owned->shown;
    return runner;
}

}  // namespace os
