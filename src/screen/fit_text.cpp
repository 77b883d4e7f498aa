#include "screen/fit_text.h"

namespace screen {

namespace {

// A name shortened to fewer characters than this no longer says which it
// was: the whole text is shortened instead.
constexpr std::size_t kShortestName = 12;

// Its first third and its last two thirds, "..." between them.
std::string shortened(std::string_view text, std::size_t width) {
    if (text.size() <= width)
        return std::string(text);
    if (width <= kLeftOut.size())
        return std::string(text.substr(text.size() - width));
    const std::size_t kept = width - kLeftOut.size();
    const std::size_t head = kept / 3;
    const std::size_t tail = kept - head;
    return std::string(text.substr(0, head)) + std::string(kLeftOut) +
           std::string(text.substr(text.size() - tail));
}

}  // namespace

std::string fit_text(std::string_view text, std::size_t width, std::string_view name) {
    if (text.size() <= width)
        return std::string(text);
    const std::size_t at = name.empty() ? std::string_view::npos : text.rfind(name);
    if (at != std::string_view::npos) {
        const std::size_t rest = text.size() - name.size();
        if (rest < width && width - rest >= kShortestName) {
            return std::string(text.substr(0, at)) + shortened(name, width - rest) +
                   std::string(text.substr(at + name.size()));
        }
    }
    return shortened(text, width);
}

}  // namespace screen
