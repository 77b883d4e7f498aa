// The status line on row 24, shared by the main screen and the network
// picker, and the one-key reports that stand in its place.
#pragma once

#include <string>

namespace ui {

// Blanks row 24 in the bar colours and writes the current network's node and
// name from column 18.
void write_status_line();

// A report in the status line's place and colours: row 24 blanked in the bar
// colours, the text from column 18 (further left when it would not fit, and
// shortened in `name`, a name or path in it, when even the row is too
// short). The next key brings the normal status line back and is handled as
// usual: for the caller that reads it itself.
void show_status_report(const std::string& text, const std::string& name = {});
// The same, but the next key only takes the notice away: it does nothing
// else, whichever key it is (Esc must not end the run).
void show_status_notice(const std::string& text, const std::string& name = {});

// A notice that stands in the status line's place the first time the status
// line is drawn, until a key, which does nothing else (the account the run
// has taken, at start-up).
void notice_at_first_status_line(const std::string& text, const std::string& name);

// While a lock another program holds on `what` is waited for: "Waiting for
// ..." as such a report, on the screen at once (no key is read meanwhile),
// the cursor left where it was.
void show_lock_wait(const std::string& what);

}  // namespace ui
