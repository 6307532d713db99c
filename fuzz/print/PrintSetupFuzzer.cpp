// Feeds arbitrary bytes to the reader; aborts when one of its promises (see
// PrintSetupChecks.h) does not hold.
#include "PrintSetupChecks.h"
#include "../CheckTarget.h"

LYR_FUZZ_TARGET_OF_CHECK(lyr::fuzz::checkPrintSetup)
