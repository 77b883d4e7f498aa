// Packet origination: message text, e-mail, SSM and the post subtype menu.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace packets {

// The addressee, shared by the e-mail and SSM forms and kept between messages.
extern std::uint16_t dest_user;
extern std::uint16_t dest_node;

// Fields of the forms (NUL-terminated, with room for the editor).
extern char email_title[61 + 20];
extern char message_file_field[61 + 20];
extern char ssm_text[81];

// Returns the name of the file holding the text; may run the editor on
// "VORTX.TMP" and fills in the field; ends the program (5) when no editor starts.
std::string get_message_file(char* field);

struct MessageText {
    bool ok = false;
    std::string bytes;
};
// Reads the file whole; deletes "VORTX.TMP" only when asked (see callers).
MessageText load_message_text(const std::string& name);

void email_form();
int email_field(int i);
void write_email_packet();

void ssm_form();
int ssm_field(int i);
void write_ssm_packet();

void post_subtype_menu();

}  // namespace packets
