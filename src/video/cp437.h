// Code page 437 on the screen. The table lives with WWIV's formats, whose
// files are written in it too; the screen's code uses it under these names.
#pragma once

#include "wwiv/text/cp437.h"

namespace video {

using wwiv::cp437_to_unicode;
using wwiv::typed_cp437;

}  // namespace video
