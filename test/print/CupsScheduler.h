#pragma once

#include <QString>
#include <QTemporaryDir>

namespace lyr::test {

// A private CUPS scheduler for one test: "cupsd -f" with its own
// configuration, spool and state folders and a local socket, and a queue
// "LyrPdf" whose backend writes each job to a file. No system service is
// touched; libcups in this process talks to it through CUPS_SERVER. The
// scheduler stops when the object goes.
class CupsScheduler
{
public:
    CupsScheduler();
    ~CupsScheduler();
    CupsScheduler(const CupsScheduler &) = delete;
    CupsScheduler &operator=(const CupsScheduler &) = delete;

    // Starts the scheduler and adds the queue; the reason when that fails.
    QString start();
    QString queueName() const { return QStringLiteral("LyrPdf"); }
    // Where the queue's last job lands.
    QString outputFile() const;
    // Waits until the queue has no pending job and the output file exists.
    bool waitForOutput(int timeoutMs = 60000) const;

private:
    QString run(const QString &program, const QStringList &arguments) const;

    QTemporaryDir m_dir;
    qint64 m_pid = -1;
    QByteArray m_oldServer;
};

} // namespace lyr::test
