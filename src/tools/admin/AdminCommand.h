#pragma once

#include <QHash>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace lyr::admin {

// Exit statuses of every subcommand.
enum ExitCode { ExitOk = 0, ExitFailure = 1, ExitUsage = 2 };

// The command line of one subcommand after the words that name it ("cdx
// compile a.json b.cdx --json" gives the positional arguments "a.json",
// "b.cdx" and the flag "json"). Commands that declare their options get it
// checked and parsed; the older form keeps the raw arguments and parses them
// on request.
class Arguments
{
public:
    // The older form: raw arguments, parsed by the command itself.
    explicit Arguments(QStringList args);
    // Parsed by the dispatcher from the declared options.
    Arguments(QStringList raw, QStringList positional, QHash<QString, QString> values,
              QStringList flags);

    const QStringList &all() const { return m_args; }
    // The positional arguments (those not belonging to an option), in order.
    QStringList positional() const;
    bool flag(const QString &name) const; // "--json"
    // The value of "--name VALUE" (or "--name=VALUE"); nullopt when absent.
    std::optional<QString> option(const QString &name) const;
    // The older form: names an option that takes a value, so positional()
    // skips its value. Parsed arguments know their options already.
    void declareValueOption(const QString &name);
    // The older form: options given that are not among known. Parsed
    // arguments have none (unknown options never reach a command).
    QStringList unknownOptions(const QStringList &known) const;

private:
    QStringList m_args;
    QStringList m_valueOptions;
    bool m_parsed = false;
    QStringList m_positional;
    QHash<QString, QString> m_values;
    QStringList m_flags;
};

using CommandFunction = std::function<int(Arguments &)>;

// An option of a command: "--name VALUE" when valueName is set, else a flag.
// A value option may be given once.
struct AdminOption
{
    QString name{};
    QString valueName{};
    QString description{};
};

// A subcommand. Commands with the same first word form a family ("cdx dump",
// "cdx compile", ...). A family may also register as a whole (words {"db"})
// and take its verb as the first positional argument.
struct AdminCommand
{
    QStringList words{};        // {"cdx", "compile"}
    QString arguments{};        // positional arguments for the usage line: "IN.json OUT.cdx"
    QString description{};      // German; lines for the help text
    QList<AdminOption> options{}; // --help is always there
    int minArguments = 0;       // positional arguments accepted
    int maxArguments = 0;       // -1: any number
    CommandFunction run{};
    // The older form: the family parses its own arguments (all after the
    // family name) and describes itself in these usage lines.
    bool parsesItself = false;
    QString synopsis{};
};

// Registers a command at static initialisation; see the command files:
//
//   const AdminCommandRegistration compileCommand({
//       .words = {"cdx", "compile"},
//       .arguments = "IN.json OUT.cdx",
//       .description = "Schreibt einen CD-Index aus seiner JSON-Form.",
//       .options = {jsonOption()},
//       .minArguments = 2,
//       .maxArguments = 2,
//       .run = compile,
//   });
struct AdminCommandRegistration
{
    explicit AdminCommandRegistration(AdminCommand command);
    // The older form, for families that parse their arguments themselves.
    AdminCommandRegistration(const QString &family, const QString &synopsis, CommandFunction run);
};

const QList<AdminCommand> &adminCommands();

// Options many commands share.
AdminOption jsonOption();
AdminOption dbOption(); // --db DB: sqlite:PATH or postgresql:CONNINFO

// Runs the command that args (without the program name) name: checks the
// command line against the declared options (exit 2 with a German message on
// standard error when it is wrong), prints help for --help, and turns a
// failure of the command into its JSON report (exit 1).
int dispatch(const QStringList &args);

// Output conventions: results as JSON (compact, one object per line) or text on
// standard output; failures as {"error": message, "class": class} with exit 1;
// a wrong command line as a message on standard error with exit 2.
void printJson(const QJsonValue &value);
void printLine(const QString &text);
int fail(const QString &message, const QString &className);
int failWith(const std::exception &error); // LyrError gives its class name
int usageError(const QString &message);

} // namespace lyr::admin
