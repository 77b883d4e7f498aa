// Who the program runs as in a BBS tree. Started by root in a main directory
// that another account owns, it takes that account's user, group and
// supplementary groups before it opens anything of the tree, so the files it
// and its children make stay the BBS's, and nothing planted there can make
// it act as root. Root stays root on --as-root or VORTELIX_AS_ROOT=1, and in
// a main directory root owns (the os files then trust only what root made).
// Root's group is given to no other account.
#pragma once

#include <string>
#include <vector>

namespace os {

// An account that root may hand a process to: its user, its group and its
// supplementary groups, none of them root's.
struct Account {
    unsigned uid = 0;
    unsigned gid = 0;
    std::vector<unsigned> groups;
    std::string name;  // from the account database, else "uid N"
};

// The account of the user that owns a folder whose group is folder_group,
// or why root may not hand anything to it (then account.uid is the owner and
// account.name its name, for the sentence that says so). An owner the account
// database does not name gets the folder's group alone; an account or folder
// whose group is root's gets no group of root's, and nothing when no other
// is to be had.
struct AccountLookup {
    bool ok = false;
    Account account;
    std::string refusal;  // with !ok: "the folder's group is root's, ..."
};
AccountLookup account_of_owner(unsigned uid, unsigned folder_group);

// Takes the account's groups, group and user, in that order, for good:
// empty when every id is the account's and root cannot be had back, else
// why not. For a child about to start too (only calls a child may make).
std::string take_account(const Account& account);

struct TreeOwner {
    enum class Outcome {
        not_root,      // nothing to do
        root_kept,     // --as-root, VORTELIX_AS_ROOT=1, or root owns the main directory
        became_owner,  // now running as the account that owns it
        failed,        // the change did not take; the program must not go on
    };
    Outcome outcome = Outcome::not_root;
    std::string account;    // its name, else "uid N"; empty when the owner is not known
    std::string directory;  // the main directory, made safe to show
    std::string error;      // with failed: why

    // "Running as wwiv, the owner of /srv/bbs." with became_owner, else empty.
    std::string notice() const;
    // "cannot run as wwiv, the owner of /srv/bbs: <why>; --as-root keeps root"
    // with failed, else empty.
    std::string refusal() const;
};

// The variable that keeps root like --as-root, and the value that does.
inline constexpr const char* kAsRootVariable = "VORTELIX_AS_ROOT";

// To be called with the main directory current, before anything of it is
// opened; as_root is the program's --as-root. With became_owner the program
// can no longer be traced or dumped by that account.
TreeOwner run_as_tree_owner(bool as_root);

// True once root has handed this process to another account: every child
// then gets a terminal of its own, never the one root started from.
bool root_handed_over();

}  // namespace os
