#include "AdminCommand.h"

#include "platform/LyrError.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace lyr::admin {

Arguments::Arguments(QStringList args)
    : m_args(std::move(args))
{}

QStringList Arguments::positional() const
{
    QStringList out;
    for (int i = 0; i < m_args.size(); ++i) {
        const QString &a = m_args.at(i);
        if (a.startsWith(QLatin1String("--"))) {
            if (!a.contains(QLatin1Char('=')) && m_valueOptions.contains(a.mid(2)))
                ++i; // skip the option's value
            continue;
        }
        out << a;
    }
    return out;
}

bool Arguments::flag(const QString &name) const
{
    return m_args.contains(QStringLiteral("--") + name);
}

std::optional<QString> Arguments::option(const QString &name) const
{
    const QString full = QStringLiteral("--") + name;
    for (int i = 0; i < m_args.size(); ++i) {
        const QString &a = m_args.at(i);
        if (a == full && i + 1 < m_args.size())
            return m_args.at(i + 1);
        if (a.startsWith(full + QLatin1Char('=')))
            return a.mid(full.size() + 1);
    }
    return std::nullopt;
}

void Arguments::declareValueOption(const QString &name)
{
    if (!m_valueOptions.contains(name))
        m_valueOptions << name;
}

QStringList Arguments::unknownOptions(const QStringList &known) const
{
    QStringList out;
    for (int i = 0; i < m_args.size(); ++i) {
        QString a = m_args.at(i);
        if (!a.startsWith(QLatin1String("--")))
            continue;
        a = a.mid(2).section(QLatin1Char('='), 0, 0);
        if (!known.contains(a))
            out << a;
        else if (m_valueOptions.contains(a) && !m_args.at(i).contains(QLatin1Char('=')))
            ++i;
    }
    return out;
}

namespace {
QList<AdminCommand> &registry()
{
    static QList<AdminCommand> commands;
    return commands;
}
} // namespace

AdminCommandRegistration::AdminCommandRegistration(const QString &family, const QString &synopsis,
                                                   CommandFunction run)
{
    registry().append({family, synopsis, std::move(run)});
}

const QList<AdminCommand> &adminCommands()
{
    return registry();
}

void printJson(const QJsonValue &value)
{
    QByteArray out;
    if (value.isObject())
        out = QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    else if (value.isArray())
        out = QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    else
        out = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
    out.append('\n');
    std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
    std::fflush(stdout);
}

void printLine(const QString &text)
{
    const QByteArray out = text.toUtf8() + '\n';
    std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
    std::fflush(stdout);
}

int fail(const QString &message, const QString &className)
{
    printJson(QJsonObject{{QStringLiteral("error"), message}, {QStringLiteral("class"), className}});
    return ExitFailure;
}

int failWith(const std::exception &error)
{
    if (const auto *e = dynamic_cast<const LyrError *>(&error))
        return fail(e->message(), QString::fromLatin1(e->className()));
    return fail(QString::fromUtf8(error.what()), QStringLiteral("Exception"));
}

int usageError(const QString &message)
{
    const QByteArray out = ("lyr-admin: " + message + '\n').toUtf8();
    std::fwrite(out.constData(), 1, size_t(out.size()), stderr);
    return ExitUsage;
}

} // namespace lyr::admin
