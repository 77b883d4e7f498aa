// A post composed from any subtype, title, text and size of an unread rest:
// its length as its header says and never past 32755 bytes, its subtype,
// title, sender and date lines ahead of the text, the text's start byte for
// byte, never a CR LF split, and the cut exactly what was left out.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "wwiv/packets/message.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Two bytes of lengths and four of the unread rest, then subtype, title, text.
    if (size < 6)
        return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::size_t stype_length = static_cast<std::uint8_t>(bytes[0]) % 8;
    const std::size_t title_length = static_cast<std::uint8_t>(bytes[1]) % 61;
    std::uint32_t unread = 0;
    for (int i = 0; i < 4; ++i)
        unread = unread << 8 | static_cast<std::uint8_t>(bytes[2 + i]);
    std::string_view rest = bytes.substr(6);
    const std::string_view stype = rest.substr(0, std::min(stype_length, rest.size()));
    rest.remove_prefix(stype.size());
    const std::string_view title = rest.substr(0, std::min(title_length, rest.size()));
    rest.remove_prefix(title.size());
    const std::string_view text = rest;

    wwiv::MessageValues in{.to = {0, 2},
                           .own_node = 1,
                           .sysop_name = "SYSOP",
                           .title = title,
                           .text = text,
                           .written = {2026, 12, 25, 5, 12, 0, 0}};
    in.text_size = text.size() + unread;
    in.subtype = stype;
    const wwiv::ComposedPacket post = wwiv::compose_post(in);

    fuzz::require(post.header.main_type == wwiv::kMainTypePost && post.header.to_user == 0 &&
                      post.header.to_node == 2,
                  "another header");
    fuzz::require(post.text.empty() && post.header.length == post.head.size(),
                  "a length other than the text's");
    fuzz::require(post.head.size() <= wwiv::kMaxPostLength, "past the limit");
    const std::string lines = std::string(stype) + '\0' + std::string(title) + '\0' +
                              wwiv::sender_line("SYSOP", 1) + wwiv::date_line(in.written);
    fuzz::require(post.head.starts_with(lines), "the lines ahead of the text differ");
    const std::string body = post.head.substr(lines.size());
    const std::string_view whole = text;
    fuzz::require(whole.starts_with(body), "not the start of the text");
    fuzz::require(post.cut == whole.size() - body.size() + unread, "a cut that does not add up");
    fuzz::require(post.cut == unread || lines.size() + body.size() + 1 >= wwiv::kMaxPostLength,
                  "cut though there was room");
    fuzz::require(post.cut == 0 || body.empty() || body.back() != '\r' ||
                      body.size() == whole.size() || whole[body.size()] != '\n',
                  "a CR LF split by the cut");
    return 0;
}
