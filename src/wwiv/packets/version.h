// The version, from the project's (CMakeLists.txt: major.minor.revision), as
// the screens and the e-mails show it: "0.92" + sharp s + "3".
#pragma once

#include <string>

#include "wwiv/text/cp437.h"

#if !defined(VORTELIX_VERSION_MAJOR) || !defined(VORTELIX_VERSION_MINOR) || \
    !defined(VORTELIX_VERSION_REVISION)
#error "the build gives the project's version (cmake/modules/layers.cmake)"
#endif

namespace wwiv {

inline constexpr int kVersionMajor = VORTELIX_VERSION_MAJOR;
inline constexpr int kVersionMinor = VORTELIX_VERSION_MINOR;
inline constexpr int kVersionSeparator = 225;  // sharp s in code page 437
inline constexpr int kVersionRevision = VORTELIX_VERSION_REVISION;
inline constexpr const char* kVersionDate = "May 26 1994";

// "0.92ß3 (May 26 1994)" in UTF-8, as --version of every program prints it
// after the program's name.
inline std::string version_text() {
    std::string text = std::to_string(kVersionMajor) + "." + std::to_string(kVersionMinor);
    append_utf8(text, cp437_to_unicode(static_cast<std::uint8_t>(kVersionSeparator)));
    return text + std::to_string(kVersionRevision) + " (" + kVersionDate + ")";
}

}  // namespace wwiv
