// The post forms, one for each kind of subtype the post menu offers: the
// e-mail form's twin with Subtype, Host, Title and File; F1 posts to the sub
// on the current network by WWIV 5's rules (wwiv/post_route.h).
#pragma once

#include "ui/forms.h"

namespace ui {

// Subtype of letters and digits.
extern const Form kPostForm;
// Subtype of digits only.
extern const Form kNumericPostForm;

}  // namespace ui
