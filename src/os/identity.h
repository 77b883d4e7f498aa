// Who the program runs as in a BBS tree. Started by root in a main directory
// that another account owns, it takes that account's user, group and
// supplementary groups before it opens anything of the tree, so the files it
// and its children make stay the BBS's, and nothing planted there can make
// it act as root. Root stays root on --as-root or VORTELIX_AS_ROOT=1, and in
// a main directory root owns (the os files then trust only what root made).
#pragma once

#include <string>

namespace os {

struct TreeOwner {
    enum class Outcome {
        not_root,      // nothing to do
        root_kept,     // --as-root, VORTELIX_AS_ROOT=1, or root owns the main directory
        became_owner,  // now running as the account that owns it
        failed,        // the change did not take; the program must not go on
    };
    Outcome outcome = Outcome::not_root;
    std::string account;    // its name, else "uid N"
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
// opened; as_root is the program's --as-root.
TreeOwner run_as_tree_owner(bool as_root);

}  // namespace os
