// vxnet's sending commands: the packets the full-screen forms write, made
// from the command line into a request that the traffic plan decides
// (wwiv/traffic/plan.h). Which commands send which kinds is
// cli/command_line.cpp's; what differs between kinds is their rows
// (wwiv/packets/packet_kind.h).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "wwiv/packets/message.h"
#include "wwiv/packets/packet_kind.h"

namespace cli {

struct SendRequest {
    wwiv::Kind kind = wwiv::Kind::email;
    std::vector<std::string> to;  // "USER@NODE" each
    std::string sub;              // a post's or a sub request's subtype, an echo post's area
    std::string host;             // a post's host; empty: the sub's as carried here
    std::string to_name;          // an echo post's addressee; empty: All
    std::string bbsdir;
    std::string net;
    std::string title;               // a kind with a title; empty: the default title
    std::string file;                // a message's text: "-" standard input, empty: see send()
    std::vector<std::string> words;  // a line's text, joined by blanks
    bool dry_run = false;
    bool force = false;
    bool raw = false;          // texts sent byte for byte, unconverted and unchecked
    bool allow_empty = false;  // an empty text is sent, not refused
    bool by_mail = false;      // a sub request as an e-mail to the host's sysop
};

// "USER@NODE", or "#USER@NODE" as WWIV writes an address: each a number
// from 1 to 65535 in decimal digits alone. Nothing for any other text.
std::optional<wwiv::Addressee> parse_addressee(std::string_view text);

// Reads the request as typed, has the plan check everything before the
// editor runs, gets a message's text (from the file, from standard input
// when it is not a terminal, else from the sysop's editor), makes every text
// what WWIV stores (code page 437 from a UTF-8 locale, CR LF line ends, no
// stray controls) unless raw, and publishes the plan's packets in one fresh
// packet file, all or none; --dry-run shows them instead.
int send(const SendRequest& request);

}  // namespace cli
