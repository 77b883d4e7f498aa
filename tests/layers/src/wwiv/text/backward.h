// The character set reaching up into where traffic goes: the layer check must
// refuse it, inside wwiv as between the layers.
#pragma once

#include "wwiv/traffic/addressee.h"
