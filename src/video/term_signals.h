// A fatal signal must not leave the terminal raw, on the other screen, with
// the cursor hidden or the console's tone sounding; nor may a stop, and the
// program takes the terminal back when it goes on.
#pragma once

#include <termios.h>

#include <string_view>

namespace video {

// Takes the signal actions as found, before the terminal library puts in
// its own handlers.
void save_signal_actions();
// From now on a fatal signal writes reset_text to fd and puts its modes
// back to `found` before the program dies. A signal the program was started
// with ignored (nohup) stays ignored.
void arm_signal_restore(int fd, const termios& found, std::string_view reset_text);
// The found actions again; nothing is restored on a signal any more.
void disarm_signal_restore();
// Whether the console's tone is sounding on that fd, which outlives the process.
void signal_tone_on(bool on);

// Job control, armed and disarmed with the above. A stop by SIGTSTP (kill
// -TSTP, or Ctrl-Z while a child has the terminal in its normal modes)
// first hands the terminal back as a fatal signal does, unless a child has
// it or the program is not in the foreground; SIGSTOP cannot be caught and
// leaves it as it stands. Either way the shell has had the screen and the
// modes when the program goes on: SIGCONT is noted for take_continued().
void signal_terminal_away(bool away);  // a child has the terminal
// Whether SIGCONT (or a stop that did not happen) came since the last call.
bool take_continued();

// Waiting for a key blocks on the terminal and this descriptor, which turns
// readable once a signal the program acts on has come (a resize, a continue
// after a stop); nothing else wakes the program while it waits. -1 until
// arm_signal_restore. A pipe the handlers write to rather than a signalfd,
// which needs its signals blocked: a blocked SIGTERM would not end a program
// busy elsewhere, and children would inherit the mask.
int signal_wakeup_fd();
// Empties it, once woken.
void drain_signal_wakeups();

}  // namespace video
