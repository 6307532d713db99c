// Compiles the readable source of a built-in CD index (JSON) into the binary
// index format while the workstation is built.
#include "CDIndexFormat.h"
#include "CDIndexJson.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: lyr-cdindexc IN.json OUT\n");
        return 2;
    }
    try {
        QFile in(args.at(1));
        if (!in.open(QIODevice::ReadOnly))
            throw lyr::OSError(args.at(1) + QStringLiteral(": ") + in.errorString(), 0);
        const auto data = lyr::cdIndexFromJsonText(in.readAll());
        QSaveFile out(args.at(2));
        if (!out.open(QIODevice::WriteOnly))
            throw lyr::OSError(args.at(2) + QStringLiteral(": ") + out.errorString(), 0);
        lyr::writeCDIndex(out, *data);
        if (!out.commit())
            throw lyr::OSError(args.at(2) + QStringLiteral(": ") + out.errorString(), 0);
    } catch (const lyr::LyrError &e) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(args.at(1)), e.what());
        return 1;
    }
    return 0;
}
