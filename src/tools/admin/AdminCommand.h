#pragma once

#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace lyr::admin {

// Exit statuses of every subcommand.
enum ExitCode { ExitOk = 0, ExitFailure = 1, ExitUsage = 2 };

// The arguments after the family name ("db init --db X" gives family "db" and
// arguments "init", "--db", "X"), with small helpers for options.
class Arguments
{
public:
    explicit Arguments(QStringList args);

    const QStringList &all() const { return m_args; }
    // The positional arguments (those not belonging to an option), in order.
    QStringList positional() const;
    bool flag(const QString &name) const; // "--json"
    // The value of "--name VALUE" (or "--name=VALUE"); nullopt when absent.
    std::optional<QString> option(const QString &name) const;
    // Names an option takes a value, so positional() skips its value.
    void declareValueOption(const QString &name);
    // Options given that were never declared or asked for as flags.
    QStringList unknownOptions(const QStringList &known) const;

private:
    QStringList m_args;
    QStringList m_valueOptions;
};

using CommandFunction = std::function<int(Arguments &)>;

// A family of subcommands ("settings", "device", "db", ...).
struct AdminCommand
{
    QString family;
    QString synopsis; // lines for the usage text
    CommandFunction run;
};

// Registers a family at static initialisation; see the command files.
struct AdminCommandRegistration
{
    AdminCommandRegistration(const QString &family, const QString &synopsis, CommandFunction run);
};

const QList<AdminCommand> &adminCommands();

// Output conventions: results as JSON (compact, one object per line) or text on
// standard output; failures as {"error": message, "class": class} with exit 1;
// a wrong command line as a message on standard error with exit 2.
void printJson(const QJsonValue &value);
void printLine(const QString &text);
int fail(const QString &message, const QString &className);
int failWith(const std::exception &error); // LyrError gives its class name
int usageError(const QString &message);

} // namespace lyr::admin
