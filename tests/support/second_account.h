// A second account for the tests that run the tools as root in a tree that
// account writes: nobody, whose hand is a forked child that has taken its ids.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace second_account {

inline constexpr uid_t kNobody = 65534;
inline constexpr gid_t kNogroup = 65534;

// Only root can take another account's ids and start the tools as root:
// without it the test is skipped, saying so.
#define VX_NEEDS_ROOT()                                                                        \
    do {                                                                                       \
        if (::geteuid() != 0)                                                                  \
            GTEST_SKIP() << "only root can plant files as a second account and run the tools " \
                            "as root; CI runs the suite as root";                              \
    } while (false)

// Runs body as nobody in a child of this process; a failed test when body
// throws or the ids cannot be had.
void as_nobody(const std::function<void()>& body);

// The body run over and over as nobody in a child of this process, until
// this goes: for the account's side of a race.
class Meanwhile {
  public:
    explicit Meanwhile(const std::function<void()>& body);
    ~Meanwhile();
    Meanwhile(const Meanwhile&) = delete;
    Meanwhile& operator=(const Meanwhile&) = delete;

  private:
    pid_t pid_ = -1;
};

// A copy of the program (the built tools, the test's probe) where nobody can
// start it: the build tree may sit in a folder only root can enter. Made
// once a run, root's, in a folder root owns that anyone may enter.
std::string reachable(const std::string& program);

// Gives path to nobody, and, a folder, everything in it.
void give_to_nobody(const std::string& path);

}  // namespace second_account
