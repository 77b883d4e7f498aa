// flock(2) locks, as WWIV's programs take them on the files they read and
// write, and never a wait without an end.
#pragma once

#include <chrono>
#include <functional>

#include "os/files.h"
#include "os/result.h"

namespace os {

enum class LockKind { shared, exclusive };

// Takes the lock at once, or says why not: Failure::locked while another
// holds a lock that stands in the way.
Status try_lock(const File& file, LockKind kind);

// Takes the lock, waiting up to `patience` for another holder to let it go;
// `waiting` is called once, when the wait begins, so that it can be said.
// Failure::locked once the time is up.
Status lock_within(const File& file, LockKind kind, std::chrono::milliseconds patience,
                   const std::function<void()>& waiting);

}  // namespace os
