/*
 * Turns outside text into code page 437 one character at a time, and finds where a chunk of UTF-8
 * can be cut. to_cp437_text decodes a character, checks it as a control, mends a bare line feed
 * and then appends its byte, so the checks see the character as given and not its replacement. A
 * control is noted and the work goes on, while bytes that are not UTF-8 end it. A caller reading
 * in pieces needs whole_utf8_length first, since a character cut by the end would count as
 * invalid.
 */
#include "wwiv/text/cp437_text.h"

#include <array>
#include <cstdint>

#include "wwiv/text/cp437.h"

namespace wwiv {

namespace {

constexpr char32_t kFirstPrintable = 0x20;
constexpr char32_t kDelete = 0x7F;
constexpr char32_t kUpperHalf = 0x80;
constexpr char32_t kLastC1 = 0x9F;
constexpr char32_t kByteOrderMark = 0xFEFF;
constexpr char kReplacement = '?';
constexpr char kLineFeed = '\n';
constexpr char kReturn = '\r';
constexpr char32_t kEndOfText = 0x1A;  // Ctrl-Z, which WWIV's BBS writes last

// The controls a message's text may hold: WWIV's own codes among them.
constexpr std::array<char32_t, 5> kBodyControls = {
    0x09,  // TAB
    0x0A,  // LF
    0x0D,  // CR
    0x03,  // Ctrl-C, a colour code's start
    0x04,  // Ctrl-D, a line WWIV's software reads (PID, routing)
};

struct Decoded {
    char32_t code = 0;
    std::size_t length = 0;  // 0: not UTF-8
};

// One UTF-8 character as the standard allows it: no overlong form, no
// surrogate, nothing above U+10FFFF.
Decoded decode_utf8(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[at + i]); };
    const std::uint8_t lead = byte(0);
    if (lead < 0x80)
        return {lead, 1};
    std::size_t length = 0;
    std::uint8_t low = 0x80;
    std::uint8_t high = 0xBF;  // the second byte's range
    char32_t code = 0;
    // 0xC0 and 0xC1 are left out: they could only begin overlong forms of characters below 0x80.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
        // After 0xE0 a second byte below 0xA0 would be overlong; after 0xED one above 0x9F would
        // give a surrogate (0xD800 and up).
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
        // F0 90 80 80 is U+10000, the first to need four bytes, and F4 8F BF BF is U+10FFFF, the
        // last.
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return {};
    }
    // Must come before the loop, which reads every following byte without looking at the end.
    if (at + length > text.size())
        return {};
    for (std::size_t i = 1; i < length; ++i) {
        const std::uint8_t next = byte(i);
        if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF))
            return {};
        // Each following byte adds six bits: for C3 9F, 3 shifted by six is 0xC0, and with 0x1F
        // that makes 0xDF.
        code = (code << 6) | (next & 0x3F);
    }
    return {code, length};
}

// 0x80 to 0x9F are controls in Unicode only; as code page 437 bytes they are letters and signs.
bool is_control(char32_t code, bool utf8) {
    return code < kFirstPrintable || code == kDelete ||
           (utf8 && code >= kUpperHalf && code <= kLastC1);
}

bool allowed_control(char32_t code, TextPlace place, bool last) {
    if (place == TextPlace::line)
        return false;
    if (code == kEndOfText)
        return last;
    for (char32_t c : kBodyControls) {
        if (c == code)
            return true;
    }
    return false;
}

// For bytes from 0xC0 up, it goes by the lead alone, so leads decode_utf8 refuses get a length
// too.
std::size_t utf8_length_of_lead(std::uint8_t lead) {
    if (lead >= 0xF0)
        return 4;
    if (lead >= 0xE0)
        return 3;
    if (lead >= 0xC0)
        return 2;
    return 1;
}

}  // namespace

Cp437Text to_cp437_text(std::string_view text, bool utf8, TextPlace place) {
    Cp437Text out;
    out.bytes.reserve(text.size());
    bool after_return = false;
    for (std::size_t at = 0; at < text.size();) {
        Decoded ch{static_cast<std::uint8_t>(text[at]), 1};
        if (utf8) {
            ch = decode_utf8(text, at);
            if (ch.length == 0) {
                out.fault = TextFault::invalid_utf8;
                out.fault_offset = at;
                return out;
            }
            if (at == 0 && ch.code == kByteOrderMark) {
                at += ch.length;
                continue;
            }
        }
        const bool last = at + ch.length == text.size();
        // Only the first control is recorded, and it still goes into the bytes: a caller must look
        // at the fault before using them.
        if (is_control(ch.code, utf8) && !allowed_control(ch.code, place, last) &&
            out.fault == TextFault::none) {
            out.fault = TextFault::control;
            out.fault_offset = at;
            out.fault_bytes = std::string(text.substr(at, ch.length));
        }
        // "a LF b CR LF" becomes "a CR LF b CR LF": the flag keeps a line feed that has its return
        // from getting a second.
        if (place == TextPlace::body && ch.code == static_cast<char32_t>(kLineFeed) &&
            !after_return)
            out.bytes += kReturn;
        after_return = ch.code == static_cast<char32_t>(kReturn);

        if (!utf8 || ch.code < kUpperHalf) {
            out.bytes += static_cast<char>(ch.code);
        } else if (const std::optional<std::uint8_t> byte = typed_cp437(ch.code)) {
            out.bytes += static_cast<char>(*byte);
        } else {
            out.bytes += kReplacement;
            ++out.replaced;
        }
        at += ch.length;
    }
    return out;
}

std::size_t whole_utf8_length(std::string_view text) {
    // A cut character is a lead byte among the last three with fewer bytes
    // after it than it announces.
    for (std::size_t back = 1; back <= 3 && back <= text.size(); ++back) {
        const auto byte = static_cast<std::uint8_t>(text[text.size() - back]);
        if (byte < 0x80)
            return text.size();
        // The nearest lead decides. A text ending in E2 82 finds E2 at back 2, which announces 3,
        // so both bytes are left off; E2 82 AC is whole and stays.
        if (byte >= 0xC0)
            return utf8_length_of_lead(byte) > back ? text.size() - back : text.size();
    }
    // Three following bytes in a row leave no cut: the longest character has just three after its
    // lead.
    return text.size();
}

}  // namespace wwiv
