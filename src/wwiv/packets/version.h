// The version as the screens and the e-mails show it: "0.92" + sharp s + "3".
#pragma once

namespace wwiv {

inline constexpr int kVersionMajor = 0;
inline constexpr int kVersionMinor = 92;
inline constexpr int kVersionSeparator = 225;  // sharp s in code page 437
inline constexpr int kVersionRevision = 3;
inline constexpr const char* kVersionDate = "May 26 1994";

}  // namespace wwiv
