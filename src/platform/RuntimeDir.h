#pragma once

namespace lyr {

// Without a session (a service account, a cron job, ssh without logind) Qt
// warns on every start that XDG_RUNTIME_DIR is not set and falls back to a
// folder of the user's own in the temporary folder. This makes that folder as
// Qt would make it and names it in the environment, so the user reads no
// warning. Call it first in main(), before any Qt object exists; it does
// nothing when the variable is set.
void providePrivateRuntimeDir();

} // namespace lyr
