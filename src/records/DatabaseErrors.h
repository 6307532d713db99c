#pragma once

#include "platform/LyrError.h"

namespace lyr {

// A record cannot be deleted because a workstation views it (for a patient:
// it or one of its exams); the message says whether it is this one or another
// (with that user's name).
LYR_DECLARE_ERROR(EPdxRecordLocked, LyrError);

// A failure of the database engine (connection, statement, schema).
LYR_DECLARE_ERROR(EDatabaseError, LyrError);

// A record that should be there is not (an exam deleted by another workstation).
LYR_DECLARE_ERROR(ERecordNotFound, LyrError);

// An update found its record gone (deleted elsewhere, or a stale number): nothing
// was written, and the object keeps its changes so they can be stored anew.
LYR_DECLARE_ERROR(ERecordDeleted, ERecordNotFound);

// Lock requested on a record that another workstation holds, or a write of a
// record that another workstation holds or whose lock this one has lost.
LYR_DECLARE_ERROR(ERecordLockFailed, LyrError);

// A storage operation on an exam type that has no stored form (the dichotic test).
LYR_DECLARE_ERROR(EExamNotStorable, LyrError);

// CreateExam with a type number that has no exam class.
LYR_DECLARE_ERROR(EUnsupportedExamType, LyrError);

} // namespace lyr
