/*
 * Turns a list of command shapes into the text of a completion script, with one generator each for
 * bash, zsh and fish. completion_script turns away an empty list and picks the generator; each
 * generator writes a fixed frame of shell code and fills it with names, options and value actions
 * worked out from the shapes. The helpers at the top settle for all three which options take a
 * value and which a command offers. Element 0 of the list is the program itself and is recognised
 * by its address, so the same vector has to be passed down by reference all the way.
 */
#include "cli/completion.h"

#include <algorithm>
#include <map>
#include <set>

namespace cli {

namespace {

// The program's own options are the first shape; its commands follow.
const CommandShape& program(const std::vector<CommandShape>& commands) {
    // front() on an empty vector is undefined; completion_script returns before any generator runs
    // when the list is empty. The result refers into the caller's vector, and its address is what
    // tells the program from a command.
    return commands.front();
}

// The pointers reach into the caller's vector, so they hold only while it lives and is not
// resized. A list with the program alone gives an empty result.
std::vector<const CommandShape*> subcommands(const std::vector<CommandShape>& commands) {
    std::vector<const CommandShape*> out;
    for (std::size_t i = 1; i < commands.size(); ++i)
        out.push_back(&commands[i]);
    return out;
}

// Options that take a value, over the program and every command: their
// values are skipped when looking for the command on the line.
std::set<std::string> valued_names(const std::vector<CommandShape>& commands) {
    // A set gives each name once and in sorted order, so the script comes out the same from run to
    // run. A name that takes a value in one command counts as valued on the whole line, whichever
    // command it is used with.
    std::set<std::string> names;
    for (const CommandShape& command : commands)
        for (const OptionShape& option : command.options)
            if (option.value != ValueKind::none)
                names.insert(option.names.begin(), option.names.end());
    return names;
}

// The separator goes ahead of each name but the first, which is told by out being still empty:
// --bbsdir and --net with "|" between give --bbsdir|--net, ready to be a case pattern in bash.
std::string joined(const std::set<std::string>& names, const char* between) {
    std::string out;
    for (const std::string& name : names) {
        if (!out.empty())
            out += between;
        out += name;
    }
    return out;
}

// Inside single quotes: a quote ends them, is escaped, and opens them again.
std::string single_quoted(std::string_view text) {
    // For example, it's becomes 'it'\''s': two quoted pieces with an escaped quote between them,
    // which the shell joins into one word.
    std::string out = "'";
    for (char c : text) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

// Gives "bash zsh fish". A shell added to kShells is offered by all three scripts at once, but
// completion_script still needs a branch of its own for it.
std::string shells_words() {
    std::string out;
    for (std::string_view shell : kShells) {
        if (!out.empty())
            out += ' ';
        out += shell;
    }
    return out;
}

// Every option of a command as the completion offers it: its own, and the
// program's, which vxnet takes after the command's name as well.
std::vector<const OptionShape*> offered_options(const std::vector<CommandShape>& commands,
                                                const CommandShape& command) {
    std::vector<const OptionShape*> out;
    for (const OptionShape& option : command.options)
        out.push_back(&option);
    // For the program its own options are the whole list, --version included. The test is on the
    // address, so command has to be an element of commands and not a copy.
    if (&command == &program(commands))
        return out;
    for (const OptionShape& option : program(commands).options) {
        // An option with --version among its names is offered only while no command is named yet.
        const bool only_alone =
            std::find(option.names.begin(), option.names.end(), "--version") != option.names.end();
        // Whole name lists are compared, order included. When they are equal the command's own
        // option stays, with its own description; a list that shares just one name does not count
        // as equal.
        const bool already =
            std::any_of(command.options.begin(), command.options.end(),
                        [&](const OptionShape& o) { return o.names == option.names; });
        if (!only_alone && !already)
            out.push_back(&option);
    }
    return out;
}

// ---- bash ----------------------------------------------------------------

// How bash completes a value of the kind, the word typed being $cur.
std::string bash_value(ValueKind kind) {
    // These snippets run inside the script's _vxnet and use its locals cur, tree and net. An array
    // left empty expands to no words at all, so without --bbsdir on the line vxnet is asked
    // without that option. COMP_WORDS[0] is the program as it was typed, so a vxnet called by its
    // path is the one asked.
    switch (kind) {
        case ValueKind::network:
            return "_vxnet_listed \"${COMP_WORDS[0]}\" \"${tree[@]}\" networks --names";
        case ValueKind::sub:
            return "_vxnet_listed \"${COMP_WORDS[0]}\" \"${tree[@]}\" subs --names \"${net[@]}\"";
        case ValueKind::file:
            // With -o filenames bash treats the matches as file names, quoting blanks and marking
            // folders with a slash. Its errors are dropped, so where compopt is refused the plain
            // list still comes.
            return "compopt -o filenames 2>/dev/null; mapfile -t COMPREPLY < <(compgen -f -- "
                   "\"$cur\")";
        case ValueKind::directory:
            return "compopt -o filenames 2>/dev/null; mapfile -t COMPREPLY < <(compgen -d -- "
                   "\"$cur\")";
        case ValueKind::shell:
            return "mapfile -t COMPREPLY < <(compgen -W \"" + shells_words() + "\" -- \"$cur\")";
        case ValueKind::text:
        case ValueKind::none:
            break;
    }
    // A case branch for free text still needs a command: the colon does nothing and COMPREPLY
    // stays empty. The return written after it then keeps option names from being offered as the
    // value.
    return ":";
}

// The script's steps depend on their order: the loop over the words before the cursor sets
// command, tree and net; then the case on command:option completes a value and returns; only when
// no value is due does the case on the command offer words and options.
std::string bash_script(const std::vector<CommandShape>& commands) {
    // These names become the pattern that makes the word loop step over values. In vxnet --net foo
    // send, the loop meets --net, takes foo and moves past it, so that command becomes send and
    // not foo.
    const std::set<std::string> valued = valued_names(commands);
    // A typed ~ has not been expanded by the shell, hence the replacement by $HOME. With the
    // cursor right after --net= the word typed is the = itself, so cur is emptied to let every
    // value match and the option is one word back; after --net=f the word before is the =, and the
    // option is two back. _vxnet_listed compares in lower case, quotes each match so that a name
    // with blanks stays one word, and gives vxnet /dev/null to read, so that it cannot take the
    // user's typing.
    std::string s =
        "# bash completion for vxnet                                -*- shell-script -*-\n"
        "# Made by `vxnet completion bash` from vxnet's own command line; the networks\n"
        "# and subs of the tree named on the line come from vxnet itself.\n"
        "\n"
        "# The lines vxnet prints that begin with the word typed.\n"
        "_vxnet_listed() {\n"
        "    local line\n"
        "    while IFS= read -r line; do\n"
        "        [[ ${line,,} == \"${cur,,}\"* ]] && COMPREPLY+=(\"$(printf %q \"$line\")\")\n"
        "    done < <(\"$@\" 2>/dev/null </dev/null)\n"
        "}\n"
        "\n"
        "_vxnet() {\n"
        "    local cur=${COMP_WORDS[COMP_CWORD]} option= command= word value i\n"
        "    local -a tree=() net=() words=(\"${COMP_WORDS[@]:0:COMP_CWORD}\")\n"
        "    COMPREPLY=()\n"
        "    # The command, and the tree and network named before the word typed;\n"
        "    # bash gives --net=NAME as three words, the = one of them.\n"
        "    for ((i = 1; i < ${#words[@]}; i++)); do\n"
        "        word=${words[i]}\n"
        "        case $word in\n"
        "            " +
        joined(valued, "|") +
        ")\n"
        "                value=${words[i + 1]-}\n"
        "                if [[ $value == = ]]; then ((i++)); value=${words[i + 1]-}; fi\n"
        "                ((i++))\n"
        "                value=${value/#\\~/$HOME}\n"
        "                case $word in\n"
        "                    --bbsdir) tree=(--bbsdir \"$value\") ;;\n"
        "                    --net) net=(--net \"$value\") ;;\n"
        "                esac ;;\n"
        "            --bbsdir=* | --net=*)\n"
        "                value=${word#*=}\n"
        "                value=${value/#\\~/$HOME}\n"
        "                case $word in\n"
        "                    --bbsdir=*) tree=(--bbsdir \"$value\") ;;\n"
        "                    --net=*) net=(--net \"$value\") ;;\n"
        "                esac ;;\n"
        "            = | -*) ;;\n"
        "            *) [[ -z $command ]] && command=$word ;;\n"
        "        esac\n"
        "    done\n"
        "    if [[ $cur == = ]]; then\n"
        "        option=${COMP_WORDS[COMP_CWORD - 1]}\n"
        "        cur=\n"
        "    elif ((COMP_CWORD > 1)) && [[ ${COMP_WORDS[COMP_CWORD - 1]} == = ]]; then\n"
        "        option=${COMP_WORDS[COMP_CWORD - 2]}\n"
        "    elif ((COMP_CWORD > 0)); then\n"
        "        option=${COMP_WORDS[COMP_CWORD - 1]}\n"
        "    fi\n"
        "    # A value of the option before the word typed.\n"
        "    case $command:$option in\n";
    // One branch a kind of value, its patterns command:option.
    std::map<ValueKind, std::set<std::string>> patterns;
    for (const CommandShape& command : commands) {
        const bool is_program = &command == &program(commands);
        for (const OptionShape* option : offered_options(commands, command)) {
            if (option->value == ValueKind::none)
                continue;
            // $command is empty until a command is named, so the program's patterns begin with the
            // colon: :--net for the program, send:--net for a command called send.
            for (const std::string& name : option->names)
                patterns[option->value].insert((is_program ? std::string() : command.name) + ":" +
                                               name);
        }
    }
    // Names of one kind share a branch, such as :--net | send:--net). Map and sets are both
    // ordered, which keeps the branches in a fixed order.
    for (const auto& [kind, names] : patterns)
        s += "        " + joined(names, " | ") + ")\n            " + bash_value(kind) +
             "\n            return ;;\n";
    s += "    esac\n"
         "    local -a offered=()\n"
         "    case $command in\n";
    for (const CommandShape& command : commands) {
        const bool is_program = &command == &program(commands);
        std::set<std::string> options;
        for (const OptionShape* option : offered_options(commands, command))
            options.insert(option->names.begin(), option->names.end());
        // The pattern "" matches while no command has been found on the line.
        s += "        " + (is_program ? std::string("\"\"") : command.name) + ")\n";
        if (is_program) {
            std::string names;
            for (const CommandShape* sub : subcommands(commands))
                names += (names.empty() ? "" : " ") + sub->name;
            // Without a leading dash the word can only be a command's name; the return keeps the
            // last compgen from replacing the names with options.
            s += "            if [[ $cur != -* ]]; then\n"
                 "                mapfile -t COMPREPLY < <(compgen -W \"" +
                 names +
                 "\" -- \"$cur\")\n"
                 "                return\n"
                 "            fi\n";
        } else if (command.words != ValueKind::none && command.words != ValueKind::text) {
            // Positional words are completed by the same snippets as option values. A command that
            // takes text or no words gets no such block, so an empty word there lists its options.
            s += "            if [[ $cur != -* ]]; then\n"
                 "                " +
                 bash_value(command.words) +
                 "\n"
                 "                return\n"
                 "            fi\n";
        }
        s += "            offered=(" + joined(options, " ") + ") ;;\n";
    }
    // For a command that none of the branches knows, offered stays empty and nothing is suggested.
    s += "    esac\n"
         "    mapfile -t COMPREPLY < <(compgen -W \"${offered[*]}\" -- \"$cur\")\n"
         "}\n"
         "complete -F _vxnet vxnet\n";
    return s;
}

// ---- zsh -----------------------------------------------------------------

// A description inside an _arguments word, itself inside single quotes.
std::string zsh_described(std::string_view text) {
    // _arguments ends a description at ] and splits its words at colons, so these get a backslash,
    // as does the backslash itself: a [b]: c becomes a \[b\]\: c. The quoting for the shell is put
    // on afterwards by single_quoted.
    std::string out;
    for (char c : text) {
        if (c == '[' || c == ']' || c == ':' || c == '\\')
            out += '\\';
        out += c;
    }
    return out;
}

std::string zsh_action(ValueKind kind) {
    switch (kind) {
        case ValueKind::network:
            return "_vxnet_listed networks";
        case ValueKind::sub:
            return "_vxnet_listed subs";
        case ValueKind::file:
            return "_files";
        case ValueKind::directory:
            return "_files -/";
        case ValueKind::shell:
            return "(" + shells_words() + ")";
        case ValueKind::text:
        case ValueKind::none:
            break;
    }
    // To _arguments a single space means that a value is required but cannot be completed, so it
    // shows the message and lists nothing.
    return " ";
}

// Gives each name a line of its own: --net for a network, described as "one network", becomes
// '--net=[one network]:value:_vxnet_listed networks'. Each line ends in a backslash, so the caller
// has to write more of the same shell command after it.
std::string zsh_option_words(const std::vector<const OptionShape*>& options, const char* indent) {
    std::string s;
    for (const OptionShape* option : options) {
        const std::string described = zsh_described(option->description);
        std::string value;
        if (option->value != ValueKind::none)
            value = ":" + zsh_described(option->value == ValueKind::shell ? "SHELL" : "value") +
                    ":" + zsh_action(option->value);
        for (const std::string& name : option->names) {
            // --long= takes its value after = or as the next word.
            const bool long_name = name.rfind("--", 0) == 0;
            // A short name gets no =, which makes _arguments look for its value in the next word.
            const std::string written =
                name + (option->value != ValueKind::none && long_name ? "=" : "");
            s += indent + single_quoted(written + "[" + described + "]" + value) + " \\\n";
        }
    }
    return s;
}

// The script copies words and CURRENT before calling _arguments, because the *:: entry later cuts
// both down to the command and what follows it. _vxnet_listed reads the copies, and so still finds
// a --bbsdir or --net given ahead of the command. It starts at 2 since zsh counts from 1 and the
// first word is the program. The (f) flag splits vxnet's answer at line breaks alone, so names
// with blanks stay whole.
std::string zsh_script(const std::vector<CommandShape>& commands) {
    std::string s =
        "#compdef vxnet\n"
        "# zsh completion for vxnet. Made by `vxnet completion zsh` from vxnet's own\n"
        "# command line; the networks and subs of the tree named on the line come\n"
        "# from vxnet itself.\n"
        "\n"
        "# vxnet's list (networks, or the subs of the network given) for the tree\n"
        "# named on the line.\n"
        "_vxnet_listed() {\n"
        "    local -a tree net listed\n"
        "    local i word value\n"
        "    for ((i = 2; i < _vxnet_current; i++)); do\n"
        "        word=${_vxnet_words[i]}\n"
        "        case $word in\n"
        "            --bbsdir | --net) value=${_vxnet_words[i+1]} ;;\n"
        "            --bbsdir=* | --net=*) value=${word#*=}; word=${word%%=*} ;;\n"
        "            *) continue ;;\n"
        "        esac\n"
        "        value=${value/#\\~/$HOME}\n"
        "        case $word in\n"
        "            --bbsdir) tree=(--bbsdir $value) ;;\n"
        "            --net) net=(--net $value) ;;\n"
        "        esac\n"
        "    done\n"
        "    # _arguments puts compadd's options before the list's name, which is last.\n"
        "    case ${@[-1]} in\n"
        "        networks) listed=(${(f)\"$($_vxnet_words[1] $tree networks --names 2>/dev/null "
        "</dev/null)\"}) ;;\n"
        "        subs) listed=(${(f)\"$($_vxnet_words[1] $tree subs --names $net 2>/dev/null "
        "</dev/null)\"}) ;;\n"
        "    esac\n"
        "    # vxnet takes a network's name in any letter case.\n"
        "    compadd \"${@[1,-2]}\" -M 'm:{[:lower:][:upper:]}={[:upper:][:lower:]}' -a listed\n"
        "}\n"
        "\n"
        "_vxnet() {\n"
        "    local -a _vxnet_words=(\"${words[@]}\")\n"
        "    local _vxnet_current=$CURRENT\n"
        "    local curcontext=$curcontext state state_descr line ret=1\n"
        "    typeset -A opt_args\n"
        "    _arguments -C \\\n";
    s += zsh_option_words(offered_options(commands, program(commands)), "        ");
    // The first word that is no option sets the state command, and the words after it the state
    // argument. In that second state $words[1] is the command's name, which both the context and
    // the inner case rely on.
    s += "        '1:command:->command' \\\n"
         "        '*::argument:->argument' && ret=0\n"
         "    case $state in\n"
         "        command)\n"
         "            local -a commands=(\n";
    // _describe takes each entry as name:description, split at the colon.
    for (const CommandShape* command : subcommands(commands))
        s += "                " + single_quoted(command->name + ":" + command->description) + "\n";
    s += "            )\n"
         "            _describe -t commands 'vxnet command' commands && ret=0 ;;\n"
         "        argument)\n"
         "            curcontext=${curcontext%:*:*}:vxnet-$words[1]:\n"
         "            case $words[1] in\n";
    for (const CommandShape* command : subcommands(commands)) {
        s += "                " + command->name + ")\n                    _arguments \\\n";
        s += zsh_option_words(offered_options(commands, *command), "                        ");
        // The leading * makes the entry hold for each positional word: files give
        // '*:value:_files', and free text gives '*:text: '.
        if (command->words != ValueKind::none)
            s += "                        " +
                 single_quoted(
                     "*:" + std::string(command->words == ValueKind::text ? "text" : "value") +
                     ":" + zsh_action(command->words)) +
                 " \\\n";
        // Ends the run of lines continued by backslashes. ret starts at 1 and turns 0 only when
        // something was completed, and _vxnet returns it to say whether there was a match.
        s += "                        && ret=0 ;;\n";
    }
    // When zsh autoloads the script as a completion function, the first use runs the whole text;
    // the functions are defined then, and this last call answers that first Tab.
    s += "            esac ;;\n"
         "    esac\n"
         "    return ret\n"
         "}\n"
         "\n"
         "_vxnet \"$@\"\n";
    return s;
}

// ---- fish ----------------------------------------------------------------

std::string fish_value(ValueKind kind) {
    // Each piece starts with a space, as it is appended straight after the option's names. -x
    // demands a value and keeps files out; -r -F demands one and brings files back, which the
    // script's opening complete -c vxnet -f has turned off. The lists in parentheses stand in
    // single quotes so that they run at each completion, not once at loading.
    switch (kind) {
        case ValueKind::network:
            return " -x -a '(__vxnet_listed networks)'";
        case ValueKind::sub:
            return " -x -a '(__vxnet_listed subs)'";
        case ValueKind::file:
            return " -r -F";
        case ValueKind::directory:
            return " -x -a '(__fish_complete_directories)'";
        case ValueKind::shell:
            return " -x -a '" + shells_words() + "'";
        case ValueKind::text:
            return " -x";
        case ValueKind::none:
            break;
    }
    return "";
}

// fish wants names without their dashes: --dry-run and -n give " -l dry-run -s n". -s takes a
// single character, so a name with one dash has to be one letter long.
std::string fish_names(const OptionShape& option) {
    std::string out;
    for (const std::string& name : option.names) {
        if (name.rfind("--", 0) == 0)
            out += " -l " + name.substr(2);
        else
            out += " -s " + name.substr(1);
    }
    return out;
}

std::string fish_script(const std::vector<CommandShape>& commands) {
    const std::set<std::string> valued = valued_names(commands);
    std::string valued_words;
    for (const std::string& name : valued)
        valued_words += " " + name;
    // __vxnet_command prints the first word that is neither an option nor an option's value, and
    // fails if there is none, so it serves both as a condition and as the source for
    // __vxnet_using. commandline -opc leaves out the word under the cursor, so a half-typed
    // command does not count yet. A word like --net=foo matches '-*' and skips nothing after it.
    std::string s =
        "# fish completion for vxnet. Made by `vxnet completion fish` from vxnet's own\n"
        "# command line; the networks and subs of the tree named on the line come\n"
        "# from vxnet itself.\n"
        "\n"
        "# The command on the line, if one is given yet.\n"
        "function __vxnet_command\n"
        "    set -l tokens (commandline -opc)\n"
        "    set -l skip 0\n"
        "    for token in $tokens[2..-1]\n"
        "        if test $skip -eq 1\n"
        "            set skip 0\n"
        "            continue\n"
        "        end\n"
        "        switch $token\n"
        "            case" +
        valued_words +
        "\n"
        "                set skip 1\n"
        "            case '-*'\n"
        "            case '*'\n"
        "                echo $token\n"
        "                return 0\n"
        "        end\n"
        "    end\n"
        "    return 1\n"
        "end\n"
        "\n"
        "function __vxnet_using\n"
        "    set -l command (__vxnet_command)\n"
        "    test \"$command\" = $argv[1]\n"
        "end\n"
        "\n"
        "# vxnet's list (networks, or the subs of the network given) for the tree\n"
        "# named on the line.\n"
        "function __vxnet_listed\n"
        "    set -l tokens (commandline -opc)\n"
        "    set -l tree\n"
        "    set -l net\n"
        "    for i in (seq 2 (count $tokens))\n"
        "        set -l word $tokens[$i]\n"
        "        set -l value\n"
        "        switch $word\n"
        "            case --bbsdir --net\n"
        "                if test $i -lt (count $tokens)\n"
        "                    set value $tokens[(math $i + 1)]\n"
        "                end\n"
        "            case '--bbsdir=*' '--net=*'\n"
        "                set value (string replace -r '^[^=]*=' '' -- $word)\n"
        "                set word (string replace -r '=.*' '' -- $word)\n"
        "            case '*'\n"
        "                continue\n"
        "        end\n"
        "        set value (string replace -r '^~' $HOME -- $value)\n"
        "        switch $word\n"
        "            case --bbsdir\n"
        "                set tree --bbsdir $value\n"
        "            case --net\n"
        "                set net --net $value\n"
        "        end\n"
        "    end\n"
        "    switch $argv[1]\n"
        "        case networks\n"
        "            $tokens[1] $tree networks --names 2>/dev/null </dev/null\n"
        "        case subs\n"
        "            $tokens[1] $tree subs --names $net 2>/dev/null </dev/null\n"
        "    end\n"
        "end\n"
        "\n"
        "complete -c vxnet -f\n";
    for (const CommandShape* command : subcommands(commands))
        s += "complete -c vxnet -n 'not __vxnet_command' -a " + command->name + " -d " +
             single_quoted(command->description) + "\n";
    // These hold only until a command is named; after that the program's options come again
    // through offered_options, under each command's own condition.
    for (const OptionShape* option : offered_options(commands, program(commands)))
        s += "complete -c vxnet -n 'not __vxnet_command'" + fish_names(*option) +
             fish_value(option->value) + " -d " + single_quoted(option->description) + "\n";
    for (const CommandShape* command : subcommands(commands)) {
        const std::string when = " -n '__vxnet_using " + command->name + "'";
        for (const OptionShape* option : offered_options(commands, *command))
            s += "complete -c vxnet" + when + fish_names(*option) + fish_value(option->value) +
                 " -d " + single_quoted(option->description) + "\n";
        // Files need -F here for the same reason as in fish_value. Words of a kind other than file
        // or shell get no line, so nothing is suggested for them.
        if (command->words == ValueKind::file)
            s += "complete -c vxnet" + when + " -F\n";
        else if (command->words == ValueKind::shell)
            s += "complete -c vxnet" + when + " -x -a '" + shells_words() + "'\n";
    }
    return s;
}

}  // namespace

std::optional<std::string> completion_script(std::string_view shell,
                                             const std::vector<CommandShape>& commands) {
    // The generators take the first element without looking, so an empty list has to stop here;
    // the caller sees the same empty result as for an unknown shell.
    if (commands.empty())
        return std::nullopt;
    if (shell == "bash")
        return bash_script(commands);
    if (shell == "zsh")
        return zsh_script(commands);
    if (shell == "fish")
        return fish_script(commands);
    return std::nullopt;
}

}  // namespace cli
