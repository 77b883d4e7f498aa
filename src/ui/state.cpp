#include "ui/state.h"

namespace ui {

wwiv::Configuration config;
CurrentNetwork current_network;
ShellState shell_state = ShellState::running;
std::uint16_t dest_user = 0;
std::uint16_t dest_node = 0;
char email_title[kTitleLength + 21] = {};
char message_file_field[kFileLength + 21] = {};
char ssm_text[kSsmLength + 11] = {};

}  // namespace ui
