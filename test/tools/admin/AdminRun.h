#pragma once

#include "TestHome.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

namespace lyr::test {

// One run of the built lyr-admin.
struct AdminRun
{
    int exitCode = -1; // -1: it crashed or did not end
    QByteArray out;
    QByteArray err;
    QJsonObject json() const { return QJsonDocument::fromJson(out).object(); }
    QString error() const { return json().value(QStringLiteral("error")).toString(); }
    QString errorClass() const { return json().value(QStringLiteral("class")).toString(); }
};

// How lyr-admin is started: plainly, with its output going to a full disk,
// or with a file size limit that no file it writes can meet.
enum class AdminSurroundings { Plain, OutputToFullDisk, FileSizeLimit };

// Runs lyr-admin (LYR_ADMIN) with the environment of the test, so it uses the
// test's settings and data folders. A run that does not end within 30 s is
// killed: nothing it is asked here may hang.
inline AdminRun runAdmin(const QStringList &args,
                         AdminSurroundings surroundings = AdminSurroundings::Plain)
{
    AdminRun run;
    const QString admin = toolPath("LYR_ADMIN");
    if (admin.isEmpty()) {
        ADD_FAILURE() << "LYR_ADMIN is not set (run through ctest)";
        return run;
    }
    QProcess p;
    switch (surroundings) {
    case AdminSurroundings::Plain:
        p.start(admin, args);
        break;
    case AdminSurroundings::OutputToFullDisk:
        p.setStandardOutputFile(QStringLiteral("/dev/full"));
        p.start(admin, args);
        break;
    case AdminSurroundings::FileSizeLimit:
        // As on a full disk: every write beyond 1 KiB fails (EFBIG).
        p.start(QStringLiteral("/bin/sh"),
                QStringList{QStringLiteral("-c"),
                            QStringLiteral("trap '' XFSZ; ulimit -f 2; exec \"$0\" \"$@\""), admin} +
                    args);
        break;
    }
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
        ADD_FAILURE() << "lyr-admin " << args.join(u' ').toStdString() << " did not end";
        return run;
    }
    run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    run.out = p.readAllStandardOutput();
    run.err = p.readAllStandardError();
    return run;
}

} // namespace lyr::test
