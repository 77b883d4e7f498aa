// flock(2) locks, as WWIV's programs take them on the files they read and
// write, and never a wait without an end.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "os/files.h"
#include "os/folder.h"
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

// The same on a folder held open (a network's folder, held for a run of
// its programs).
Status lock_within(const Folder& folder, LockKind kind, std::chrono::milliseconds patience,
                   const std::function<void()>& waiting);

// How long a program waits for a lock another holds before it gives up:
// WWIV's own hold theirs for the moment one file takes to read or write.
inline constexpr std::chrono::seconds kLockPatience{5};

// What a program shows while it waits for a lock: "Waiting for <what> ..."
// on standard error for vxnet, in the status line's place for vortelix.
// Each front end sets it once; none set shows nothing.
using LockWaitNotice = std::function<void(const std::string& what)>;
void set_lock_wait_notice(LockWaitNotice notice);
// Gives the notice that has been set, if any, for what.
void tell_lock_wait(const std::string& what);
// The text a notice shows: "Waiting for net/bbsdata.net, locked by another
// program..." (short enough for the status line).
std::string lock_wait_text(const std::string& what);

// lock_within with kLockPatience, the notice given (with `what`, the file's
// name as shown) once the wait begins.
Status lock_or_give_up(const File& file, LockKind kind, const std::string& what);

}  // namespace os
