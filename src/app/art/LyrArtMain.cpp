// Draws the program's pictures into files while building:
//
//   lyr-art FOLDER
//
// FOLDER/splash.png           the start-up picture (compiled into the program)
// FOLDER/lyr.svg              the desktop icon, scalable
// FOLDER/lyr-48.png, -256.png the desktop icon in the two sizes the menus use
//
// All of them come from the drawings in ProgramArt, so the window icon, the
// menu's icon and the splash stay one picture.
#include "ProgramArt.h"

#include <QDir>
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

bool writeSplash(const QString &path)
{
    QImage image(lyr::art::kSplashWidth, lyr::art::kSplashHeight, QImage::Format_RGB32);
    {
        QPainter painter(&image);
        lyr::art::paintSplash(painter);
    }
    return image.save(path, "PNG");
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
    const bool ok = writeSplash(folder.filePath(QStringLiteral("splash.png"))) &&
                    writeIconSvg(folder.filePath(QStringLiteral("lyr.svg"))) &&
                    writeIconPng(folder.filePath(QStringLiteral("lyr-48.png")), 48) &&
                    writeIconPng(folder.filePath(QStringLiteral("lyr-256.png")), 256);
    if (!ok)
        std::fprintf(stderr, "lyr-art: cannot write the pictures into %s\n", argv[1]);
    return ok ? 0 : 1;
}
