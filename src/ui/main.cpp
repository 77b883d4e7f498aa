#include "os/lock.h"
#include "ui/endings.h"
#include "ui/startup.h"
#include "ui/status_line.h"
#include "video/grid.h"

// The top of the program: a run that ends early anywhere inside ends here.
// The command line may end it (--help, --version) or change the directory it
// starts in; program_exit leaves the farewell screen standing on the
// terminal.
int main(int argc, char* argv[]) {
    // A lock another program holds is waited for a few seconds, and said.
    os::set_lock_wait_notice(ui::show_lock_wait);
    video::program_exit(ui::run_guarded([&] {
        ui::apply_command_line(argc, argv);
        return ui::run_program();
    }));
}
