// Numbers as WWIV's files hold them: little-endian, read and written byte by
// byte, never by laying a C++ integer over the bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace wwiv {

inline std::uint16_t le16(const std::uint8_t* at) {
    return static_cast<std::uint16_t>(at[0] | (at[1] << 8));
}

inline std::uint32_t le32(const std::uint8_t* at) {
    return static_cast<std::uint32_t>(le16(at)) | (static_cast<std::uint32_t>(le16(at + 2)) << 16);
}

// The same at offset `at` of bytes held as text (a file read whole).
inline std::uint16_t le16(std::string_view bytes, std::size_t at) {
    return le16(reinterpret_cast<const std::uint8_t*>(bytes.data() + at));
}

inline std::uint32_t le32(std::string_view bytes, std::size_t at) {
    return le32(reinterpret_cast<const std::uint8_t*>(bytes.data() + at));
}

inline void put_le16(std::uint8_t* at, std::uint16_t value) {
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}

inline void put_le32(std::uint8_t* at, std::uint32_t value) {
    put_le16(at, static_cast<std::uint16_t>(value));
    put_le16(at + 2, static_cast<std::uint16_t>(value >> 16));
}

// Appends the two bytes of value.
inline void append_le16(std::vector<std::uint8_t>& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

}  // namespace wwiv
