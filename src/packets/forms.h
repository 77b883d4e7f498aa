// Packet origination: message text, e-mail, SSM and the post subtype menu.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace packets {

// The addressee, shared by the e-mail and SSM forms and kept between messages.
extern std::uint16_t dest_user;
extern std::uint16_t dest_node;

// Fields of the forms (NUL-terminated, with room for the editor).
extern char email_title[61 + 20];
extern char message_file_field[61 + 20];
extern char ssm_text[81];

// The temporary file the editor writes; the only file the program deletes.
inline constexpr const char* kTempMessageFile = "VORTX.TMP";
// The header's length never exceeds this.
inline constexpr std::uint32_t kMaxTextLength = 32760;

// Returns the name of the file holding the text; may run the editor on
// "VORTX.TMP" and fills in the field; ends the program (5) when no editor starts.
std::string get_message_file(char* field);

struct HeapBlockFree {
    void operator()(char* block) const;
};

// The file's bytes in a heap block of count + 1 bytes; ok is false when the
// failure has already been shown to the sysop.
struct MessageText {
    bool ok = false;
    std::unique_ptr<char[], HeapBlockFree> block;
    std::size_t count = 0;
    std::string_view text() const { return {block.get(), count}; }
};
// Reads the file whole. Deletes nothing: the caller removes "VORTX.TMP" with
// delete_message_file once its packet is safely written.
MessageText load_message_text(const std::string& name);
// Deletes "VORTX.TMP" when name is exactly that (case matters); any other file stays.
void delete_message_file(const std::string& name);

// Waits for one keystroke (both bytes of an extended key), so that a message
// written on the screen is read before the caller's window is restored.
void wait_for_key();
// Tells the sysop the packet could not be written to the file name (no wait).
void show_unwritable(const std::string& name);
// Writes the refusal used while no network is current at (row, column) and waits for a key.
void show_no_network(int row, int column);

// The field editor set-up and the field order the e-mail and SSM forms share.
void configure_form_editor();
// Edits the fields (0 first) until F1, moving on and back by the key that
// ended each edit, then gives an unset addressee its defaults: user 1 on the
// own node.
void run_form_fields(int (*edit)(int), int count);
// The decimal value of a numeric field, kept in 16 bits (70000 is 4464).
std::uint16_t digits_value(const char* digits);

void email_form();
int email_field(int i);
void write_email_packet();

void ssm_form();
int ssm_field(int i);
void write_ssm_packet();

void post_subtype_menu();

}  // namespace packets
