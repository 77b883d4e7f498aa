// The e-mail's text: a named file, or the sysop's editor on "VORTX.TMP".
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace ui {

// The temporary file the editor writes; the only file the program deletes.
inline constexpr const char* kTempMessageFile = "VORTX.TMP";

// Returns the name of the file holding the text; may run the editor on
// "VORTX.TMP" and fills in the field. The editor is the first that starts of
// VISUAL, EDITOR, Q, EDIT, sensible-editor and editor; when none does, the
// run ends (end_run, exit code 5). Empty when a VORTX.TMP that is not a regular file (a
// link, FIFO, folder) was refused before the editor could open it: the
// refusal has been shown and nothing is to be sent.
std::string get_message_file(char* field);

struct HeapBlockFree {
    void operator()(char* block) const;
};

// The start of the file that can go out in a packet (at most 32760 bytes),
// in a heap block of count + 1 bytes, and the whole file's size; ok is false
// when the failure has already been shown to the sysop.
struct MessageText {
    bool ok = false;
    std::unique_ptr<char[], HeapBlockFree> block;
    std::size_t count = 0;
    std::uint64_t size = 0;
    std::string_view text() const { return {block.get(), count}; }
};
// Reads what can be sent of the file; "VORTX.TMP" (in any letter case) never
// through a link. Deletes nothing: the caller removes "VORTX.TMP" with
// delete_message_file once its packet is safely written.
MessageText load_message_text(const std::string& name);
// Deletes "VORTX.TMP" when name is exactly that (case matters); any other file stays.
void delete_message_file(const std::string& name);

}  // namespace ui
