// Progress and result of copying patients and exams between databases
// (db migrate, db backup, db restore).
#include "DbCopyReport.h"

#include <QJsonArray>
#include <cstdio>
#include <unistd.h>

namespace lyr::admin {

namespace {

QString tableCaption(const QString &table)
{
    // Every table name other than PATIENT is captioned as exams.
    return table == QLatin1String("PATIENT") ? QStringLiteral("Patienten")
                                             : QStringLiteral("Untersuchungen");
}

void writeError(const QString &text)
{
    // The text goes out as UTF-8 and stderr is flushed straight away, so progress shows while the
    // copy is still running.
    const QByteArray out = text.toUtf8();
    std::fwrite(out.constData(), 1, size_t(out.size()), stderr);
    std::fflush(stderr);
}

QJsonObject digestJson(const TableDigest &digest)
{
    return {{QStringLiteral("rows"), digest.rows},
            {QStringLiteral("sha256"), QString::fromLatin1(digest.sha256.toHex())}};
}

} // namespace

// isatty is asked once, and the answer is captured by the callback. On a terminal, "\r\033[K"
// moves to the start of the line and clears it, so each update overwrites the last, and a newline
// follows only when done equals total, as in "Patienten: 250 von 250". Otherwise every call writes
// a full line.
CopyProgress copyProgressOnTerminal()
{
    const bool terminal = isatty(STDERR_FILENO) == 1;
    return [terminal](const QString &table, qint64 done, qint64 total) {
        const QString line =
            QStringLiteral("%1: %2 von %3").arg(tableCaption(table)).arg(done).arg(total);
        if (terminal)
            writeError(QStringLiteral("\r\033[K") + line + (done == total ? "\n" : ""));
        else
            writeError(line + QLatin1Char('\n'));
    };
}

// Each damaged record is both listed in the JSON and warned about on stderr, so calling this twice
// for one report warns twice. "equal" compares the source and target digests as a whole.
QJsonObject copyReportJson(const CopyReport &report)
{
    QJsonArray damaged;
    for (const DamagedRecord &d : report.damaged) {
        damaged.append(QJsonObject{{QStringLiteral("ID"), d.examId},
                                   {QStringLiteral("ExamType"), d.examType},
                                   {QStringLiteral("reason"), d.reason}});
        writeError(QStringLiteral("lyr-admin: Warnung: Die gespeicherten Ergebnisse der "
                                  "Untersuchung %1 sind beschädigt (%2); sie wurden unverändert "
                                  "übernommen.\n")
                       .arg(d.examId)
                       .arg(d.reason));
    }
    return {{QStringLiteral("patients"), report.target.patients.rows},
            {QStringLiteral("exams"), report.target.exams.rows},
            {QStringLiteral("equal"), report.source == report.target},
            {QStringLiteral("source"),
             QJsonObject{{QStringLiteral("patients"), digestJson(report.source.patients)},
                         {QStringLiteral("exams"), digestJson(report.source.exams)}}},
            {QStringLiteral("target"),
             QJsonObject{{QStringLiteral("patients"), digestJson(report.target.patients)},
                         {QStringLiteral("exams"), digestJson(report.target.exams)}}},
            {QStringLiteral("damaged"), damaged}};
}

} // namespace lyr::admin
