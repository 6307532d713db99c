// Draws the program's pictures into files while building:
//
//   lyr-art FOLDER
//
// FOLDER/splash.rgb32         the start-up picture, unpacked pixels (compiled into
//                             the program, shown without decoding)
// FOLDER/lyr.svg              the desktop icon, scalable
// FOLDER/lyr-48.png, -256.png the desktop icon in the two sizes the menus use
//
// All of them come from the drawings in ProgramArt, so the window icon, the
// menu's icon and the splash stay one picture.
#include "ProgramArt.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgGenerator>
#include <cstdio>

namespace {

bool writeIconPng(const QString &path, int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        lyr::art::paintProgramIcon(painter, size);
    }
    return image.save(path, "PNG");
}

bool writeIconSvg(const QString &path)
{
    constexpr int kSize = 256;
    QSvgGenerator svg;
    svg.setFileName(path);
    svg.setSize(QSize(kSize, kSize));
    svg.setViewBox(QRect(0, 0, kSize, kSize));
    svg.setTitle(QStringLiteral("Lyr"));
    svg.setDescription(QStringLiteral("Lyr Computeraudiometriesystem"));
    QPainter painter;
    if (!painter.begin(&svg))
        return false;
    lyr::art::paintProgramIcon(painter, kSize);
    return painter.end();
}

// The splash as the program shows it: rows of 32-bit pixels (0xffRRGGBB in
// the machine's byte order) without any header.
bool writeSplash(const QDir &folder)
{
    QImage image(lyr::art::kSplashWidth, lyr::art::kSplashHeight, QImage::Format_RGB32);
    {
        QPainter painter(&image);
        lyr::art::paintSplash(painter);
    }
    QFile raw(folder.filePath(QStringLiteral("splash.rgb32")));
    if (!raw.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    for (int y = 0; y < image.height(); ++y)
        if (raw.write(reinterpret_cast<const char *>(image.constScanLine(y)),
                      qint64(image.width()) * 4) != qint64(image.width()) * 4)
            return false;
    return raw.flush();
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: lyr-art FOLDER\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    if (!QDir().mkpath(folder.path()))
        return 1;
    const bool ok = writeSplash(folder) &&
                    writeIconSvg(folder.filePath(QStringLiteral("lyr.svg"))) &&
                    writeIconPng(folder.filePath(QStringLiteral("lyr-48.png")), 48) &&
                    writeIconPng(folder.filePath(QStringLiteral("lyr-256.png")), 256);
    if (!ok)
        std::fprintf(stderr, "lyr-art: cannot write the pictures into %s\n", argv[1]);
    return ok ? 0 : 1;
}
