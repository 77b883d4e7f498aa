// DOS name rules on a case-sensitive file system: one case folding and one
// lookup, shared by the files and the program search.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace os {

// ASCII letters only: DOS folded nothing else.
char fold_case(char c);
bool same_ignoring_case(std::string_view a, std::string_view b);

// dir + "/" + name; an empty dir is the current directory and adds no "./".
std::string join_path(const std::string& dir, std::string_view name);

// Decides whether a path found for a name is the kind of entry wanted.
using EntryTest = bool (*)(const std::string& path);

// The entry of `dir` that `name` stands for: the name itself when its path
// passes `wanted`, else the first in byte order of the entries equal to it
// but for letter case that pass. Empty when there is none.
std::string find_entry(const std::string& dir, std::string_view name, EntryTest wanted);

// The folders PATH names, in order, for every search of a program by name
// (the network programs' and the editor's). An empty entry stands for no
// folder: the current directory holds what other accounts may plant, and is
// searched first only where a search says so. PATH unset is execvp's
// default, /bin:/usr/bin.
std::vector<std::string> path_folders();

}  // namespace os
