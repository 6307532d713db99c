/*
 * Turns the four version numbers the build defines into version texts: buildVersion packs them,
 * with an empty number counted as zero, and the text functions each join two of the parts, which
 * versionLine puts into one sentence.
 */
#include "VersionInfo.h"

#include "platform/MessageFormat.h"

#ifndef LYR_VERSION_MAJOR
#error "the build passes the version numbers"
#endif

// An empty fourth number of the project version still compiles.
#define LYR_VERSION_NUMBER_OR_ZERO(x) (x + 0)

namespace lyr {

VersionNumber buildVersion()
{
    return {LYR_VERSION_NUMBER_OR_ZERO(LYR_VERSION_MAJOR),
            LYR_VERSION_NUMBER_OR_ZERO(LYR_VERSION_MINOR),
            LYR_VERSION_NUMBER_OR_ZERO(LYR_VERSION_PATCH),
            LYR_VERSION_NUMBER_OR_ZERO(LYR_VERSION_TWEAK)};
}

QString productVersionText(const VersionNumber &v)
{
    return QStringLiteral("%1.%2").arg(v.major).arg(v.minor);
}

QString fileBuildText(const VersionNumber &v)
{
    return QStringLiteral("%1.%2").arg(v.patch).arg(v.tweak);
}

QString versionLine(const VersionNumber &v)
{
    return formatMessage(QStringLiteral("Version %s (Build %s)"),
                         {productVersionText(v), fileBuildText(v)});
}

} // namespace lyr
