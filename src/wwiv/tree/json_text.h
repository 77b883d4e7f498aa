// How this tool reads WWIV's JSON texts (config.json, networks.json,
// subs.json): one strict reading for all of them, so that vortelix, vxnet and
// vxcfg take a file the same way, and the same way as WWIV does or not at all.
//
// WWIV writes the strings of its JSON files byte for byte, so a name in code
// page 437 gives text that is not UTF-8. These read such text with every byte
// of every string kept.
//
// A text is read as a stream, a piece at a time, and only what the reader
// names is kept: memory stays small whatever the file's size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <span>
#include <string>
#include <string_view>

#include "os/files.h"

namespace wwiv::json_text {

// WWIV's files nest about five deep; a text nested deeper than this is not
// one of them, and is refused where it goes past it.
inline constexpr std::size_t kMaxDepth = 64;
// Far beyond any string or number WWIV writes; the parser holds one whole.
inline constexpr std::size_t kMaxTokenBytes = std::size_t{1} << 20;
// The keys of the open objects, held to tell a key given twice, each
// counted as its bytes and 64: WWIV's objects have a few dozen.
inline constexpr std::size_t kMaxKeyBytes = 4 * 1024 * 1024;
// config.json and networks.json are a few kilobytes as WWIV writes them.
inline constexpr std::int64_t kMaxConfigFileBytes = 16 * 1024 * 1024;

// What a reading keeps of a value: a string, number, boolean or null whole;
// of an object the members named here, each with its own shape; of an array
// its elements, with theirs. A container whose shape names nothing is kept
// empty, so that what it is can still be told. With one_at_a_time each
// element of the array is handed over as it ends (read's `each`) and then
// dropped, and the array itself is kept empty.
struct Shape;
struct Member {
    std::string_view key;
    const Shape* shape;
};
struct Shape {
    std::span<const Member> members = {};
    const Shape* elements = nullptr;
    bool one_at_a_time = false;
};
// A value kept whole if it is a string, number, boolean or null.
inline constexpr Shape kScalar{};

// Where the text comes from, a piece at a time.
class Source {
  public:
    virtual ~Source() = default;
    // The next piece; empty at the end (and on a failure, which failed() tells).
    virtual std::string_view next() = 0;
    virtual bool failed() const { return false; }
    // The system's reason for a failure.
    virtual std::error_code error() const { return {}; }
};

// A text held in memory, in pieces of at most piece_size bytes (all of it
// at once by default, as a file comes in reads).
class TextSource : public Source {
  public:
    explicit TextSource(std::string_view text, std::size_t piece_size = std::string_view::npos)
        : text_(text), piece_size_(piece_size) {}
    std::string_view next() override {
        const std::string_view piece = text_.substr(0, piece_size_);
        text_.remove_prefix(piece.size());
        return piece;
    }

  private:
    std::string_view text_;
    std::size_t piece_size_;
};

// An open file from where it stands, in reads of 64 KiB.
class FileSource : public Source {
  public:
    explicit FileSource(os::File& file) : file_(file) {}
    std::string_view next() override;
    bool failed() const override { return failed_; }
    std::error_code error() const override { return error_; }

  private:
    os::File& file_;
    std::string buffer_;
    bool failed_ = false;
    std::error_code error_;
};

// Each element of a one_at_a_time array as it ends: the array's shape (which
// of them), its index there and the element as kept. Returns false to stop
// the reading there.
using Element = std::function<bool(const Shape& array, std::size_t index, nlohmann::json& element)>;

struct Reading {
    // Empty, or one line saying why the text is not taken. Besides text that
    // is not JSON, these are refused, named with where they are: a string or
    // key holding a NUL (\u0000), which ends a name for the system but not
    // for the tool's own strings ("networks[0].dir holds a NUL (\u0000)"); a
    // key given twice in one object, of which WWIV's reader keeps one and
    // this parser another ("config.datadir is given twice"); at their byte
    // offset in the text, nesting deeper than kMaxDepth, a string or number
    // longer than kMaxTokenBytes or as much without either (what the parser
    // holds at once), and objects with more keys than kMaxKeyBytes holds.
    // Whatever the text, memory holds no more than these and what is kept.
    std::string error;
    bool stopped = false;  // `each` stopped it: the rest was not read
    // read_file's: the file is root's and no other account can write it
    // (os::File::root_alone).
    bool root_alone = false;
};

// Reads the text from source into kept, as shape says, the elements of
// one_at_a_time arrays going to each. Strings are kept widened: bytes()
// gives them back as WWIV wrote them.
Reading read(Source& source, const Shape& shape, nlohmann::json& kept, const Element& each = {});

// One of WWIV's JSON files held open, or why not: "cannot be opened for
// reading" (with the system's reason when root refused it), "is too large to
// be WWIV's (N bytes)" past size_limit.
struct OpenFile {
    os::File file;
    std::string problem;
};
OpenFile open_file(const std::string& path, std::int64_t size_limit);

// The file at path (found as os::open_file finds it) opened and read as read()
// reads a text; its problem, if it has one, in error ("cannot be read" for a
// failed read).
Reading read_file(const std::string& path, std::int64_t size_limit, const Shape& shape,
                  nlohmann::json& kept, const Element& each = {});

// The bytes of a kept string, as WWIV wrote them. A \u escape above \u00ff,
// which WWIV does not write, is kept as its UTF-8.
std::string bytes(const nlohmann::json& string_value);

// "a string", "an object", "null", ... for messages.
std::string kind(const nlohmann::json& value);

}  // namespace wwiv::json_text
