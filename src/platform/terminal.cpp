// Interim terminal backend: start-up console output only. Replaced by the
// ncursesw backend.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/backend.h"

namespace platform {

namespace {
void t_present() {}
int t_read() { std::exit(0); }
void t_speaker_on(int) {}
void t_speaker_off() {}
void t_leave() {}
void t_resume() {}
void t_shutdown() {}
void t_early(const char* text, std::size_t length, int) { std::fwrite(text, 1, length, stderr); }
const Backend kTerminal{t_present, t_read, t_speaker_on, t_speaker_off,
                        t_leave,   t_resume, t_shutdown, t_early};
}  // namespace

const Backend& terminal_backend() { return kTerminal; }

}  // namespace platform
