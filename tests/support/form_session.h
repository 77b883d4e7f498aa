// A BBS tree in a temporary directory with the program's state loaded from
// it, for driving the packet forms through the headless screen.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/bbs_fixture.h"

namespace form_session {

using fixture::NetworkEntry;

// The forms' usual tree: sysop SYSOP, one network with its folder NET/ and own node 5.
struct TreeLayout {
    std::string sysop_name = "SYSOP";
    std::vector<NetworkEntry> networks = {{"testnet", "NET\\", 5}};
    bool make_network_directories = true;
};

// Builds the tree, enters it, loads the configuration and selects network 0;
// the headless screen is started. The old directory and environment come back
// when the session ends. PATH holds only the session's bin directory.
class Session {
  public:
    explicit Session(const TreeLayout& layout = TreeLayout{});
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path bin() const { return root_ / "bin"; }
    // TMPDIR while the session lasts: a folder of its own, outside the tree.
    std::filesystem::path temp() const { return temp_.path(); }

    // A /bin/sh script on PATH, executable; body follows the "#!" line.
    void script(const std::string& name, const std::string& body) const;
    // EDITOR (VISUAL) set to value, or removed when nullopt; both start unset.
    void set_editor(const std::optional<std::string>& value) const;
    void set_visual(const std::optional<std::string>& value) const;
    // VORTELIX_TEXT=raw: texts are sent byte for byte. Sessions start in a
    // UTF-8 locale without it.
    void set_raw_text() const;

    void write(const std::string& relative, const std::string& bytes) const;
    std::string read(const std::string& relative) const;
    bool exists(const std::string& relative) const;
    // The names in a directory of the tree, sorted.
    std::vector<std::string> names_in(const std::string& relative) const;

  private:
    fixture::TempDir dir_;
    fixture::TempDir temp_;
    std::filesystem::path root_;
    std::unique_ptr<fixture::ScopedChdir> inside_;
    std::optional<std::string> old_path_;
    std::optional<std::string> old_editor_;
    std::optional<std::string> old_visual_;
    std::optional<std::string> old_lc_all_;
    std::optional<std::string> old_text_;
    std::optional<std::string> old_tmpdir_;
};

// A test of a form in a session: start() builds it and sets the colours and
// the addressee as the program has them when a form opens.
class FormTest : public ::testing::Test {
  protected:
    void start(const TreeLayout& layout = TreeLayout{});

    std::unique_ptr<Session> session;
};

// A script body that writes text (printf escapes allowed) into its first
// argument and logs "<label>:<argc>:<last argument's file name>" to calls.log
// and that file's folder to folders.log, then exits with code.
std::string editor_body(const std::string& label, const std::string& printf_text, int code = 0);

// The decoded packet header and its text.
struct Packet {
    std::uint16_t to_node, to_user, from_node, from_user, main_type, minor_type, list_length;
    std::uint32_t timestamp, length;
    std::uint16_t method;
    std::string text;
};
// Splits a packet file into its packets; fails the test when bytes are left over.
std::vector<Packet> parse_packets(const std::string& bytes);

// Where text stands on the screen (row, column), or nullopt.
struct Place {
    int row, column;
};
std::optional<Place> find_on_screen(const std::string& text);
// The whole screen, one line per row, for failure messages.
std::string screen_dump();

// A form's window as it must stand on the screen: its frame (single line,
// yellow on blue), the black shadow one row below and one column to the
// left, each label and "[ F1 to Save ]", each field's text, and nothing on
// the rows around the rectangle the main menu saves.
struct WindowText {
    int row, column;
    std::string text;
    std::optional<std::uint8_t> attr = std::nullopt;
};
struct FormWindow {
    int top, bottom, left, right;
    std::vector<WindowText> texts;  // labels and fields
};
void expect_form_window(const FormWindow& window);

// Keys for the headless script: ASCII codes, or kExtended + scan code.
inline constexpr int kExtended = 0x100;
inline constexpr int kF1 = kExtended + 59;
inline constexpr int kShiftTab = kExtended + 15;
inline constexpr int kUp = kExtended + 72;
inline constexpr int kDown = kExtended + 80;
inline constexpr int kTab = 9;
inline constexpr int kEnter = 13;
inline constexpr int kEsc = 27;
void push_keys(const std::vector<int>& keys);
void push_text(const std::string& text);

}  // namespace form_session
