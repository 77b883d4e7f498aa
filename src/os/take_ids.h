// The change of ids itself, for identity.cpp and for a child between fork
// and exec: system calls only, nothing allocated, the step that failed
// returned with errno as it left it.
#pragma once

#include <cstddef>

namespace os::detail {

enum : int { kIdsTaken = 0, kIdsGroups, kIdsGroup, kIdsUser, kIdsNotTaken };

// The groups, the group, then the user; kIdsNotTaken when, after all three
// calls went well, an id is not the one asked for or root can be had back.
int take_ids(unsigned uid, unsigned gid, const unsigned* groups, std::size_t count);

}  // namespace os::detail
