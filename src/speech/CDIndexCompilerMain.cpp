// Compiles the readable source of a built-in CD index (JSON) into the binary
// index format while the workstation is built.
#include "CDIndexFormat.h"
#include "CDIndexJson.h"
#include "platform/AtomicFile.h"

#include <QBuffer>
#include <QCoreApplication>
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
        const auto data = lyr::cdIndexFromJsonText(lyr::readRegularFile(args.at(1)));
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        lyr::writeCDIndex(out, *data);
        lyr::AtomicFile::write(args.at(2), out.data());
    } catch (const lyr::LyrError &e) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(args.at(1)), e.what());
        return 1;
    }
    return 0;
}
