// Draws every code page 437 byte and the colours through the platform grid,
// then echoes each decoded key on row 22 until Ctrl-X. Run by the terminal
// tests on a pseudo-terminal.
//
// Rows 0-7: bytes 0..255, 32 to a row, in 0x07.
// Row 9: foregrounds 0..15 on blue ('X' at column fg).
// Row 10: backgrounds 0..7 under white ('Y' at column bg); column 8 blinks.
// Row 22: "#<count> <byte> [<scan>]" for the last key read.
// Keys: Ctrl-X farewell and exit 0, Ctrl-R run $GRID_DEMO_CHILD with the
// terminal handed over, Ctrl-B beep, Ctrl-O toggle the cursor, Ctrl-K crash.
// With --early it only writes two console lines and exits with 2.
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "video/grid.h"

namespace {

void write_text(int row, int column, const std::string& text, std::uint8_t attr) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        video::video_write(row, column + static_cast<int>(i), static_cast<std::uint8_t>(text[i]),
                           attr);
    }
}

void draw() {
    video::video_fill(' ', 0x07);
    for (int b = 0; b < 256; ++b) {
        video::video_write(b / 32, b % 32, static_cast<std::uint8_t>(b), 0x07);
    }
    for (int fg = 0; fg < 16; ++fg) {
        video::video_write(9, fg, 'X', static_cast<std::uint8_t>(0x10 | fg));
    }
    for (int bg = 0; bg < 8; ++bg) {
        video::video_write(10, bg, 'Y', static_cast<std::uint8_t>(bg << 4 | 0x0F));
    }
    video::video_write(10, 8, 'Z', 0x8E);
    write_text(24, 0, "grid demo", 0x1F);
    video::video_set_cursor(23, 5);
    video::video_set_cursor_shape(video::kCursorUnderline);
}

void run_child() {
    const char* command = std::getenv("GRID_DEMO_CHILD");
    if (command == nullptr)
        return;
    video::screen_leave();
    pid_t pid = fork();
    if (pid == 0) {
        execl("/bin/sh", "sh", "-c", command, static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    if (pid > 0)
        waitpid(pid, &status, 0);
    video::screen_resume();
}

int run(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--early") == 0) {
        video::console_set_text_colour(12);
        video::console_write("alarm line\n");
        video::console_set_text_colour(7);
        video::console_write("plain line\n");
        video::program_exit(2);
    }
    draw();
    int count = 0;
    for (;;) {
        int byte = video::read_key_byte();
        int second = byte == 0 ? video::read_key_byte() : -1;
        ++count;
        std::string echo = "#" + std::to_string(count) + " " + std::to_string(byte);
        if (second >= 0)
            echo += " " + std::to_string(second);
        video::video_write(22, 0, ' ', 0x07, 80);
        write_text(22, 0, echo, 0x07);
        if (second >= 0)
            continue;
        switch (byte) {
            case 24:
                write_text(12, 0, "Goodbye \xE1\xE3", 0x0E);
                video::video_set_cursor(13, 4);
                video::program_exit(0);
            case 18:
                run_child();
                break;
            case 2:
                video::speaker_on(150);
                usleep(50000);
                video::speaker_off();
                break;
            case 15:
                video::video_set_cursor_shape(
                    video::video_cursor_visible() ? video::kCursorHidden : video::kCursorUnderline);
                break;
            case 11:
                std::raise(SIGSEGV);
                break;
            default:
                break;
        }
    }
}

}  // namespace

// The top of the driver: a run the terminal ends (Esc on its notice, no
// terminal) ends here, as at the top of the program.
int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const video::QuitAsked&) {
        video::program_exit(0);
    } catch (const video::NoTerminal& none) {
        video::program_fail(6, "grid_demo: " + none.why + "\n");
    }
}
