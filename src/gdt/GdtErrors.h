#pragma once

#include "platform/LyrError.h"

namespace lyr {

// A GDT file that cannot be read as a patient record: a line whose length
// digits do not match it, an identifier that is no number, an impossible date.
LYR_DECLARE_ERROR(EGDTConversionException, LyrError);

// A result record that does not fit the five digits of its length field; the
// file is not written rather than written with a wrong length.
LYR_DECLARE_ERROR(EGDTRecordTooLong, LyrError);

// An exam of a kind that has no GDT record (dichotic and adaptive tests).
LYR_DECLARE_ERROR(EGDTNotExported, LyrError);

} // namespace lyr
