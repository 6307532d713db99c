// lyr-admin device poll: watch the patient buttons of an audiometer for a
// while, with the link exactly as the workstation runs it: "A" first, a
// status query every 100 ms, and at the end "3" queued behind everything
// else, after which the thread stops itself. A failure of any frame,
// including the last, is reported like every link failure.
#include "AdminCommand.h"
#include "link/CommThread.h"
#include "platform/LyrError.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QTimer>
#include <memory>

namespace lyr::admin {

namespace {

class Reporter
{
public:
    explicit Reporter(bool json)
        : m_json(json)
    {}

    void status(qint64 ms, int status) const
    {
        if (m_json)
            printJson(QJsonObject{{QStringLiteral("event"), QStringLiteral("status")},
                                  {QStringLiteral("t_ms"), ms},
                                  {QStringLiteral("status"), status}});
        else
            printLine(QStringLiteral("%1 ms: Status %2").arg(ms).arg(status));
    }
    void end() const
    {
        if (m_json)
            printJson(QJsonObject{{QStringLiteral("event"), QStringLiteral("end")}});
        else
            printLine(QStringLiteral("Ende"));
    }
    // The documented failure report, {"error","class"}, marked as the
    // event that ended the watch.
    void error(const LyrError &e) const
    {
        if (m_json)
            printJson(QJsonObject{{QStringLiteral("error"), e.message()},
                                  {QStringLiteral("class"), QString::fromLatin1(e.className())},
                                  {QStringLiteral("event"), QStringLiteral("error")}});
        else
            printLine(QStringLiteral("Fehler (%1): %2")
                          .arg(QString::fromLatin1(e.className()), e.message()));
    }

private:
    bool m_json;
};

int devicePoll(Arguments &args)
{
    const QString port = args.option(QStringLiteral("port")).value_or(QString());
    if (port.isEmpty())
        return usageError(QStringLiteral("device poll braucht --port NAME."));
    bool ok = false;
    const double seconds = args.option(QStringLiteral("seconds")).value_or(QString()).toDouble(&ok);
    if (!ok || !(seconds >= 0) || seconds > 24 * 3600)
        return usageError(QStringLiteral("device poll braucht --seconds S (0 bis 86400)."));

    const Reporter report(args.flag(QStringLiteral("json")));
    std::unique_ptr<CommThread> link;
    try {
        link = std::make_unique<CommThread>(port);
    } catch (const LyrError &e) {
        report.error(e);
        return ExitFailure;
    }

    int exitCode = -1; // still running
    auto finish = [&](int code) {
        if (exitCode >= 0)
            return;
        exitCode = code;
        QCoreApplication::exit(code);
    };
    QElapsedTimer clock;
    bool endQueued = false;
    link->setOnStatus([&](uint8_t, uint8_t status) { report.status(clock.elapsed(), status); });
    link->setOnError([&](CommThread *, const LyrError &e) {
        if (exitCode >= 0)
            return;
        report.error(e);
        finish(ExitFailure);
    });
    link->setOnStateChanged([&](CommState state) {
        // The thread stops itself once "3" is on the wire.
        if (state == csStopped && endQueued && exitCode < 0) {
            report.end();
            finish(ExitOk);
        }
    });

    QTimer endTimer;
    endTimer.setSingleShot(true);
    QObject::connect(&endTimer, &QTimer::timeout, [&] {
        endQueued = true;
        link->Control('3');
    });

    clock.start();
    link->Control('A'); // a failure arrives through OnError
    endTimer.start(int(seconds * 1000));
    QCoreApplication::exec();
    link.reset(); // joins the thread; nothing is queued any more
    return exitCode < 0 ? ExitFailure : exitCode;
}

const AdminCommandRegistration registration({
    .words = {QStringLiteral("device"), QStringLiteral("poll")},
    .description = QStringLiteral(
        "Beginnt den Fernbetrieb, meldet jede Änderung des Statusbytes (Patiententasten)\n"
        "S Sekunden lang und beendet den Fernbetrieb wieder. NAME: ttyUSB0, pts/3,\n"
        "/dev/pts/3, COM1 (= /dev/ttyS0)."),
    .options = {{QStringLiteral("port"), QStringLiteral("NAME"),
                 QStringLiteral("Die serielle Schnittstelle des Audiometers.")},
                {QStringLiteral("seconds"), QStringLiteral("S"),
                 QStringLiteral("Wie lange beobachtet wird (0 bis 86400).")},
                jsonOption()},
    .run = devicePoll,
});

} // namespace

} // namespace lyr::admin
