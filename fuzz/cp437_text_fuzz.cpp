// Any bytes as a text from outside, in each place and either locale: without
// a fault the result holds only the controls its place takes, every LF of a
// body after a CR, one byte a character; a fault stands where the text goes
// wrong, and whole_utf8_length never cuts a text that is whole UTF-8.
#include <string_view>

#include "fuzz_support.h"
#include "wwiv/text/cp437_text.h"

namespace {

bool body_control(unsigned char c) {
    return c == '\t' || c == '\n' || c == '\r' || c == 0x03 || c == 0x04 || c == 0x1A;
}

void check(std::string_view given, bool utf8, wwiv::TextPlace place) {
    const wwiv::Cp437Text text = wwiv::to_cp437_text(given, utf8, place);
    fuzz::require(text.fault == wwiv::TextFault::none || text.fault_offset < given.size(),
                  "a fault past the end of the text");
    if (text.fault == wwiv::TextFault::invalid_utf8) {
        fuzz::require(utf8, "invalid UTF-8 outside a UTF-8 locale");
        fuzz::require(wwiv::to_cp437_text(given.substr(0, text.fault_offset), utf8, place).fault !=
                          wwiv::TextFault::invalid_utf8,
                      "the text before an invalid byte is invalid too");
        return;
    }
    if (!utf8)
        fuzz::require(text.replaced == 0, "a byte replaced outside a UTF-8 locale");
    if (text.fault == wwiv::TextFault::none) {
        if (utf8)
            fuzz::require(wwiv::whole_utf8_length(given) == given.size(),
                          "whole UTF-8 taken for a cut character");
        for (std::size_t i = 0; i < text.bytes.size(); ++i) {
            const auto c = static_cast<unsigned char>(text.bytes[i]);
            const bool control = c < 0x20 || c == 0x7F;
            fuzz::require(!control || (place == wwiv::TextPlace::body && body_control(c)),
                          "a control the place does not take");
            fuzz::require(c != 0x1A || i + 1 == text.bytes.size(), "Ctrl-Z before the end");
            if (place == wwiv::TextPlace::body && c == '\n')
                fuzz::require(i > 0 && text.bytes[i - 1] == '\r', "an LF without its CR");
        }
    }
    if (!utf8 && place == wwiv::TextPlace::line)
        fuzz::require(text.bytes == given, "bytes changed outside a UTF-8 locale");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view given(reinterpret_cast<const char*>(data), size);
    for (bool utf8 : {true, false}) {
        for (wwiv::TextPlace place : {wwiv::TextPlace::line, wwiv::TextPlace::body})
            check(given, utf8, place);
    }
    return 0;
}
