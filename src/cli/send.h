// vxnet email and vxnet ssm: the packets the full-screen forms write, for
// one addressee or several. What differs between them is the kind's (see
// wwiv/packet_kind.h).
#pragma once

#include <string>
#include <vector>

#include "wwiv/packet_kind.h"

namespace cli {

struct SendRequest {
    wwiv::Kind kind = wwiv::Kind::email;
    std::vector<std::string> to;  // "USER@NODE" each
    std::string bbsdir;
    std::string net;
    std::string title;               // a kind with a title; empty: the default title
    std::string file;                // a message's text: "-" standard input, empty: see send()
    std::vector<std::string> words;  // a line's text, joined by blanks
    bool dry_run = false;
    bool force = false;
    bool raw = false;          // texts sent byte for byte, unconverted and unchecked
    bool allow_empty = false;  // an empty text is sent, not refused
};

// Checks everything, gets a message's text (from the file, from standard
// input when it is not a terminal, else from the sysop's editor), makes
// every text what WWIV stores (code page 437 from a UTF-8 locale, CR LF line
// ends, no stray controls) unless raw, and appends one packet per addressee
// to one fresh packet file in one write.
int send(const SendRequest& request);

}  // namespace cli
