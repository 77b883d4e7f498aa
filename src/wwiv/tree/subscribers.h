// n<STYPE>.net in a network's folder: the nodes subscribed to a sub this
// node hosts, one number a line, read as WWIV's network2 reads it when it
// sends a post on to them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "os/files.h"

namespace wwiv {

// "n" + the subtype as subs.json stores it + ".net". network2 opens exactly
// that name: it keeps the subtype's letter case (nHostSub.net for HostSub)
// and finds no other spelling.
std::string subscriber_file_name(std::string_view stype);

// WWIV reads the file line by line with fgets into 4096 bytes, so a line of
// more than 4095 bytes is taken as several. Each piece is read up to its
// first 0 byte as strtoul reads it: blanks, a sign, digits, and whatever
// follows ignored ("12 13" is 12, "5x" is 5, CR LF and blank lines pass);
// no digits is 0. A negative number wraps as in 64 bits, anything above
// 65535 counts as 65535 ("-1" and "70000" are both 65535), 0 is skipped, and
// a number past 64 bits ends the reading there, the nodes before it kept.
class SubscriberParser {
  public:
    // Takes the next bytes of the file, however it is cut into pieces.
    void feed(std::string_view bytes);
    // The nodes, ascending and each once, once the whole file has been fed.
    std::vector<std::uint16_t> finish();
    // Whether a number past 64 bits stopped the reading (for a last line
    // without its newline, known after finish).
    bool stopped() const { return stopped_; }

  private:
    enum class State { blanks, sign, digits, rest };
    void end_piece();

    static constexpr std::size_t kPieceLength = 4095;
    std::array<std::uint64_t, 65536 / 64> nodes_{};  // a bit for each node
    std::size_t length_ = 0;                         // of the current piece so far
    State state_ = State::blanks;
    bool negative_ = false;
    bool any_digit_ = false;
    bool overflow_ = false;
    std::uint64_t value_ = 0;
    bool stopped_ = false;
};

// The subscribers as WWIV reads the whole text.
std::vector<std::uint16_t> parse_subscribers(std::string_view text);

struct Subscribers {
    enum class Status {
        ok,
        missing,     // no such file: network2 sends the post to no one (and creates it empty)
        unreadable,  // there, but it cannot be read to its end
        bad_name,    // a subtype with a folder separator or a 0 byte names no file here
    };
    Status status = Status::ok;
    std::vector<std::uint16_t> nodes;  // ascending, each once
    bool stopped = false;              // a number past 64 bits ended the reading
    std::string file;                  // as found on disk, when found
    os::ReadFailure failure;           // unreadable: why
};

// The subscribers of the sub `stype` from the network's folder as WWIV
// stores it; the folders are found in any letter case, the file under its
// exact name; anything else under it (a folder, a FIFO) is unreadable.
// Memory stays small whatever the file's size.
Subscribers read_subscribers(std::string_view network_folder, std::string_view stype);

}  // namespace wwiv
