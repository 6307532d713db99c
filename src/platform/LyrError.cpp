/*
 * Builds OSError messages as the given text, ": " and the locally encoded strerror text.
 */
#include "LyrError.h"

#include <cerrno>
#include <cstring>

namespace lyr {

OSError OSError::fromErrno(const QString &what)
{
    return fromErrno(what, errno);
}

OSError OSError::fromErrno(const QString &what, int errorNumber)
{
    return OSError(what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errorNumber)),
                   errorNumber);
}

} // namespace lyr
