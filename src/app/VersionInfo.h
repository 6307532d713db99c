#pragma once

#include <QString>

namespace lyr {

// The program's version comes from the build: major.minor is the product
// version, patch.tweak the build of this file ("0.9.0.1" gives "0.9" and "0.1").
struct VersionNumber
{
    int major = 0;
    int minor = 0;
    int patch = 0;
    int tweak = 0;
};

VersionNumber buildVersion();

// "%d.%d" of the product version's major and minor part.
QString productVersionText(const VersionNumber &v = buildVersion());
// "%d.%d" of the file version's patch and build part.
QString fileBuildText(const VersionNumber &v = buildVersion());
// "Version %s (Build %s)" as the About box shows it.
QString versionLine(const VersionNumber &v = buildVersion());

} // namespace lyr
