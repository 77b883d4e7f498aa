// The C library's character set converters (iconv), as a second opinion on
// the program's own tables.
#pragma once

#include <iconv.h>

#include <optional>
#include <string>
#include <string_view>

namespace libc {

// Decodes text in one character set to Unicode.
class Decoder {
  public:
    explicit Decoder(const char* charset);
    ~Decoder();
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    // False when the C library has no converter from the character set.
    bool available() const;
    // The characters the bytes stand for; nullopt when they do not convert.
    std::optional<std::u32string> operator()(std::string_view bytes) const;

  private:
    iconv_t cd_;
};

}  // namespace libc
