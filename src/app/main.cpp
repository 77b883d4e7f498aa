#include "app/shell.h"
#include "platform/video.h"

// Command-line arguments are ignored; program_exit leaves the farewell
// screen standing on the terminal.
int main() {
    platform::program_exit(app::run_program());
}
