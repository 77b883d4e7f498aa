// The e-mail's text: a named file, or the sysop's editor on a file of its
// own in a private folder made for that one edit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace ui {

// The editor's file's name, in its private folder. A File field naming a
// file of this name (in any letter case) never reads it through a link.
inline constexpr const char* kTempMessageFile = "VORTX.TMP";

struct HeapBlockFree {
    void operator()(char* block) const;
};

// The start of the text that can go out in a packet (at most 32760 bytes),
// in a heap block of count + 1 bytes, and the whole text's size. When ok is
// false, `refusal` is the line for the form's last line (the form goes on
// with its values), or empty when the failure has been shown already;
// named_file says it is the named file's.
struct MessageText {
    bool ok = false;
    std::unique_ptr<char[], HeapBlockFree> block;
    std::size_t count = 0;
    std::uint64_t size = 0;
    std::string refusal;
    bool named_file = false;
    bool from_editor = false;
    std::string as_edited;  // the editor's bytes before they became WWIV's text
    std::string_view text() const { return {block.get(), count}; }
};

// The text of one e-mail. A File field that is not empty names the file, as
// typed; no editor runs and the file is left in place. An empty one runs
// the sysop's editor, the first that starts of VISUAL, EDITOR, Q, EDIT,
// sensible-editor and editor, on an empty VORTX.TMP in a fresh private folder
// (mode 0700), read back through that folder's opening and removed with it:
// nothing of an earlier edit is sent unless the editor saved it again (the
// file starts with the text kept by keep_unsent_text). No editor that starts, an editor
// that ends with a non-zero status, or one that leaves no text or something
// other than a regular file, or a text that is not UTF-8 in a UTF-8 locale
// (kept for the editor's next file): nothing is sent, and `refusal` says why
// (as root, naming the first editor root would not start and why).
MessageText obtain_message_text(std::string_view field);

// The editor's text of an e-mail that could not be written, given to the
// editor's next file so that the sysop's text is not lost; empty forgets it
// (once a packet went out).
void keep_unsent_text(std::string_view text);

// Reads what can be sent of the named file; "VORTX.TMP" (in any letter case)
// never through a link. A failure is the refusal ("NOTE.TXT not found."),
// or shown on a console line of its own before this returns.
MessageText load_message_text(const std::string& name);

}  // namespace ui
