#include "SplashForm.h"

#include "ProgramArt.h"
#include "platform/SettingsStore.h"

#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>
#include <QScreen>

namespace lyr {

SplashForm::SplashForm(QWidget *parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_bitmap(bitmap())
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFixedSize(kWidth, kHeight);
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
    // Drawn while building (ProgramArt), so that start-up only unpacks it.
    // The format is fixed: guessing it would load every image plugin first.
    QImageReader reader(QStringLiteral(":/lyr/art/splash.png"), "png");
    reader.setAutoDetectImageFormat(false);
    QImage image = reader.read();
    if (image.size() == QSize(kWidth, kHeight))
        return image;
    qWarning("The splash picture is missing from the program; it is drawn now");
    image = QImage(kWidth, kHeight, QImage::Format_RGB32);
    QPainter painter(&image);
    art::paintSplash(painter);
    return image;
}

bool showSplash(SettingsStore &store)
{
    Registry registry(store);
    if (!registry.openKeyReadOnly(kRegistryRoot))
        return true;
    const std::optional<RegistryValue> value = registry.value(QStringLiteral("ShowSplash"));
    if (!value || value->type != RegistryType::Dword)
        return true;
    return value->dword != 0;
}

} // namespace lyr
