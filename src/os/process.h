// What a command-line program asks of its process: its current folder,
// whether its standard streams are terminals, the locale's character set and
// a private folder for scratch files.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "os/files.h"
#include "os/folder.h"

namespace os {

// The current directory, or empty when it cannot be told.
std::string current_directory();
// Makes path the current directory: empty on success, else why not.
std::string change_directory(const std::string& path);

enum class Stream { input = 0, output = 1, error = 2 };
bool is_terminal(Stream stream);

// Takes the locale from the environment (LC_ALL, LC_CTYPE, LANG) and tells
// whether its characters are UTF-8.
bool locale_is_utf8();

// A fresh folder that only this user can enter (mode 0700), under TMPDIR
// when that names an absolute folder, else under /tmp, held open from its
// making: what is made and read in it is reached through that opening, so
// nothing another account does to the path leads elsewhere. It goes, with
// the files in it, when this does. The editor's file of both programs lives
// in one. As root the folder above it is found as open_folder finds it
// (root's walk; refused unless root owns it) and the new one made in that
// opening, so no link planted on the way leads the editor's file elsewhere;
// and TMPDIR is used only when it and every folder above it are root's and
// no other account can write them (sticky ones such as /tmp aside), else
// /tmp, which notice() says (for the program to say once a run).
class PrivateFolder {
  public:
    PrivateFolder();
    // With all in it, a folder the editor left in its file's place too.
    ~PrivateFolder();
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;

    // False when no folder could be made; error() says why.
    bool ok() const { return !path_.empty(); }
    const std::string& path() const { return path_; }
    const std::string& error() const { return error_; }
    // "TMPDIR /srv/bbs/tmp is below /srv/bbs, which is not root's: root
    // makes the editor's folder in /tmp.", or empty.
    const std::string& notice() const { return notice_; }

    // Creates a file of that name in the folder holding `contents`, readable
    // and writable by this user alone; its path, or empty (and error()) on
    // failure.
    std::string create_file(std::string_view name, std::string_view contents = {});
    // The file of that name in the folder, read through the folder's own
    // opening: only a regular file that is no link.
    File open_file(std::string_view name) const;

    // Removes every private folder there is, as their going would: for a
    // program about to end by a signal, which runs no destructor.
    static void remove_all_now();

  private:
    void remove();

    std::string path_;
    std::string error_;
    std::string notice_;
    // As root: the folder it was made in, held open, and its name there.
    Folder base_;
    std::string name_;
    Folder folder_;
};

}  // namespace os
