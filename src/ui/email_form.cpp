#include "ui/email_form.h"

#include <cstdio>
#include <string>

#include "os/clock.h"
#include "ui/addressee_checks.h"
#include "ui/current_network.h"
#include "ui/message_text.h"
#include "ui/state.h"
#include "video/grid.h"
#include "wwiv/packets/packet.h"

namespace ui {

SendOutcome send_message(FormSession& session, const wwiv::PacketKind& kind,
                         wwiv::MessageValues values, int title_field, int file_field,
                         const WriteMessage& write) {
    // The header's moment of sending is taken before the editor runs, and the
    // packet file's name is chosen then; the date line is the time after it.
    values.timestamp = static_cast<std::uint32_t>(os::unix_seconds());
    const std::string name = wwiv::next_packet_name(current_directory());
    MessageText message = obtain_message_text(session.text(file_field));
    if (!message.ok)
        return {message.refusal, file_field};

    const std::string sysop = config.bbs.sysop_name();
    values.sysop_name = sysop;
    values.title = session.text(title_field);
    values.text = message.text();
    values.written = os::local_time(os::unix_seconds());
    values.text_size = message.size;
    const wwiv::ComposedPacket mail = kind.compose(values);
    if (mail.cut != 0) {
        char note[64];
        std::snprintf(note, sizeof note, "Message truncated by %lu bytes....",
                      static_cast<unsigned long>(mail.cut));
        tell_on_last_line(note);
    }
    const os::Result<std::string> sent = write(name, mail);
    // The editor's next file starts with a text that could not go out.
    if (message.from_editor || sent)
        keep_unsent_text(sent ? std::string_view() : std::string_view(message.as_edited));
    finish_sending(sent, false, kind, values);
    return {};
}

namespace {

constexpr int kTitleField = 2;
constexpr int kFileField = 3;

constexpr FormField kEmailFields[] = {
    {"User", FieldKind::user_number, &dest_user},
    {"Node", FieldKind::node_number, &dest_node},
    {"Title", FieldKind::title},
    {"File", FieldKind::file},
};

constexpr int kNodeField = 1;
constexpr Check kEmailChecks[] = {{addressee_refusal, kNodeField}};

// Composes and publishes the packet, or shows why it cannot; an editor
// that gave no text sends nothing and the form goes on in its File field.
SendOutcome write_email_packet(FormSession& session) {
    return send_message(session, wwiv::packet_kind(wwiv::Kind::email),
                        {.to = {dest_user, dest_node}, .own_node = current_own_node()}, kTitleField,
                        kFileField, append_and_tell);
}

}  // namespace

// The e-mail's console lines (a VORTX.TMP that is not a regular file, a
// packet that cannot be written) start at column 0.
constexpr Form kEmailForm{
    {9, 15, 5, 75}, kEmailFields, wwivnet_refusal, kEmailChecks, write_email_packet, true,
};

void email_form() {
    run_form(kEmailForm);
}

}  // namespace ui
