#include "DatabaseConfig.h"

#include "DatabaseErrors.h"
#include "platform/SettingsStore.h"

#include <QDir>
#include <QHash>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>
#include <algorithm>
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

namespace {

bool isUri(const QString &conninfo)
{
    const QString t = conninfo.trimmed();
    return t.startsWith(QLatin1String("postgresql://")) ||
           t.startsWith(QLatin1String("postgres://"));
}

// The key=value pairs of a libpq connection string; a repeated key counts
// with its last value, as libpq reads it. Quoted values lose their quotes.
QList<QPair<QString, QString>> keyValues(const QString &conninfo)
{
    static const QRegularExpression pair(
        QStringLiteral("(\\w+)\\s*=\\s*('(?:[^'\\\\]|\\\\.)*'|\\S*)"));
    QList<QPair<QString, QString>> out;
    for (auto it = pair.globalMatch(conninfo); it.hasNext();) {
        const auto m = it.next();
        QString value = m.captured(2);
        if (value.startsWith(QLatin1Char('\'')) && value.endsWith(QLatin1Char('\'')) &&
            value.size() >= 2) {
            value = value.mid(1, value.size() - 2);
            value.replace(QStringLiteral("\\'"), QStringLiteral("'"));
            value.replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
        }
        out << qMakePair(m.captured(1).toLower(), value);
    }
    return out;
}

// The harmless parts of a connection URI and its parameters.
QList<QPair<QString, QString>> uriParts(const QString &conninfo)
{
    QList<QPair<QString, QString>> out;
    const QUrl url(conninfo.trimmed(), QUrl::TolerantMode);
    if (!url.host().isEmpty())
        out << qMakePair(QStringLiteral("host"), url.host());
    if (url.port() > 0)
        out << qMakePair(QStringLiteral("port"), QString::number(url.port()));
    const QString path = url.path().mid(1);
    if (!path.isEmpty())
        out << qMakePair(QStringLiteral("dbname"), path);
    if (!url.userName().isEmpty())
        out << qMakePair(QStringLiteral("user"), url.userName());
    const QUrlQuery query(url);
    for (const auto &[key, value] : query.queryItems(QUrl::FullyDecoded))
        out << qMakePair(key.toLower(), value);
    return out;
}

// Shorter passwords are masked only where a connection string names them:
// masking every "ab" in a message would garble it.
constexpr int kShortestMaskedSecret = 4;

// The passwords a connection string carries, for masking their every
// occurrence (libpq's messages may quote them outside a "password=").
QStringList passwordsOf(const QString &conninfo)
{
    QStringList out;
    if (isUri(conninfo)) {
        const QUrl url(conninfo.trimmed(), QUrl::TolerantMode);
        if (!url.password().isEmpty())
            out << url.password() << url.password(QUrl::FullyEncoded);
        const QUrlQuery query(url);
        for (const auto &[key, value] : query.queryItems(QUrl::FullyDecoded))
            if (key.compare(QLatin1String("password"), Qt::CaseInsensitive) == 0 &&
                !value.isEmpty())
                out << value;
    }
    for (const auto &[key, value] : keyValues(conninfo))
        if (key == QLatin1String("password") && !value.isEmpty())
            out << value;
    out.removeDuplicates();
    return out;
}

} // namespace

QString maskPasswords(const QString &text)
{
    static const QRegularExpression userInfo(
        QStringLiteral("(postgres(?:ql)?://[^:/@\\s]*:)[^@\\s]*@"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression queryParameter(QStringLiteral("([?&]password=)[^&#\\s]*"),
                                                   QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression keyValue(
        QStringLiteral("(?<![?&\\w])(password\\s*=\\s*)(?:'(?:[^'\\\\]|\\\\.)*'?|\\S*)"),
        QRegularExpression::CaseInsensitiveOption);
    QString out = text;
    out.replace(userInfo, QStringLiteral("\\1***@"));
    out.replace(queryParameter, QStringLiteral("\\1***"));
    out.replace(keyValue, QStringLiteral("\\1***"));
    return out;
}

QString DatabaseConfig::masked(const QString &text) const
{
    QString out = text;
    if (engine == DatabaseEngine::PostgreSQL) {
        // Longest first, so a password that contains another is masked whole.
        QStringList secrets = passwordsOf(name);
        std::sort(secrets.begin(), secrets.end(),
                  [](const QString &a, const QString &b) { return a.size() > b.size(); });
        for (const QString &secret : secrets)
            if (secret.size() >= kShortestMaskedSecret)
                out.replace(secret, QStringLiteral("***"));
    }
    return maskPasswords(out);
}

QString DatabaseConfig::displayName() const
{
    if (engine == DatabaseEngine::SQLite)
        return QStringLiteral("sqlite:") + name;
    // Only the harmless keys of the connection string.
    static const QStringList shown = {QStringLiteral("host"), QStringLiteral("hostaddr"),
                                      QStringLiteral("port"), QStringLiteral("dbname"),
                                      QStringLiteral("user")};
    QStringList keys;
    QHash<QString, QString> values;
    for (const auto &[key, value] : isUri(name) ? uriParts(name) : keyValues(name)) {
        if (!shown.contains(key))
            continue;
        if (!keys.contains(key))
            keys << key;
        values[key] = value.contains(QLatin1Char(' '))
                          ? QLatin1Char('\'') + value + QLatin1Char('\'')
                          : value;
    }
    QStringList parts;
    for (const QString &k : keys)
        parts << k + QLatin1Char('=') + values.value(k);
    return masked(QStringLiteral("postgresql:") + parts.join(QLatin1Char(' ')));
}

QString DatabaseConfig::postgresConnectOptions() const
{
    const QString timeout = QString::number(kConnectTimeoutSeconds);
    if (isUri(name)) {
        QUrl url(name.trimmed(), QUrl::TolerantMode);
        QUrlQuery query(url);
        bool given = false;
        for (const auto &[key, value] : query.queryItems())
            given =
                given || key.compare(QLatin1String("connect_timeout"), Qt::CaseInsensitive) == 0;
        if (given)
            return name;
        const QString t = name.trimmed();
        return t + (t.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?')) +
               QStringLiteral("connect_timeout=") + timeout;
    }
    for (const auto &[key, value] : keyValues(name))
        if (key == QLatin1String("connect_timeout"))
            return name;
    return name.trimmed().isEmpty() ? QStringLiteral("connect_timeout=") + timeout
                                    : name + QStringLiteral(" connect_timeout=") + timeout;
}

} // namespace lyr
