/*
 * Command-line front end of the admin tool. Commands add themselves to a process-wide list through
 * registration objects; dispatch handles help and version, picks the registered command whose
 * words form the longest prefix of the arguments, checks the options itself before
 * QCommandLineParser parses them, and runs the command with an Arguments object, turning
 * exceptions into a JSON error. Arguments answers either from parsed results or, for self-parsing
 * commands, by scanning the raw tokens on every call. Results and JSON errors go to stdout, usage
 * errors to stderr.
 */
#include "AdminCommand.h"

#include "platform/LyrError.h"

#include <QCommandLineParser>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cstdio>

namespace lyr::admin {

// ---------------------------------------------------------------------------
// Arguments

Arguments::Arguments(QStringList args)
    : m_args(std::move(args))
{}

// Parsed mode: every answer comes from the parser's results; the raw tokens are only kept.
Arguments::Arguments(QStringList raw, QStringList positional, QHash<QString, QString> values,
                     QStringList flags)
    : m_args(std::move(raw))
    , m_parsed(true)
    , m_positional(std::move(positional))
    , m_values(std::move(values))
    , m_flags(std::move(flags))
{}

QStringList Arguments::positional() const
{
    if (m_parsed)
        return m_positional;
    QStringList out;
    for (int i = 0; i < m_args.size(); ++i) {
        const QString &a = m_args.at(i);
        // In raw mode each "--" token is dropped, and the token after it too only when the option
        // was declared with declareValueOption and has no "="; with "db" declared, "--db x a"
        // gives ["a"], without it ["x", "a"].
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
    if (m_parsed)
        return m_flags.contains(name);
    // Raw mode matches only the bare "--name"; "--name=..." does not count as the flag.
    return m_args.contains(QStringLiteral("--") + name);
}

std::optional<QString> Arguments::option(const QString &name) const
{
    if (m_parsed) {
        const auto it = m_values.constFind(name);
        return it == m_values.constEnd() ? std::nullopt : std::optional<QString>(*it);
    }
    const QString full = QStringLiteral("--") + name;
    // The first occurrence wins; both "--name value" and "--name=value" work, and a bare "--name"
    // as the last token yields nullopt.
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
    // Has effect only in raw mode, and only calls made before positional or unknownOptions change
    // what they skip.
    if (!m_parsed && !m_valueOptions.contains(name))
        m_valueOptions << name;
}

QStringList Arguments::unknownOptions(const QStringList &known) const
{
    // In parsed mode checkOptions has already refused unknown options, so nothing is reported.
    if (m_parsed)
        return {};
    QStringList out;
    for (int i = 0; i < m_args.size(); ++i) {
        QString a = m_args.at(i);
        if (!a.startsWith(QLatin1String("--")))
            continue;
        // The option name without the leading dashes and without any "=value": "--db=x" gives
        // "db".
        a = a.mid(2).section(QLatin1Char('='), 0, 0);
        if (!known.contains(a))
            out << a;
        else if (m_valueOptions.contains(a) && !m_args.at(i).contains(QLatin1Char('=')))
            ++i;
    }
    return out;
}

// ---------------------------------------------------------------------------
// Registry of commands

namespace {

QList<AdminCommand> &registry()
{
    // A function-local static, so the list exists before the first registration object appends to
    // it, whichever translation unit constructs that object.
    static QList<AdminCommand> commands;
    return commands;
}

const QString kProgram = QStringLiteral("lyr-admin");

void writeTo(FILE *to, const QString &text)
{
    const QByteArray out = text.toUtf8();
    std::fwrite(out.constData(), 1, size_t(out.size()), to);
    // Flushed after every write so the text appears at once, before anything written later to the
    // other stream.
    std::fflush(to);
}

QString indented(const QString &text, int spaces)
{
    const QString pad(spaces, QLatin1Char(' '));
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString &l : lines)
        l = l.isEmpty() ? l : pad + l;
    return lines.join(QLatin1Char('\n'));
}

QString optionSpelling(const AdminOption &o)
{
    // A flag spells as "--json", a value option as "--db DB".
    return QStringLiteral("--") + o.name +
           (o.valueName.isEmpty() ? QString() : QLatin1Char(' ') + o.valueName);
}

// "cdx compile [--json] IN.json OUT.cdx"
QString usageLine(const AdminCommand &c)
{
    QStringList parts{c.words.join(QLatin1Char(' '))};
    for (const AdminOption &o : c.options)
        parts << QLatin1Char('[') + optionSpelling(o) + QLatin1Char(']');
    if (!c.arguments.isEmpty())
        parts << c.arguments;
    return parts.join(QLatin1Char(' '));
}

QString overview(const QList<const AdminCommand *> &commands)
{
    QString text;
    for (const AdminCommand *c : commands) {
        // Self-parsing commands have no option list; their synopsis is shown as written, indented
        // two spaces.
        if (c->parsesItself) {
            text += indented(c->synopsis.trimmed(), 2) + QLatin1Char('\n');
            continue;
        }
        text += QStringLiteral("  ") + usageLine(*c) + QLatin1Char('\n');
        text += indented(c->description.trimmed(), 6) + QLatin1Char('\n');
    }
    return text;
}

QList<const AdminCommand *> family(const QString &name)
{
    QList<const AdminCommand *> out;
    for (const AdminCommand &c : registry()) {
        // Matches on the first word only, so "cdx" collects every "cdx ..." command.
        if (c.words.value(0) == name)
            out << &c;
    }
    return out;
}

QList<const AdminCommand *> sorted(QList<const AdminCommand *> commands)
{
    // Sorted by the joined words; being stable, commands with equal words keep their registration
    // order.
    std::stable_sort(commands.begin(), commands.end(),
                     [](const AdminCommand *a, const AdminCommand *b) {
                         return a->words.join(QLatin1Char(' ')) < b->words.join(QLatin1Char(' '));
                     });
    return commands;
}

QString programHelp()
{
    QList<const AdminCommand *> all;
    for (const AdminCommand &c : registry())
        all << &c;
    return QStringLiteral("Aufruf: %1 <Befehl> [Optionen] [Argumente]\n\n"
                          "Service- und Verwaltungsaufgaben der Audiometrie-Arbeitsstation Lyr.\n"
                          "Ergebnisse erscheinen auf der Standardausgabe, Fehler als JSON-Objekt\n"
                          "{\"error\",\"class\"} mit dem Status 1; eine falsche Befehlszeile endet\n"
                          "mit dem Status 2. \"%1 <Befehl> --help\" beschreibt einen Befehl.\n\n"
                          "Befehle:\n")
               .arg(kProgram) +
           overview(sorted(all));
}

QString commandHelp(const AdminCommand &c)
{
    QString text = QStringLiteral("Aufruf: %1 %2\n\n%3\n\nOptionen:\n")
                       .arg(kProgram, usageLine(c), c.description.trimmed());
    QList<AdminOption> options = c.options;
    // "--help" is added only to the listing; dispatch handles it and it is not among c.options.
    options << AdminOption{QStringLiteral("help"), QString(), QStringLiteral("Zeigt diese Hilfe.")};
    int width = 0;
    // The width is the longest spelling: with "--json", "--db DB" and "--help" it is 7, each
    // spelling is padded to 9, and continuation lines of a description get 11 spaces, lining up
    // after the two-space lead; trimmed removes that padding from the first line.
    for (const AdminOption &o : options)
        width = std::max(width, int(optionSpelling(o).size()));
    for (const AdminOption &o : options) {
        const QString spelled = optionSpelling(o).leftJustified(width + 2);
        const QString description = indented(o.description, width + 4).trimmed();
        text += QStringLiteral("  ") + spelled + description + QLatin1Char('\n');
    }
    return text;
}

// What the dispatcher found wrong with a command line, in German.
struct CommandLineError
{
    QString message;
};

const AdminOption *findOption(const AdminCommand &c, const QString &name)
{
    for (const AdminOption &o : c.options) {
        if (o.name == name)
            return &o;
    }
    return nullptr;
}

bool isHelp(const QString &token)
{
    return token == QLatin1String("--help") || token == QLatin1String("-h");
}

// Checks what QCommandLineParser lets pass or words in English: a value
// option at the end without its value, a value that is itself an option
// ("--port --json" must not make "--json" the port), a value option given
// twice, a value given to a flag, unknown options.
std::optional<CommandLineError> checkOptions(const AdminCommand &c, const QStringList &tokens)
{
    QHash<QString, int> given;
    for (int i = 0; i < tokens.size(); ++i) {
        const QString &t = tokens.at(i);
        if (t == QLatin1String("--"))
            break; // everything after it is positional
        if (isHelp(t))
            continue;
        // Tokens without a dash, and a lone "-", are positional.
        if (!t.startsWith(QLatin1Char('-')) || t == QLatin1String("-"))
            continue;
        // Every single-dash option is refused; help tokens were skipped above.
        if (!t.startsWith(QLatin1String("--")))
            return CommandLineError{QStringLiteral("Unbekannte Option %1.").arg(t)};
        const qsizetype equals = t.indexOf(QLatin1Char('='));
        // For "--db=x" equals is 4, so mid(2, 2) gives "db"; without "=" the whole rest of the
        // token is the name.
        const QString name = t.mid(2, equals < 0 ? -1 : equals - 2);
        const AdminOption *o = findOption(c, name);
        if (!o)
            return CommandLineError{QStringLiteral("Unbekannte Option --%1.").arg(name)};
        if (o->valueName.isEmpty()) {
            if (equals >= 0)
                return CommandLineError{
                    QStringLiteral("Die Option --%1 nimmt keinen Wert.").arg(name)};
        } else if (equals < 0) {
            if (i + 1 >= tokens.size())
                return CommandLineError{QStringLiteral("Der Option --%1 fehlt ihr Wert (%2).")
                                            .arg(name, o->valueName)};
            const QString &next = tokens.at(i + 1);
            // A following "--" token or help token is refused as a value; a value beginning with
            // "--" has to use the "=" form.
            if (next.startsWith(QLatin1String("--")) || isHelp(next))
                return CommandLineError{
                    QStringLiteral("Der Option --%1 fehlt ihr Wert (%2): \"%3\" ist selbst eine "
                                   "Option. Ein Wert, der mit \"--\" beginnt, wird als "
                                   "--%1=WERT angegeben.")
                        .arg(name, o->valueName, next)};
            // Consumes the value so it is not checked as an option itself.
            ++i;
        }
        // Counted for flags too, but only a repeated value option is an error: "--json --json"
        // passes, "--db a --db b" does not.
        if (++given[name] > 1 && !o->valueName.isEmpty())
            return CommandLineError{
                QStringLiteral("Die Option --%1 ist mehrfach angegeben; sie nimmt nur einen Wert.")
                    .arg(name)};
    }
    return std::nullopt;
}

std::optional<Arguments> parse(const AdminCommand &c, const QStringList &tokens,
                               CommandLineError &error)
{
    if (const auto wrong = checkOptions(c, tokens)) {
        error = *wrong;
        return std::nullopt;
    }
    QCommandLineParser parser;
    // Options after positional arguments still count as options: "IN.json --json" sets the flag.
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
    for (const AdminOption &o : c.options)
        parser.addOption(QCommandLineOption(o.name, o.description, o.valueName));
    // The program name is prepended because QCommandLineParser treats the first element as the
    // application name.
    if (!parser.parse(QStringList{kProgram} + tokens)) {
        error = CommandLineError{
            QStringLiteral("Die Befehlszeile ist fehlerhaft (%1).").arg(parser.errorText())};
        return std::nullopt;
    }
    QHash<QString, QString> values;
    QStringList flags;
    for (const AdminOption &o : c.options) {
        if (!parser.isSet(o.name))
            continue;
        if (o.valueName.isEmpty())
            flags << o.name;
        else
            values.insert(o.name, parser.value(o.name));
    }
    const QStringList positional = parser.positionalArguments();
    const qsizetype n = positional.size();
    // A negative maxArguments means no upper limit; the message names the expected arguments, or
    // lists the surplus ones when the command takes none.
    if (n < c.minArguments || (c.maxArguments >= 0 && n > c.maxArguments)) {
        const QString command = c.words.join(QLatin1Char(' '));
        error = CommandLineError{
            c.arguments.isEmpty()
                ? QStringLiteral("%1 nimmt keine weiteren Argumente (\"%2\").")
                      .arg(command, positional.join(QLatin1Char(' ')))
                : QStringLiteral("%1 erwartet %2.").arg(command, c.arguments)};
        return std::nullopt;
    }
    return Arguments(tokens, positional, values, flags);
}

int runGuarded(const AdminCommand &c, Arguments &arguments)
{
    try {
        // Any std::exception thrown by the command becomes a JSON error object on stdout via
        // failWith.
        return c.run(arguments);
    } catch (const std::exception &e) {
        return failWith(e);
    }
}

} // namespace

AdminCommandRegistration::AdminCommandRegistration(AdminCommand command)
{
    // Runs when the registration object is constructed; registry order is construction order.
    registry().append(std::move(command));
}

AdminCommandRegistration::AdminCommandRegistration(const QString &family, const QString &synopsis,
                                                   CommandFunction run)
{
    // A self-parsing command has one word, no declared options and unlimited arguments; dispatch
    // hands it the raw rest of the line.
    AdminCommand c;
    c.words = QStringList{family};
    c.synopsis = synopsis;
    c.run = std::move(run);
    c.parsesItself = true;
    c.maxArguments = -1;
    registry().append(std::move(c));
}

const QList<AdminCommand> &adminCommands()
{
    return registry();
}

AdminOption jsonOption()
{
    return {QStringLiteral("json"), QString(), QStringLiteral("Ausgabe als JSON.")};
}

AdminOption dbOption()
{
    return {QStringLiteral("db"), QStringLiteral("DB"),
            QStringLiteral("Die Datenbank: sqlite:PFAD oder postgresql:VERBINDUNG (ohne die\n"
                           "Option die eingestellte).")};
}

int dispatch(const QStringList &args)
{
    // No arguments at all prints the program help as an error, on stderr.
    if (args.isEmpty()) {
        writeTo(stderr, programHelp());
        return ExitUsage;
    }
    // Help and version are recognised here only as the first argument.
    if (isHelp(args.first())) {
        writeTo(stdout, programHelp());
        return ExitOk;
    }
    if (args.first() == QLatin1String("--version")) {
        writeTo(stdout, QStringLiteral("%1 %2\n").arg(kProgram, QStringLiteral(LYR_VERSION)));
        return ExitOk;
    }

    // The command with the most words that the arguments start with.
    const AdminCommand *command = nullptr;
    // The longest prefix wins: with "cdx" and "cdx compile" registered, "cdx compile a b" picks
    // "cdx compile"; for equal lengths the earlier registered command stays.
    for (const AdminCommand &c : registry()) {
        if (c.words.size() > args.size() || args.mid(0, c.words.size()) != c.words)
            continue;
        if (!command || c.words.size() > command->words.size())
            command = &c;
    }
    const QString name = args.first();
    if (!command) {
        // No command matched, but the first word may still name a family of subcommands, whose
        // verbs the error then lists.
        const QList<const AdminCommand *> members = sorted(family(name));
        if (members.isEmpty()) {
            usageError(QStringLiteral("Unbekannter Befehl \"%1\" (%2 --help zeigt alle Befehle).")
                           .arg(name, kProgram));
            return ExitUsage;
        }
        if (args.size() > 1 && isHelp(args.at(1))) {
            writeTo(stdout, QStringLiteral("Befehle von %1 %2:\n").arg(kProgram, name) +
                                overview(members));
            return ExitOk;
        }
        QStringList verbs;
        for (const AdminCommand *c : members)
            verbs << c->words.value(1);
        usageError(args.size() > 1
                       ? QStringLiteral("Unbekannter Befehl \"%1 %2\"; %1 kennt %3.")
                             .arg(name, args.at(1), verbs.join(QStringLiteral(", ")))
                       : QStringLiteral("%1 braucht einen Unterbefehl: %2.")
                             .arg(name, verbs.join(QStringLiteral(", "))));
        return ExitUsage;
    }

    if (command->parsesItself) {
        // Everything after the first word goes to the command unparsed; only a leading help token
        // is answered here.
        const QStringList rest = args.mid(1);
        if (!rest.isEmpty() && isHelp(rest.first())) {
            writeTo(stdout, command->synopsis.trimmed() + QLatin1Char('\n'));
            return ExitOk;
        }
        Arguments arguments(rest);
        return runGuarded(*command, arguments);
    }

    const QStringList tokens = args.mid(command->words.size());
    // Help tokens after "--" are positional; a help token before it shows the help even when the
    // rest of the line is wrong.
    const qsizetype end = tokens.indexOf(QStringLiteral("--"));
    const QStringList optionPart = end < 0 ? tokens : tokens.mid(0, end);
    if (std::any_of(optionPart.begin(), optionPart.end(), isHelp)) {
        writeTo(stdout, commandHelp(*command));
        return ExitOk;
    }
    CommandLineError error;
    std::optional<Arguments> arguments = parse(*command, tokens, error);
    if (!arguments) {
        usageError(error.message);
        // A hint line after the usage message, also on stderr.
        writeTo(stderr, QStringLiteral("(%1 %2 --help zeigt die Hilfe.)\n")
                            .arg(kProgram, command->words.join(QLatin1Char(' '))));
        return ExitUsage;
    }
    return runGuarded(*command, *arguments);
}

// ---------------------------------------------------------------------------
// Output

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
    // Errors are reported as JSON on stdout, not stderr, together with the failure status.
    printJson(QJsonObject{{QStringLiteral("error"), message}, {QStringLiteral("class"), className}});
    return ExitFailure;
}

int failWith(const std::exception &error)
{
    // A LyrError supplies its own message and class name; any other exception is classed
    // "Exception" with its what() text.
    if (const auto *e = dynamic_cast<const LyrError *>(&error))
        return fail(e->message(), QString::fromLatin1(e->className()));
    return fail(QString::fromUtf8(error.what()), QStringLiteral("Exception"));
}

int usageError(const QString &message)
{
    // Usage errors are plain text on stderr, prefixed with the program name.
    writeTo(stderr, kProgram + QStringLiteral(": ") + message + QLatin1Char('\n'));
    return ExitUsage;
}

} // namespace lyr::admin
