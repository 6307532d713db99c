/*
 * Shows the start-up picture in a fixed-size, frameless, topmost window centred on the primary
 * screen. The picture is a compiled-in raw resource when it has exactly the expected layout;
 * otherwise paintSplash draws it at run time. showSplash reads the setting that decides whether
 * the form appears at all.
 */
#include "SplashForm.h"

#include "ProgramArt.h"
#include "platform/SettingsStore.h"

#include <QGuiApplication>
#include <QPainter>
#include <QResource>
#include <QScreen>

namespace lyr {

SplashForm::SplashForm(QWidget *parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_bitmap(bitmap())
{
    // The RGB32 image covers every pixel, so Qt need not clear the background before painting.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFixedSize(kWidth, kHeight);
    // The window is centred on the screen's full geometry. Without a primary screen, it keeps its
    // default position.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
}

void SplashForm::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.drawImage(0, 0, m_bitmap);
}

QImage SplashForm::bitmap()
{
    // Drawn while building (ProgramArt) and compiled in as unpacked pixels:
    // the image uses the program's own pages, nothing is decoded or copied.
    const QResource pixels(QStringLiteral(":/lyr/art/splash.rgb32"));
    // RGB32 takes four bytes per pixel: 512·4 = 2048 bytes per line, and 2048·218 = 446464 bytes
    // in all.
    constexpr qint64 kBytesPerLine = qint64(kWidth) * 4;
    // Only an uncompressed resource of exactly that size is used. QImage then reads the resource
    // bytes in place, without copying them.
    if (pixels.isValid() && pixels.compressionAlgorithm() == QResource::NoCompression &&
        pixels.size() == kBytesPerLine * kHeight)
        return QImage(pixels.data(), kWidth, kHeight, kBytesPerLine, QImage::Format_RGB32);
    qWarning("The splash picture is missing from the program; it is drawn now");
    // paintSplash fills the whole rectangle first, so no pixel of the new image is left undefined.
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    QPainter painter(&image);
    art::paintSplash(painter);
    return image;
}

bool showSplash(SettingsStore &store)
{
    Registry registry(store);
    // A missing or unreadable key shows the splash.
    if (!registry.openKeyReadOnly(kRegistryRoot))
        return true;
    const std::optional<RegistryValue> value = registry.value(QStringLiteral("ShowSplash"));
    if (!value || value->type != RegistryType::Dword)
        return true;
    // Only a stored 0 hides the splash.
    return value->dword != 0;
}

} // namespace lyr
