// Feeds arbitrary bytes to the reader; aborts when one of its promises (see
// SettingsFileChecks.h) does not hold.
#include "SettingsFileChecks.h"
#include "../CheckTarget.h"

LYR_FUZZ_TARGET_OF_CHECK(lyr::fuzz::checkSettingsFile)
