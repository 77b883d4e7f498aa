// Shell completion for vxnet: the scripts for bash, zsh and fish, made from
// vxnet's own command line (its commands and their options), so they never
// fall behind it. What comes from a BBS tree (its networks, a network's subs)
// the scripts ask of vxnet when completing (networks --names, subs --names),
// so no script reads WWIV's files.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

// What an option's value, or a command's words, complete to.
enum class ValueKind {
    none,       // a flag: no value
    text,       // a value nothing can guess (a title, an addressee)
    network,    // a network's name: vxnet networks --names
    sub,        // a sub carried on the network given: vxnet subs --names --net NET
    file,       // a file's name
    directory,  // a folder's name
    shell,      // bash, zsh or fish
};

struct OptionShape {
    std::vector<std::string> names;  // "--dry-run", "-n"
    std::string description;
    ValueKind value = ValueKind::none;
};

struct CommandShape {
    std::string name;  // empty: the program itself, before any command
    std::string description;
    std::vector<OptionShape> options;
    ValueKind words = ValueKind::none;  // what its positional words are
};

// The shells a script is made for.
inline constexpr std::string_view kShells[] = {"bash", "zsh", "fish"};

// The script for shell, or nothing for a shell not in kShells. commands[0]
// is the program's own options.
std::optional<std::string> completion_script(std::string_view shell,
                                             const std::vector<CommandShape>& commands);

}  // namespace cli
