// Whom root starts a network program as. WWIV's programs follow every name
// of the folders they work in; where another account can write one, that
// account could lead them anywhere, so root does not run them there itself:
// it runs them as that account, which owns those folders anyway, and where
// no single account does, not at all.
#pragma once

#include <string>
#include <vector>

#include "os/identity.h"

namespace os {

struct Runner {
    enum class Kind {
        root,     // no other account can write any of the folders
        account,  // one account owns what others than root can write: as it
        refused,  // more than one, a group, every account, or an owner root may not become
    };
    Kind kind = Kind::root;
    Account account;     // with account
    std::string folder;  // with account: the first folder of its, as given
    // With refused: "testnet/ can be written by vxbbs".
    std::string refusal;
};

// For the main directory (the current one) and the folders given (relative
// to it, each folder on the way down counted, or absolute, each from / down).
// Only while we are root; otherwise always root's kind, which means "as we are".
Runner runner_for(const std::vector<std::string>& folders);

}  // namespace os
