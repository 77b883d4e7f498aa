// The message file: the sysop's editor on "VORTX.TMP", reading the text.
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
#include "os/spawn.h"
#include "screen/primitives.h"
#include "ui/child.h"
#include "ui/endings.h"
#include "ui/forms.h"
#include "video/grid.h"
#include "wwiv/message.h"

namespace ui {

namespace {

// The editor's file goes after the command's own arguments ("nano -w",
// "code --wait"), which are never handed to a shell.
bool run_editor(const os::EditorCommand& command) {
    const std::optional<std::string> path = os::find_editor(command.program);
    if (!path)
        return false;
    std::vector<std::string> argv{command.program};
    argv.insert(argv.end(), command.arguments.begin(), command.arguments.end());
    argv.push_back(kTempMessageFile);
    return run_found_program(*path, argv) != -1;
}

bool is_temp_file(const std::string& name) {
    return os::same_ignoring_case(name, kTempMessageFile);
}

// Another account may have put a link (to a private file), a FIFO or a
// folder under the name; the editor must not open it, nor its target be sent.
bool temp_file_refused(const std::string& name) {
    if (!is_temp_file(name) || os::entry_kind(name) != os::EntryKind::other)
        return false;
    screen::new_lines(1);
    video::console_write(name + " is not a regular file; nothing was sent.");
    screen::new_lines(1);
    wait_for_key();
    return true;
}

}  // namespace

void HeapBlockFree::operator()(char* block) const {
    os::heap_free(block);
}

std::string get_message_file(char* field) {
    if (field[0] != '\0')
        return field;
    std::strcpy(field, kTempMessageFile);
    if (temp_file_refused(kTempMessageFile))
        return {};

    // VISUAL, EDITOR, Q, EDIT, sensible-editor, editor: the rules vxnet uses too.
    for (const os::EditorCommand& command : os::editor_commands()) {
        if (run_editor(command))
            return field;
    }
    end_run(Ending::no_editor);
}

MessageText load_message_text(const std::string& name) {
    MessageText result;
    os::File file = os::open_file(
        name, is_temp_file(name) ? os::OpenMode::read_only_no_link : os::OpenMode::read_only);
    if (!file.is_open()) {
        if (temp_file_refused(name))
            return result;
        tell_on_last_line(name + " not found.");
        return result;
    }

    // No more than can go out is read: a huge file costs no memory, and its
    // size alone gives the figure of what was cut.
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

void delete_message_file(const std::string& name) {
    if (name == kTempMessageFile)
        os::delete_file(kTempMessageFile);
}

}  // namespace ui
