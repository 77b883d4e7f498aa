#include "wwiv/tree/json_text.h"

#include <array>
#include <cstddef>
#include <nlohmann/json.hpp>
#include <unordered_set>
#include <utility>
#include <vector>

#include "wwiv/text/cp437.h"

namespace wwiv::json_text {

using nlohmann::json;

namespace {

// An error goes on one line of an 80-column screen; nlohmann's parse errors
// quote the token they stopped at, which can be a whole unterminated string.
constexpr std::size_t kMaxErrorLength = 160;
constexpr std::string_view kEllipsis = "...";

// Every byte from 0x80 up becomes the code point of the same value, so the
// parser, which wants UTF-8, sees valid text whatever WWIV wrote, and bytes()
// can give the byte back. Nothing else changes: JSON's own syntax is ASCII.
std::string widened(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        append_utf8(out, static_cast<unsigned char>(c));
    }
    return out;
}

// The reverse of widened(): U+0080..U+00FF, encoded with the lead bytes C2 and
// C3, become single bytes again; everything else stays as it is.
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

// What the strict reading refuses; thrown out of the parser's callback.
struct Refused {
    std::string why;  // widened
};

constexpr std::string_view kNul("\0", 1);

// Where the parser is, to name a refused string or key: the key of every
// open object and the element of every open array. Each open object keeps
// the keys it has had so far.
class Position {
  public:
    bool on_event(json::parse_event_t event, const json& parsed) {
        switch (event) {
            case json::parse_event_t::object_start:
                frames_.push_back({false, 0});
                objects_.emplace_back();
                break;
            case json::parse_event_t::array_start:
                frames_.push_back({true, 0});
                break;
            case json::parse_event_t::key:
                take_key(parsed.get_ref<const std::string&>());
                break;
            case json::parse_event_t::value:
                if (parsed.is_string() &&
                    parsed.get_ref<const std::string&>().find(kNul) != std::string::npos)
                    throw Refused{where() + " holds a NUL (\\u0000)"};
                element_done();
                break;
            case json::parse_event_t::object_end:
                objects_.pop_back();
                frames_.pop_back();
                element_done();
                break;
            case json::parse_event_t::array_end:
                frames_.pop_back();
                element_done();
                break;
        }
        return true;  // everything is kept
    }

  private:
    struct Frame {
        bool array;
        std::size_t index;  // in an array: the element being read
    };
    struct Object {
        std::string key;  // the one whose value is being read
        std::unordered_set<std::string> seen;
    };

    void take_key(const std::string& key) {
        if (key.find(kNul) != std::string::npos)
            throw Refused{where(false) + " has a key holding a NUL (\\u0000)"};
        Object& object = objects_.back();
        object.key = key;
        if (!object.seen.insert(key).second)
            throw Refused{where() + " is given twice"};
    }

    void element_done() {
        if (!frames_.empty() && frames_.back().array)
            ++frames_.back().index;
    }

    // "config.datadir", "networks[1].dir"; "the text" at the top. Without
    // the innermost object's key: that object itself.
    std::string where(bool innermost_key = true) const {
        std::string path;
        std::size_t object = 0;
        for (std::size_t i = 0; i < frames_.size(); ++i) {
            if (frames_[i].array) {
                path += "[" + std::to_string(frames_[i].index) + "]";
                continue;
            }
            const std::string& key = objects_[object++].key;
            if (i + 1 == frames_.size() && !innermost_key)
                break;
            path += (path.empty() ? "" : ".") + key;
        }
        return path.empty() ? "the text" : path;
    }

    std::vector<Frame> frames_;
    std::vector<Object> objects_;
};

}  // namespace

std::string parse(std::string_view text, json& document) {
    try {
        Position position;
        document =
            json::parse(widened(text), [&position](int, json::parse_event_t event, json& parsed) {
                return position.on_event(event, parsed);
            });
        return {};
    } catch (const Refused& refused) {
        document = json();
        return one_line(refused.why);
    } catch (const json::exception& e) {
        return parser_message(e.what());
    } catch (const std::bad_alloc&) {
        return "too large to read (out of memory)";
    }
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
