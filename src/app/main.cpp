#include "app/startup.h"
#include "platform/video.h"

// Command-line arguments are ignored.
int main() {
    platform::program_exit(app::run_program());
}
