// A text file of WWIV's read line by line in bounded memory, as its own
// programs read the short lists they keep (subs.lst, an echo area's
// uplinks): each line handed over as it is read, whatever the file's size.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "os/files.h"

namespace wwiv {

struct LinesRead {
    enum class Status {
        ok,
        missing,     // nothing of exactly that name
        unreadable,  // there, but it cannot be read to its end
    };
    Status status = Status::ok;
    std::string file;         // as found on disk, when found
    os::ReadFailure failure;  // unreadable: why
};

// Reads the regular file found at `file` (a name as os::exact_file gives
// it) to its end in pieces of bounded size, handing each to `feed`, which
// returns false to stop there. Missing is not told here: the caller has
// found the file.
LinesRead read_pieces(const std::string& file,
                      const std::function<bool(std::string_view piece)>& feed);

// Reads the file under exactly the name given (its folders found in any
// letter case) and hands `each` every line without its LF and the CR before
// it, up to `kept` bytes of it (the rest of a longer line is passed over);
// `each` returns false to stop there. A last line without its LF counts.
// Anything else under the name (a folder, a FIFO) is unreadable, not missing.
LinesRead read_lines(std::string_view path, std::size_t kept,
                     const std::function<bool(std::string_view line)>& each);

}  // namespace wwiv
