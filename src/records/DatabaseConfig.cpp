#include "DatabaseConfig.h"

#include "DatabaseErrors.h"
#include "platform/SettingsStore.h"

#include <QDir>
#include <QHash>
#include <QRegularExpression>
#include <pwd.h>
#include <unistd.h>

namespace lyr {

DatabaseConfig DatabaseConfig::fromLocation(const QString &location)
{
    DatabaseConfig c;
    c.userName = loginName();
    if (location.startsWith(QLatin1String("sqlite:"))) {
        c.engine = DatabaseEngine::SQLite;
        c.name = location.mid(7);
    } else if (location.startsWith(QLatin1String("postgresql:"))) {
        c.engine = DatabaseEngine::PostgreSQL;
        c.name = location.mid(11);
    } else {
        throw EDatabaseError(
            QStringLiteral("Unbekannte Datenbankangabe; erwartet wird sqlite:PFAD oder "
                           "postgresql:VERBINDUNG."));
    }
    if (c.name.trimmed().isEmpty() && c.engine == DatabaseEngine::SQLite)
        c.name = defaultSqlitePath();
    return c;
}

DatabaseConfig DatabaseConfig::fromSettings()
{
    DatabaseConfig c;
    c.userName = loginName();
    DefaultedRegistry reg;
    const QString key = kRegistryRoot + QStringLiteral("\\Database");
    if (reg.openKeyReadOnly(key)) {
        const QString driver =
            reg.readStringDef(QStringLiteral("Driver"), QStringLiteral("QSQLITE"));
        c.engine = driver.compare(QLatin1String("QPSQL"), Qt::CaseInsensitive) == 0
                       ? DatabaseEngine::PostgreSQL
                       : DatabaseEngine::SQLite;
        c.name = reg.readStringDef(QStringLiteral("Name"), QString());
        const int lease = reg.readIntegerDef(QStringLiteral("LockLease"), 30);
        c.leaseMs = qBound(1, lease, 3600) * 1000;
        reg.closeKey();
    }
    if (c.engine == DatabaseEngine::SQLite && c.name.trimmed().isEmpty())
        c.name = defaultSqlitePath();
    return c;
}

QString DatabaseConfig::defaultSqlitePath()
{
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return base + QStringLiteral("/lyr/LYRDATA.sqlite");
}

QString DatabaseConfig::loginName()
{
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    if (size <= 0)
        size = 16384;
    QByteArray buffer(size, '\0');
    passwd pw{};
    passwd *result = nullptr;
    if (getpwuid_r(geteuid(), &pw, buffer.data(), size_t(buffer.size()), &result) == 0 && result)
        return QString::fromLocal8Bit(result->pw_name);
    return QString::number(geteuid());
}

QString DatabaseConfig::displayName() const
{
    if (engine == DatabaseEngine::SQLite)
        return QStringLiteral("sqlite:") + name;
    // Only the harmless keys of the connection string; a repeated key counts
    // with its last value, as libpq reads it.
    QStringList keys;
    QHash<QString, QString> values;
    static const QRegularExpression pair(
        QStringLiteral("(\\w+)\\s*=\\s*('(?:[^'\\\\]|\\\\.)*'|\\S*)"));
    for (auto it = pair.globalMatch(name); it.hasNext();) {
        const auto m = it.next();
        const QString k = m.captured(1);
        if (k == QLatin1String("host") || k == QLatin1String("hostaddr") ||
            k == QLatin1String("port") || k == QLatin1String("dbname") ||
            k == QLatin1String("user")) {
            if (!keys.contains(k))
                keys << k;
            values[k] = m.captured(2);
        }
    }
    QStringList parts;
    for (const QString &k : keys)
        parts << k + QLatin1Char('=') + values.value(k);
    return QStringLiteral("postgresql:") + parts.join(QLatin1Char(' '));
}

} // namespace lyr
