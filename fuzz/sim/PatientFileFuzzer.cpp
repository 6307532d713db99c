// Feeds arbitrary bytes to the reader; aborts when one of its promises (see
// PatientFileChecks.h) does not hold.
#include "PatientFileChecks.h"
#include "../CheckTarget.h"

LYR_FUZZ_TARGET_OF_CHECK(lyr::fuzz::checkPatientFile)
