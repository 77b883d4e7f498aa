#include "cli/text.h"

#include <cstdio>
#include <cwchar>
#include <vector>

#include "wwiv/cp437.h"

namespace cli {

namespace {

constexpr unsigned char kDelete = 0x7F;
constexpr unsigned char kFirstPrintable = 0x20;
constexpr unsigned char kUpperHalf = 0x80;

}  // namespace

std::string visible(std::string_view cp437, bool utf8) {
    std::string out;
    out.reserve(cp437.size());
    for (char c : cp437) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < kFirstPrintable || byte == kDelete) {
            out += '^';
            out += static_cast<char>(byte ^ 0x40);
        } else if (byte < kUpperHalf) {
            out += c;
        } else if (utf8) {
            wwiv::append_utf8(out, wwiv::cp437_to_unicode(byte));
        } else {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            out += escaped;
        }
    }
    return out;
}

std::string cp437_to_utf8(std::string_view cp437) {
    std::string out;
    out.reserve(cp437.size());
    for (char c : cp437) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < kUpperHalf)
            out += c;
        else
            wwiv::append_utf8(out, wwiv::cp437_to_unicode(byte));
    }
    return out;
}

std::optional<std::string> to_cp437(std::string_view text, bool utf8, std::string* refused) {
    if (!utf8)
        return std::string(text);
    // Decoded by the C library in the locale's own terms (set by the caller);
    // each character with the bytes it came from.
    struct Decoded {
        char32_t code;
        std::string_view bytes;
    };
    std::vector<Decoded> characters;
    std::mbstate_t state{};
    for (std::size_t at = 0; at < text.size();) {
        wchar_t ch = 0;
        const std::size_t used = std::mbrtowc(&ch, text.data() + at, text.size() - at, &state);
        if (used == static_cast<std::size_t>(-1) || used == static_cast<std::size_t>(-2))
            return std::string(text);  // not UTF-8: bytes as they are
        const std::size_t length = used == 0 ? 1 : used;
        characters.push_back({static_cast<char32_t>(ch), text.substr(at, length)});
        at += length;
    }
    std::string out;
    for (const Decoded& c : characters) {
        if (c.code < kUpperHalf) {
            out += static_cast<char>(c.code);
        } else if (std::optional<std::uint8_t> byte = wwiv::typed_cp437(c.code)) {
            out += static_cast<char>(*byte);
        } else {
            if (refused != nullptr)
                *refused = std::string(c.bytes);
            return std::nullopt;
        }
    }
    return out;
}

}  // namespace cli
