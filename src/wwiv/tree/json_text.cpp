#include "wwiv/tree/json_text.h"

#include <array>
#include <cstddef>
#include <deque>
#include <new>
#include <nlohmann/json.hpp>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "os/result.h"

namespace wwiv::json_text {

using nlohmann::json;

namespace {

// An error goes on one line of an 80-column screen; nlohmann's parse errors
// quote the token they stopped at, which can be a whole unterminated string.
constexpr std::size_t kMaxErrorLength = 160;
constexpr std::string_view kEllipsis = "...";
constexpr std::size_t kReadSize = 64 * 1024;

// The reverse of the widening the feed does: U+0080..U+00FF, encoded with
// the lead bytes C2 and C3, become single bytes again; everything else stays
// as it is.
std::string narrowed(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto byte = static_cast<unsigned char>(text[i]);
        if ((byte == 0xC2 || byte == 0xC3) && i + 1 < text.size()) {
            auto next = static_cast<unsigned char>(text[i + 1]);
            out += static_cast<char>(((byte & 0x1F) << 6) | (next & 0x3F));
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

// A message in widened text as one screen line: narrowed, control
// characters shown as '?', cut to kMaxErrorLength.
std::string one_line(std::string_view widened_text) {
    std::string line = narrowed(widened_text);
    for (char& c : line) {
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F)
            c = '?';
    }
    if (line.size() > kMaxErrorLength)
        line = line.substr(0, kMaxErrorLength - kEllipsis.size()) + std::string(kEllipsis);
    return line;
}

// nlohmann's what() without its "[json.exception.parse_error.101] " tag.
std::string parser_message(std::string_view what) {
    if (!what.empty() && what.front() == '[') {
        std::size_t end = what.find("] ");
        if (end != std::string_view::npos)
            what.remove_prefix(end + 2);
    }
    return one_line(what);
}

// What a byte of the text is to the parser's lexer, which holds in one
// buffer every character from where the last string or number began.
enum class ByteClass : unsigned char { other, quote, backslash, number_start, number_more };
constexpr std::array<ByteClass, 256> kByteClasses = [] {
    std::array<ByteClass, 256> classes{};
    classes['"'] = ByteClass::quote;
    classes['\\'] = ByteClass::backslash;
    for (unsigned char c : std::string_view("0123456789-"))
        classes[c] = ByteClass::number_start;
    for (unsigned char c : std::string_view("+.eE"))
        classes[c] = ByteClass::number_more;
    return classes;
}();

// The text as the parser takes it, a character at a time: every byte from
// 0x80 up becomes the code point of the same value (two characters of
// UTF-8), so that the parser, which wants UTF-8, sees valid text whatever
// WWIV wrote, and bytes() can give the byte back. Nothing else changes:
// JSON's own syntax is ASCII. It counts the bytes taken, and ends the text
// early where the lexer would hold more than kMaxTokenBytes: a string or
// number that long, or as much after one without another.
class Feed {
  public:
    explicit Feed(Source& source) : source_(source) {}

    // Called for every character of the text: kept small, to be inlined.
    [[gnu::always_inline]] std::char_traits<char>::int_type get() {
        if (!second_half_ && at_ < piece_.size()) {
            const auto byte = static_cast<unsigned char>(piece_[at_++]);
            if (byte < 0x80)
                return byte;
            held_ = byte;
            second_half_ = true;
            return 0xC0 | (byte >> 6);
        }
        return get_rest();
    }

    // Bytes of the text taken so far.
    std::uint64_t offset() const { return taken_ + at_; }

    // Whether the text begins with UTF-8's byte-order mark, once the parser
    // is done: a parser that stopped at the first byte has not read the
    // whole mark, so the pieces that hold the rest of it are read too.
    bool begins_with_mark() {
        while (head_.size() < kByteOrderMark.size() && kByteOrderMark.starts_with(head_)) {
            const std::string_view more = source_.next();
            if (more.empty())
                break;
            head_.append(more.substr(0, kByteOrderMark.size() - head_.size()));
        }
        return head_ == kByteOrderMark;
    }

    // Why the text was ended early, or empty: only once the parser has read
    // up to the cut, since it may have stopped at an error ahead of it.
    std::string over_limit() const {
        if (!cut_reached_)
            return {};
        const std::string limit = std::to_string(kMaxTokenBytes) + " bytes";
        const std::string at = " at offset " + std::to_string(token_start_);
        if (in_string_)
            return "the text holds a string longer than " + limit + at;
        if (in_number_)
            return "the text holds a number longer than " + limit + at;
        return "the text runs more than " + limit + " without a string or number from offset " +
               std::to_string(token_start_);
    }

  private:
    // The second half of a widened byte, or the next piece.
    std::char_traits<char>::int_type get_rest() {
        if (second_half_) {
            second_half_ = false;
            return 0x80 | (held_ & 0x3F);
        }
        if (!refill())
            return std::char_traits<char>::eof();
        return get();
    }

    bool refill() {
        if (over_) {
            cut_reached_ = true;
            return false;
        }
        taken_ += piece_.size();
        piece_ = source_.next();
        at_ = 0;
        if (head_.size() < kByteOrderMark.size())
            head_.append(piece_.substr(0, kByteOrderMark.size() - head_.size()));
        look_ahead();
        return !piece_.empty();
    }

    // Goes through a piece before the parser does, as its lexer will: where
    // each string and number begins (a quote opens a string and ends it
    // unless escaped) and how far the lexer's buffer has run since. A piece
    // that would run it past the limit is cut there. Runs of bytes that
    // change nothing are passed over in one step.
    void look_ahead() {
        const std::size_t size = piece_.size();
        std::size_t i = 0;
        while (i < size) {
            const std::size_t from = i;
            if (in_string_ && !escaped_) {
                while (i < size && !ends_plain_text(piece_[i]))
                    ++i;
            } else if (!in_string_) {
                while (i < size && kind_of(piece_[i]) == ByteClass::other)
                    ++i;
                if (i > from)
                    in_number_ = false;
            }
            if (i > from && counted_past_limit(from, i - from))
                return;
            if (i == size)
                return;
            take(kind_of(piece_[i]), i);
            if (counted_past_limit(i, 1))
                return;
            ++i;
        }
    }
    static ByteClass kind_of(char c) { return kByteClasses[static_cast<unsigned char>(c)]; }
    static bool ends_plain_text(char c) {
        const ByteClass what = kind_of(c);
        return what == ByteClass::quote || what == ByteClass::backslash;
    }
    // One byte that may change what the lexer reads.
    void take(ByteClass what, std::size_t at) {
        if (in_string_) {
            if (escaped_)
                escaped_ = false;
            else if (what == ByteClass::backslash)
                escaped_ = true;
            else if (what == ByteClass::quote)
                in_string_ = false;
        } else if (what == ByteClass::quote) {
            in_string_ = true;
            in_number_ = false;
            begin_token(at);
        } else if (what == ByteClass::number_start) {
            if (!in_number_)
                begin_token(at);
            in_number_ = true;
        } else if (what != ByteClass::number_more) {
            in_number_ = false;
        }
    }
    // Counts bytes from `from` into the lexer's run; past the limit, the
    // piece ends at the byte that went past it.
    bool counted_past_limit(std::size_t from, std::size_t count) {
        if (run_ + count <= kMaxTokenBytes) {
            run_ += count;
            return false;
        }
        over_ = true;
        piece_ = piece_.substr(0, from + (kMaxTokenBytes - run_) + 1);
        return true;
    }
    // The lexer starts its buffer anew with this byte, which counts next.
    void begin_token(std::size_t at) {
        token_start_ = taken_ + at;
        run_ = 0;
    }

    static constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

    Source& source_;
    std::string head_;  // the text's first bytes, up to a mark's length
    std::string_view piece_;
    std::size_t at_ = 0;
    std::uint64_t taken_ = 0;  // bytes of the pieces before this one
    bool second_half_ = false;
    unsigned char held_ = 0;  // the byte whose second half is next
    // The look ahead's, at the end of the piece.
    bool in_string_ = false;
    bool escaped_ = false;
    bool in_number_ = false;
    std::size_t run_ = 0;
    std::uint64_t token_start_ = 0;
    bool over_ = false;         // the piece is cut
    bool cut_reached_ = false;  // and the parser has read up to the cut
};

// The feed as nlohmann's parser reads its input.
class FeedAdapter {
  public:
    using char_type = char;
    explicit FeedAdapter(Feed& feed) : feed_(&feed) {}
    [[gnu::always_inline]] std::char_traits<char>::int_type get_character() { return feed_->get(); }

  private:
    Feed* feed_;
};

// The keys an open object has had: most have a few, looked through in
// turn (their hashes first); one with many goes into a set.
class KeySet {
  public:
    // Empty again; a long key's room is given back, so that frames kept for
    // reuse hold no more than what is open.
    void clear() {
        count_ = 0;
        for (Few& known : few_) {
            if (known.key.capacity() > kLongKey)
                known.key = std::string();
        }
        if (many_.bucket_count() > kFew)
            many_ = {};
    }
    // False when the key was there already.
    bool insert(const std::string& key) {
        if (count_ < kFew) {
            const std::size_t hash = std::hash<std::string>{}(key);
            for (std::size_t i = 0; i < count_; ++i) {
                if (few_[i].hash == hash && few_[i].key == key)
                    return false;
            }
            if (few_.size() == count_)
                few_.emplace_back();
            few_[count_].hash = hash;
            few_[count_++].key = key;
            return true;
        }
        if (count_ == kFew) {
            for (const Few& known : few_)
                many_.insert(known.key);
        }
        ++count_;
        return many_.insert(key).second;
    }
    std::size_t size() const { return count_; }

  private:
    static constexpr std::size_t kFew = 16;
    static constexpr std::size_t kLongKey = 256;
    struct Few {
        std::size_t hash = 0;
        std::string key;
    };
    std::vector<Few> few_;
    std::size_t count_ = 0;
    std::unordered_set<std::string> many_;
};

constexpr std::string_view kNul("\0", 1);
// What a key held to tell one given twice is counted as, beyond its bytes.
constexpr std::size_t kKeyCost = 64;

// The parser's events turned into what the shape keeps, checked as they
// come: where the parser is (the key of every open object, the element of
// every open array), the keys each open object has had so far, and how deep
// it is.
class Handler final : public nlohmann::json_sax<json> {
  public:
    Handler(Feed& feed, const Shape& shape, json& kept, const Element& each)
        : feed_(feed), root_shape_(shape), kept_(kept), each_(each) {}

    const std::string& error() const { return error_; }
    bool stopped() const { return stopped_; }

    bool null() override { return scalar(nullptr); }
    bool boolean(bool value) override { return scalar(value); }
    bool number_integer(number_integer_t value) override { return scalar(value); }
    bool number_unsigned(number_unsigned_t value) override { return scalar(value); }
    bool number_float(number_float_t value, const string_t&) override { return scalar(value); }
    bool string(string_t& value) override {
        if (value.find(kNul) != std::string::npos)
            return refuse(where() + " holds a NUL (\\u0000)");
        return scalar(std::move(value));
    }
    bool binary(binary_t&) override { return true; }  // not in JSON text

    bool start_object(std::size_t) override { return open(false); }
    bool start_array(std::size_t) override { return open(true); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }

    bool key(string_t& key) override {
        if (key.find(kNul) != std::string::npos)
            return refuse(where(false) + " has a key holding a NUL (\\u0000)");
        Frame& object = frames_[depth_ - 1];
        const std::size_t cost = key.size() + kKeyCost;
        if (keys_held_ + cost > kMaxKeyBytes) {
            return refuse(where(false) + " has more keys than WWIV's files have at offset " +
                          std::to_string(feed_.offset() - 1));
        }
        keys_held_ += cost;
        object.keys_cost += cost;
        object.key = key;
        if (!object.seen.insert(object.key))
            return refuse(where() + " is given twice");
        return true;
    }

    bool parse_error(std::size_t, const std::string&,
                     const nlohmann::detail::exception& e) override {
        error_ = feed_.over_limit();
        if (error_.empty())
            error_ = parser_message(e.what());
        return false;
    }

  private:
    struct Frame {
        bool array = false;
        std::size_t index = 0;  // in an array: the element being read
        std::string key;        // in an object: the one whose value is being read
        KeySet seen;
        std::size_t keys_cost = 0;     // of seen, in keys_held_
        const Shape* shape = nullptr;  // what is kept of it; nothing when null
        json* value = nullptr;         // where it is kept
        json element;                  // one_at_a_time: the element being read
    };

    // Where a value read now goes, and the shape it is kept by: nowhere
    // (nullptr) when it is not kept.
    struct Slot {
        const Shape* shape = nullptr;
        json* value = nullptr;
    };
    Slot slot() {
        if (depth_ == 0)
            return {&root_shape_, &kept_};
        Frame& parent = frames_[depth_ - 1];
        if (parent.shape == nullptr)
            return {};
        if (parent.array) {
            const Shape* shape = parent.shape->elements;
            if (shape == nullptr)
                return {};
            if (parent.shape->one_at_a_time)
                return {shape, &parent.element};
            parent.value->push_back(nullptr);
            return {shape, &parent.value->back()};
        }
        for (const Member& member : parent.shape->members) {
            if (member.key == parent.key)
                return {member.shape, &(*parent.value)[parent.key]};
        }
        return {};
    }

    // Made a value only where it is kept.
    template <typename T>
    bool scalar(T&& value) {
        const Slot to = slot();
        if (to.value != nullptr)
            *to.value = std::forward<T>(value);
        return element_done();
    }

    bool open(bool array) {
        if (depth_ == kMaxDepth) {
            return refuse("the text nests deeper than " + std::to_string(kMaxDepth) +
                          " levels at offset " + std::to_string(feed_.offset() - 1));
        }
        const Slot to = slot();
        if (to.value != nullptr)
            *to.value = array ? json::array() : json::object();
        if (depth_ == frames_.size())
            frames_.emplace_back();
        Frame& frame = frames_[depth_++];
        frame.array = array;
        frame.index = 0;
        frame.key = std::string();
        frame.seen.clear();
        frame.keys_cost = 0;
        frame.shape = to.shape;
        frame.value = to.value;
        frame.element = nullptr;
        return true;
    }

    bool close() {
        keys_held_ -= frames_[--depth_].keys_cost;
        return element_done();
    }

    // The value just read is whole: an element of an array counts, and one
    // read one at a time goes to each.
    bool element_done() {
        if (depth_ == 0)
            return true;
        Frame& parent = frames_[depth_ - 1];
        if (!parent.array)
            return true;
        const std::size_t index = parent.index++;
        if (parent.shape == nullptr || !parent.shape->one_at_a_time ||
            parent.shape->elements == nullptr)
            return true;
        const bool go_on = !each_ || each_(*parent.shape, index, parent.element);
        parent.element = nullptr;
        if (!go_on)
            stopped_ = true;
        return go_on;
    }

    bool refuse(std::string why) {
        error_ = one_line(why);
        return false;
    }

    // "config.datadir", "networks[1].dir"; "the text" at the top. Without
    // the innermost object's key: that object itself.
    std::string where(bool innermost_key = true) const {
        std::string path;
        for (std::size_t i = 0; i < depth_; ++i) {
            const Frame& frame = frames_[i];
            if (frame.array) {
                path += "[" + std::to_string(frame.index) + "]";
                continue;
            }
            if (i + 1 == depth_ && !innermost_key)
                break;
            path += (path.empty() ? "" : ".") + frame.key;
        }
        return path.empty() ? "the text" : path;
    }

    Feed& feed_;
    const Shape& root_shape_;
    json& kept_;
    const Element& each_;
    // Frames are kept for reuse, as deep as the text has gone; a deque,
    // since a kept value may live in one while deeper ones are added.
    std::deque<Frame> frames_;
    std::size_t depth_ = 0;
    std::size_t keys_held_ = 0;  // the open objects' keys, as counted against kMaxKeyBytes
    std::string error_;
    bool stopped_ = false;
};

}  // namespace

std::string_view FileSource::next() {
    if (failed_)
        return {};
    buffer_.resize(kReadSize);
    const os::Result<std::size_t> got = file_.read(buffer_.data(), buffer_.size());
    if (!got) {
        failed_ = true;
        error_ = got.error;
        return {};
    }
    return std::string_view(buffer_.data(), got.value);
}

Reading read(Source& source, const Shape& shape, json& kept, const Element& each) {
    Reading reading;
    kept = json();
    try {
        Feed feed(source);
        Handler handler(feed, shape, kept, each);
        // The parser json::sax_parse makes, on an input of this reading's own:
        // the pieces of a stream, widened as they come. It reads its first
        // token as it is made.
        nlohmann::detail::parser<json, FeedAdapter> parser(FeedAdapter(feed), nullptr, true, false);
        parser.sax_parse(&handler, true);
        if (source.failed())
            reading.error = os::cannot_read_text(source.error());
        else if (!handler.error().empty() && feed.begins_with_mark())
            // Windows editors write one; WWIV 5 takes such a file for no JSON.
            reading.error =
                "begins with a byte-order mark, which WWIV 5 does not read; save it "
                "without one";
        else
            reading.error = handler.error();
        reading.stopped = handler.stopped() && reading.error.empty();
    } catch (const std::bad_alloc&) {
        reading.error = "too large to read (out of memory)";
    }
    if (!reading.error.empty())
        kept = json();
    return reading;
}

OpenFile open_file(const std::string& path, std::int64_t size_limit) {
    OpenFile opened{os::open_file(path, os::OpenMode::read_only), {}};
    if (!opened.file.is_open()) {
        opened.problem = os::cannot_open_text(opened.file.error());
        return opened;
    }
    const os::Result<std::int64_t> length = opened.file.length();
    if (!length)
        opened.problem = os::cannot_read_text(length.error);
    else if (length.value > size_limit)
        opened.problem = "is too large to be WWIV's (" + std::to_string(length.value) + " bytes)";
    if (!opened.problem.empty())
        opened.file.close();
    return opened;
}

Reading read_file(const std::string& path, std::int64_t size_limit, const Shape& shape, json& kept,
                  const Element& each) {
    OpenFile opened = open_file(path, size_limit);
    if (!opened.problem.empty()) {
        kept = json();
        return {opened.problem, false};
    }
    FileSource source(opened.file);
    Reading reading = read(source, shape, kept, each);
    reading.root_alone = opened.file.root_alone();
    return reading;
}

std::string bytes(const json& string_value) {
    if (!string_value.is_string())
        return {};
    return narrowed(string_value.get_ref<const std::string&>());
}

std::string kind(const json& value) {
    struct Kind {
        json::value_t type;
        const char* text;
    };
    static constexpr std::array<Kind, 8> kKinds{{
        {json::value_t::null, "null"},
        {json::value_t::object, "an object"},
        {json::value_t::array, "an array"},
        {json::value_t::string, "a string"},
        {json::value_t::boolean, "a boolean"},
        {json::value_t::number_integer, "a number"},
        {json::value_t::number_unsigned, "a number"},
        {json::value_t::number_float, "a number"},
    }};
    for (const Kind& entry : kKinds) {
        if (entry.type == value.type())
            return entry.text;
    }
    return value.type_name();
}

}  // namespace wwiv::json_text
