#pragma once

#include "platform/LyrError.h"

namespace lyr {

// An exam cannot be deleted because a workstation views it; the message says
// whether it is this one or another (with that user's name).
LYR_DECLARE_ERROR(EPdxRecordLocked, LyrError);

// A failure of the database engine (connection, statement, schema).
LYR_DECLARE_ERROR(EDatabaseError, LyrError);

// A record that should be there is not (an exam deleted by another workstation).
LYR_DECLARE_ERROR(ERecordNotFound, LyrError);

// Lock requested on a record that another workstation holds.
LYR_DECLARE_ERROR(ERecordLockFailed, LyrError);

// A storage operation on an exam type that has no stored form (the dichotic test).
LYR_DECLARE_ERROR(EExamNotStorable, LyrError);

// CreateExam with a type number that has no exam class.
LYR_DECLARE_ERROR(EUnsupportedExamType, LyrError);

} // namespace lyr
