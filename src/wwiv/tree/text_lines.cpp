/*
 * Reads a file in blocks of 64 KB and, for callers that want lines, cuts the blocks into lines
 * without holding the whole file. read_lines finds the file and puts a splitter between
 * read_pieces and the caller's callback. The splitter carries an unfinished line over to the next
 * block, and its finish must come after the last one. A false from the callback travels back
 * through the splitter and ends the reading with the status still ok.
 */
#include "wwiv/tree/text_lines.h"

#include <cstdint>

#include "os/files.h"
#include "os/result.h"

namespace wwiv {

namespace {

constexpr std::size_t kReadSize = 64 * 1024;

// Splits what is read into lines, keeping at most `kept` bytes of each.
class LineSplitter {
  public:
    LineSplitter(std::size_t kept, const std::function<bool(std::string_view)>& each)
        : kept_(kept), each_(each) {}

    // False once `each` asked to stop.
    bool feed(std::string_view bytes) {
        while (!bytes.empty()) {
            const std::size_t end = bytes.find('\n');
            const std::string_view piece = bytes.substr(0, end);
            // line_ never grows past kept_, so the subtraction cannot wrap. With kept_ 10 and 8
            // bytes held, a piece of 5 adds 2.
            if (line_.size() < kept_)
                line_.append(piece.substr(0, kept_ - line_.size()));
            // No LF in what is left: line_ keeps the start of the line for the next call.
            if (end == std::string_view::npos)
                return true;
            if (!finish_line())
                return false;
            bytes.remove_prefix(end + 1);
        }
        return true;
    }

    // The last line, when the file does not end with its LF.
    void finish() {
        // After a closing LF line_ is empty, so no extra empty line is handed over.
        if (!line_.empty())
            finish_line();
    }

  private:
    bool finish_line() {
        std::string_view line = line_;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // The view points into line_, which is cleared next: the callback must copy what it wants
        // to keep.
        const bool more = each_(line);
        line_.clear();
        return more;
    }

    std::size_t kept_;
    // Held by reference, so the callback must outlive the splitter.
    const std::function<bool(std::string_view)>& each_;
    std::string line_;
};

}  // namespace

LinesRead read_pieces(const std::string& file,
                      const std::function<bool(std::string_view piece)>& feed) {
    LinesRead result;
    result.file = file;
    os::File opened = os::open_file(file, os::OpenMode::read_only);
    if (!opened.is_open()) {
        result.status = LinesRead::Status::unreadable;
        result.failure = {opened.error(), false};
        return result;
    }
    const os::Result<std::int64_t> size = opened.length();
    // Taken before the reading starts, to compare with the bytes that arrive. A file that grows
    // meanwhile still passes.
    const std::int64_t length = size ? size.value : -1;
    if (length < 0) {
        result.status = LinesRead::Status::unreadable;
        result.failure = {size.error, true};
        return result;
    }
    std::string buffer(kReadSize, '\0');
    std::int64_t total = 0;
    for (;;) {
        const os::Result<std::size_t> read = opened.read(buffer.data(), buffer.size());
        total += static_cast<std::int64_t>(read.value);
        if (read.error)
            result.failure = {read.error, true};
        if (!feed(std::string_view(buffer.data(), read.value)))
            return result;
        // A short read is taken as the end. A file of exactly 65536 bytes needs a second read,
        // which hands feed an empty piece.
        if (read.value < buffer.size())
            break;
    }
    // A read error looks like the end of the file; what comes after it
    // would be missed without a word.
    if (total < length) {
        result.status = LinesRead::Status::unreadable;
        result.failure.opened = true;
    }
    return result;
}

LinesRead read_lines(std::string_view path, std::size_t kept,
                     const std::function<bool(std::string_view line)>& each) {
    const std::string file = os::exact_file(path);
    if (file.empty()) {
        const os::Status why = os::exact_file_status(path);
        if (why || os::is_missing(why.error()))
            return {.status = LinesRead::Status::missing, .file = {}, .failure = {}};
        return {.status = LinesRead::Status::unreadable,
                .file = os::resolve_path(path),
                .failure = {why.error(), false}};
    }
    LineSplitter lines(kept, each);
    bool stopped = false;
    LinesRead result = read_pieces(file, [&](std::string_view piece) {
        stopped = !lines.feed(piece);
        return !stopped;
    });
    // After a failed read the held line may be cut off, so it is not handed over.
    if (result.status == LinesRead::Status::ok && !stopped)
        lines.finish();
    return result;
}

}  // namespace wwiv
