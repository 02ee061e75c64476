// Which connection failures say nothing beyond "these two do not fit". When several candidates
// fail, a render or a negotiation reports a specific reason (a parser that found no 'fmt '
// chunk, say) in preference to one of these.
#pragma once

#include "dshow/errors.h"

bool IsGenericConnectError(HRESULT hr);
