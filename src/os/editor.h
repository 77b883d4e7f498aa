// The sysop's text editor: which commands to try, in order, and where a
// program named without a folder is found. Both programs use these rules.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace os {

// One way to start an editor: the program as named and the arguments that
// came with it. The file to edit goes after them.
struct EditorCommand {
    std::string program;
    std::vector<std::string> arguments;

    bool operator==(const EditorCommand&) const = default;
};

// A variable's value, or nothing when it is not set.
using EnvLookup = std::function<std::optional<std::string>(std::string_view)>;

// VISUAL, then EDITOR, each split at blanks into program and arguments and
// never given to a shell (unset or all blanks gives nothing); then Q and
// EDIT, then Debian's sensible-editor and editor. A command equal to an
// earlier one is left out.
std::vector<EditorCommand> editor_commands(const EnvLookup& env);
// The same from this process's environment.
std::vector<EditorCommand> editor_commands();

// The file to start for an editor's program name: a name with a folder part
// as given; one without along PATH only, never in the current directory,
// which holds files other accounts can write. An empty entry of PATH does not
// stand for the current directory here. Only an executable regular file counts.
// Run as root, one another account could have written, or that stands in a
// folder others can write, is not found.
std::optional<std::string> find_editor(const std::string& program);
// Why find_editor found nothing although the file is there, or empty.
std::string editor_refusal(const std::string& program);
// The same without the editor's path ("belongs to another account"), for a
// line too short to hold it.
std::string editor_distrust(const std::string& program);

}  // namespace os
