/*
 * Points XDG_CONFIG_HOME and XDG_DATA_HOME at config and data folders inside a temporary folder
 * while the object lives, and reads tool and source paths from the environment.
 */
#include "TestHome.h"

#include <QDir>
#include <QtGlobal>

namespace lyr::test {

TestHome::TestHome()
    : m_oldConfig(qgetenv("XDG_CONFIG_HOME"))
    , m_oldData(qgetenv("XDG_DATA_HOME"))
{
    // The folders are made before the variables point at them, so code reading the variables finds
    // them existing.
    QDir().mkpath(configHome());
    QDir().mkpath(dataHome());
    qputenv("XDG_CONFIG_HOME", configHome().toLocal8Bit());
    qputenv("XDG_DATA_HOME", dataHome().toLocal8Bit());
}

TestHome::~TestHome()
{
    qputenv("XDG_CONFIG_HOME", m_oldConfig);
    qputenv("XDG_DATA_HOME", m_oldData);
}

QString TestHome::configHome() const
{
    return m_dir.filePath(QStringLiteral("config"));
}

QString TestHome::dataHome() const
{
    return m_dir.filePath(QStringLiteral("data"));
}

QString toolPath(const char *variable)
{
    return qEnvironmentVariable(variable);
}

QString sourceDir()
{
    // LYR_SOURCE_DIR wins over the path built in.
    return qEnvironmentVariable("LYR_SOURCE_DIR", QStringLiteral(LYR_TEST_SOURCE_DIR));
}

} // namespace lyr::test
