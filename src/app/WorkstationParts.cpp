#include "WorkstationParts.h"

// Each test window and dialog joins the workstation here when it exists.

namespace lyr {

WorkstationParts defaultWorkstationParts()
{
    WorkstationParts parts;
    return parts;
}

} // namespace lyr
