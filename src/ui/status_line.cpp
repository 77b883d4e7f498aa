#include "ui/status_line.h"

#include <algorithm>
#include <cstdio>

#include "os/lock.h"
#include "screen/fit_text.h"
#include "screen/primitives.h"
#include "ui/current_network.h"
#include "ui/state.h"
#include "video/grid.h"

namespace ui {

namespace {

constexpr int kStatusRow = 24;
constexpr int kStatusColumn = 18;
constexpr int kWidth = 80;

// The start-up notice waiting for the first status line; empty once shown.
std::string first_notice;
std::string first_notice_name;

// Row 24 in the bar colours, the text in the status line's own.
void write_status_text(const char* text, int column) {
    screen::goto_xy(kStatusRow, 0);
    screen::put_chars(' ', kWidth, screen::colours.bar_fg, screen::colours.bar_bg);
    screen::put_text(text, screen::kYellow, screen::kBlue, kStatusRow, column);
}

// The key that ends a report may go to whatever reads it, so the cursor
// stays where it is.
void put_back_status_line() {
    int row = 0, column = 0, page = 0;
    screen::get_cursor(&row, &column, &page);
    write_status_line();
    screen::goto_xy(row, column);
}

// From the status line's column, or further left when that leaves too
// little room; never past the row's end.
void write_status_line_text(const std::string& text, const std::string& name = {}) {
    const std::string shown = screen::fit_text(text, kWidth, name);
    const int length = static_cast<int>(shown.size());
    write_status_text(shown.c_str(), std::min(kStatusColumn, kWidth - length));
}

}  // namespace

void write_status_line() {
    if (!first_notice.empty()) {
        const std::string notice = std::move(first_notice);
        first_notice.clear();
        show_status_notice(notice, first_notice_name);
        return;
    }
    // An empty table leaves no network current: the line says so, and which
    // file was read, rather than a node 0 on no name.
    if (!network_is_current()) {
        const std::string list = network_list_name();
        write_status_line_text("Current Network Status Is: no network in " + list, list);
        return;
    }
    // A long name from networks.json takes the line further left, as a
    // report does; the others stand at column 18.
    const std::string name = current_name();
    char status[128];
    std::snprintf(status, sizeof status, "Current Network Status Is @%-u on %-s",
                  static_cast<unsigned>(current_own_node()), name.c_str());
    write_status_line_text(status, name);
}

void show_status_report(const std::string& text, const std::string& name) {
    write_status_line_text(text, name);
    video::at_next_key(put_back_status_line);
}

void notice_at_first_status_line(const std::string& text, const std::string& name) {
    first_notice = text;
    first_notice_name = name;
}

void show_lock_wait(const std::string& what) {
    int row = 0, column = 0, page = 0;
    screen::get_cursor(&row, &column, &page);
    show_status_report(os::lock_wait_text(what));
    screen::goto_xy(row, column);
    video::video_present();
}

void show_status_notice(const std::string& text, const std::string& name) {
    write_status_line_text(text, name);
    video::at_next_key(put_back_status_line, video::NextKey::dropped);
}

}  // namespace ui
