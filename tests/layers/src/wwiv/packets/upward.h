// The format layer reaching up into the screens: the layer check must refuse it.
#pragma once

#include "ui/state.h"
