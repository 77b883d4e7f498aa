// The message file: a named one, or the sysop's editor on a file of its own.
#include "ui/message_text.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "os/editor.h"
#include "os/env.h"
#include "os/files.h"
#include "os/heap.h"
#include "os/names.h"
#include "os/printable.h"
#include "os/process.h"
#include "screen/primitives.h"
#include "ui/child.h"
#include "ui/forms.h"
#include "video/grid.h"
#include "wwiv/packets/message.h"
#include "wwiv/text/cp437_text.h"

namespace ui {

namespace {

constexpr const char* kNoEditorText = "No editor could be started; set VISUAL or EDITOR.";
constexpr const char* kNoTextText = "The editor left no text; nothing was sent.";
constexpr const char* kNotRegularText = "VORTX.TMP is not a regular file; nothing was sent.";
// The editor as VISUAL or EDITOR names it: its whole path would not fit the
// form's last line.
constexpr const char* kEditorRefusedText = "Editor {} not started as root: it {}.";

// The text of the last e-mail whose packet could not be written.
std::string& unsent_text() {
    static std::string text;
    return text;
}

bool is_temp_file(const std::string& name) {
    return os::same_ignoring_case(name, kTempMessageFile);
}

void console_line(const std::string& text) {
    screen::new_lines(1);
    video::console_write(text);
    screen::new_lines(1);
    wait_for_key();
}

MessageText refused(std::string why) {
    MessageText result;
    result.refusal = std::move(why);
    return result;
}

// No more than can go out is read: a huge file costs no memory, and its
// size alone gives the figure of what was cut.
MessageText read_text(os::File& file) {
    MessageText result;
    const std::int64_t length = file.length().value;
    const std::uint64_t size = length > 0 ? static_cast<std::uint64_t>(length) : 0;
    const std::size_t wanted =
        static_cast<std::size_t>(std::min<std::uint64_t>(size, wwiv::kMaxTextLength));
    result.block.reset(static_cast<char*>(os::heap_alloc(wanted + 1)));
    if (!result.block) {
        // Into the screen grid rather than standard output, which a full-screen
        // terminal would wipe before the sysop could read it.
        video::console_write("Not enough memory!Not enough memory!");
        wait_for_key();
        return result;
    }
    // A file that shrank meanwhile gives what could still be read.
    result.count = file.read(result.block.get(), wanted).value;
    result.block[result.count] = '\0';
    result.size = result.count < wanted ? result.count : std::max<std::uint64_t>(size, wanted);
    result.ok = true;
    return result;
}

// The text of a file or the editor in WWIV's character set, as typed text
// is: code page 437 from a UTF-8 locale (a character it lacks as '?', which
// is told), CR LF line ends; VORTELIX_TEXT=raw keeps the bytes. False when it
// cannot be sent: `refusal` says why, or is empty when that has been shown.
bool to_wwiv_text(MessageText& message, const std::string& name, std::string& refusal) {
    if (os::get_env("VORTELIX_TEXT").value_or("") == "raw")
        return true;
    const bool utf8 = os::environment_speaks_utf8();
    std::string_view given = message.text();
    if (utf8 && message.size > message.count)
        given = given.substr(0, wwiv::whole_utf8_length(given));
    const wwiv::Cp437Text text = wwiv::to_cp437_text(given, utf8, wwiv::TextPlace::body);
    if (text.fault == wwiv::TextFault::invalid_utf8) {
        refusal = name + " is not UTF-8 at offset " + std::to_string(text.fault_offset) +
                  "; nothing was sent.";
        return false;
    }
    std::unique_ptr<char[], HeapBlockFree> block(
        static_cast<char*>(os::heap_alloc(text.bytes.size() + 1)));
    if (!block) {
        video::console_write("Not enough memory!Not enough memory!");
        wait_for_key();
        return false;
    }
    std::memcpy(block.get(), text.bytes.c_str(), text.bytes.size() + 1);
    message.size = text.bytes.size() + (message.size - given.size());
    message.count = text.bytes.size();
    message.block = std::move(block);
    if (text.replaced != 0) {
        tell_on_last_line(std::to_string(text.replaced) +
                          (text.replaced == 1 ? " character" : " characters") +
                          " that code page 437 lacks became ?.");
    }
    return true;
}

// The editor's command's own arguments ("nano -w", "code --wait") go before
// the file, and nothing is handed to a shell. The status it ended with, or
// nothing when it could not be started.
std::optional<int> run_editor(const os::EditorCommand& command, const std::string& file) {
    const std::optional<std::string> path = os::find_editor(command.program);
    if (!path)
        return std::nullopt;
    std::vector<std::string> argv{command.program};
    argv.insert(argv.end(), command.arguments.begin(), command.arguments.end());
    argv.push_back(file);
    const int status = run_found_program(*path, argv);
    if (status == -1)
        return std::nullopt;
    return status;
}

MessageText text_from_editor() {
    os::PrivateFolder folder;
    // Where root would not take TMPDIR, said once a run.
    static bool temp_told = false;
    if (!folder.notice().empty() && !temp_told) {
        temp_told = true;
        tell_on_last_line(folder.notice());
    }
    const std::string file = folder.create_file(kTempMessageFile, unsent_text());
    if (file.empty())
        return refused("No private folder for the editor: " + os::printable(folder.error()) + ".");
    std::string distrusted;
    std::string distrusted_name;
    for (const os::EditorCommand& command : os::editor_commands()) {
        const std::optional<int> status = run_editor(command, file);
        if (!status) {
            if (distrusted.empty()) {
                distrusted = os::editor_distrust(command.program);
                distrusted_name = command.program;
            }
            continue;
        }
        // As for a commit message: an editor that fails means "do not send".
        if (*status != 0) {
            return refused("The editor ended with exit status " + std::to_string(*status) +
                           "; nothing was sent.");
        }
        os::File edited = folder.open_file(kTempMessageFile);
        if (!edited.is_open()) {
            return refused(os::is_not_regular(edited.error()) ||
                                   edited.error() == std::errc::too_many_symbolic_link_levels
                               ? kNotRegularText
                               : kNoTextText);
        }
        MessageText text = read_text(edited);
        if (text.ok && text.size == 0)
            return refused(kNoTextText);
        if (!text.ok)
            return text;
        // Kept as typed: the editor gets back what the sysop wrote, not its
        // conversion; a text that cannot be sent is its next file's start.
        text.as_edited = std::string(text.text());
        if (std::string why; !to_wwiv_text(text, kTempMessageFile, why)) {
            keep_unsent_text(text.as_edited);
            return refused(std::move(why));
        }
        text.from_editor = true;
        return text;
    }
    // One that root would not start is named, which a missing one cannot be.
    if (!distrusted.empty()) {
        std::string why = kEditorRefusedText;
        why.replace(why.find("{}"), 2, os::printable(distrusted_name));
        why.replace(why.find("{}"), 2, distrusted);
        return refused(why);
    }
    return refused(kNoEditorText);
}

}  // namespace

void HeapBlockFree::operator()(char* block) const {
    os::heap_free(block);
}

void keep_unsent_text(std::string_view text) {
    unsent_text() = text;
}

MessageText obtain_message_text(std::string_view field) {
    if (field.empty())
        return text_from_editor();
    return load_message_text(std::string(field));
}

MessageText load_message_text(const std::string& name) {
    os::File file = os::open_file(
        name, is_temp_file(name) ? os::OpenMode::read_only_no_link : os::OpenMode::read_only);
    MessageText failed;
    failed.named_file = true;
    if (!file.is_open()) {
        // Another account may have put a link (to a private file), a FIFO or
        // a folder under the name; its target must not be sent.
        if (is_temp_file(name) && os::entry_kind(name) == os::EntryKind::other)
            console_line(name + " is not a regular file; nothing was sent.");
        else if (!os::is_missing(file.error()))
            // Unreadable, or a FIFO or folder in its place: never "not found".
            failed.refusal = name + ": " + file.reason() + ".";
        else
            failed.refusal = name + " not found.";
        return failed;
    }
    MessageText text = read_text(file);
    if (!text.ok)
        return failed;
    if (std::string why; !to_wwiv_text(text, name, why)) {
        failed.refusal = std::move(why);
        return failed;
    }
    return text;
}

}  // namespace ui
