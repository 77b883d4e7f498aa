// A program run on a pseudo-terminal of its own, every byte it writes fed to
// a libvterm screen.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/vterm_screen.h"

namespace emu {

// This process's environment without the variables whose "NAME=value"
// starts with any of the prefixes.
std::vector<std::string> environment_without(std::initializer_list<std::string_view> prefixes);

struct Launch {
    std::vector<std::string> argv;  // argv[0] is the program's path
    std::vector<std::string> env;   // its whole environment
    std::string cwd = {};           // where it starts (exit code 126 when it cannot); empty: here
    int rows = 25, cols = 80;
    Emulation emulation = {};
    bool answer_queries = false;  // the emulator's answers go back to the program
    bool watch_input = false;     // keeps the slave side open, to see typed bytes still unread
    bool no_core = false;         // no core file when it crashes
    bool hangup_ignored = false;  // started as under nohup
};

// How settle() knows the program has answered and waits for the next key.
struct Settling {
    std::chrono::milliseconds patience{20000};
    // This long without output counts as an answer too (for a key that
    // changes nothing on the screen).
    std::optional<std::chrono::milliseconds> quiet_answer = std::nullopt;
    bool in_read = false;  // asleep in read counts as waiting, as well as in poll or select
};

class PtyProgram {
  public:
    explicit PtyProgram(const Launch& launch);
    ~PtyProgram();  // a program still running is killed
    PtyProgram(const PtyProgram&) = delete;
    PtyProgram& operator=(const PtyProgram&) = delete;

    bool started() const { return pid_ > 0 && master_ >= 0; }
    pid_t pid() const { return pid_; }

    // Feeds whatever the program writes within ms (once it has written) to the screen.
    void pump(int ms);
    // False unless every byte was written.
    bool send(std::string_view bytes);
    // The terminal and the emulator both take the new size.
    void resize(int rows, int cols);

    // Reaps the program once it has ended.
    bool exited();
    int status() const { return status_; }  // as waitpid gives it, once exited()
    // Its resource usage, once exited() (CPU time, peak resident set).
    const rusage& usage() const { return usage_; }
    // Until the program has ended (false when it still runs after patience),
    // then whatever it left buffered.
    bool wait_exit(std::chrono::milliseconds patience);

    // Asleep in poll or select on the terminal (or read, with in_read) with
    // nothing typed left to read; needs watch_input.
    bool waiting_for_input(bool in_read = false) const;
    // Until the program has answered (written something since mark, when
    // given) and waits for a key with everything sent read and everything it
    // wrote shown, twice in a row a while apart (longer than an escape delay,
    // so a lone Esc has been decided); true at once when it has ended, false
    // when patience runs out. The terminal hands typed bytes on a little
    // later, so an answer is what tells that a key has arrived.
    bool settle(std::optional<std::size_t> mark, const Settling& how = {});

    termios modes() const;
    const std::string& raw() const { return raw_; }
    Screen& screen() { return screen_; }
    const Screen& screen() const { return screen_; }

  private:
    Screen screen_;
    int master_ = -1;
    int slave_ = -1;
    pid_t pid_ = -1;
    bool exited_ = false;
    int status_ = 0;
    rusage usage_{};
    std::string raw_;
};

}  // namespace emu
