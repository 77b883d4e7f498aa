// A child's own terminal, and what it writes copied to ours: for a child of
// a program root started, which must never hold root's terminal nor any
// descriptor root opened. Where one of our standard descriptors is a
// terminal, the child has a pseudo-terminal of its own in its place, in a
// session of its own; the keys go on to it, our window's size follows it
// (SIGWINCH), a stop of the child stops us (Ctrl-Z, with our terminal's modes
// put back first) and our going on lets it go on. An output that is no
// terminal is a pipe we copy from, an input that is none is /dev/null.
// Used by the spawner only, whose child is the monitor that leads the new
// session (os/spawn.cpp): it stops when the program does and ends as it ends.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <string>

namespace os::relay {

// How a child ended, or that it was lost; caught is the ending signal that
// was passed on to it (0 for none).
struct Ended {
    bool ended = false;  // status holds how it ended
    int status = 0;
    int caught = 0;
};

class Relay {
  public:
    Relay() = default;
    ~Relay();
    Relay(const Relay&) = delete;
    Relay& operator=(const Relay&) = delete;

    // Makes the child's ends. owner: the account the child runs as, who gets
    // its terminal (when we are root), or -1. Empty, or why not.
    std::string prepare(int owner);
    // The descriptors the child takes as 0, 1 and 2, and the terminal that
    // becomes its controlling one (-1: none).
    int child_fd(int which) const { return child_[which]; }
    int controlling() const { return slave_; }
    // After the fork: the child's ends are closed here.
    void close_child_ends();
    // Relays until the child has ended (the signals of `ending` and SIGCHLD,
    // SIGWINCH and SIGCONT blocked by the caller), then copies what is left.
    // An ending signal goes on to the child, which gets `grace_ms` to end
    // before SIGKILL.
    Ended run(pid_t pid, const sigset_t& ending, int grace_ms);

  private:
    int master_ = -1;
    int slave_ = -1;
    int null_ = -1;
    int out_[2] = {-1, -1};  // read and write ends for our 1 (and 2 when the same file)
    int err_[2] = {-1, -1};  // for our 2 when it is another file
    int child_[3] = {-1, -1, -1};
    int tty_ = -1;   // ours: where the child's terminal output goes
    int keys_ = -1;  // ours: the terminal keys come from (fd 0), or -1
};

}  // namespace os::relay
