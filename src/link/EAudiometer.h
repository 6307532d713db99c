#pragma once

#include "platform/LyrError.h"

namespace lyr {

// The audiometer cannot serve a request: a frequency the connected transducer
// cannot present, or a device that does not deliver its offsets and
// calibration values. The start-up connection turns it into its retry question.
LYR_DECLARE_ERROR(EAudiometer, LyrError);

} // namespace lyr
