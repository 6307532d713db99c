#include "SplashForm.h"

#include "platform/SettingsStore.h"

#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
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
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    QLinearGradient sky(0, 0, 0, kHeight);
    sky.setColorAt(0, QColor(0x1d, 0x3b, 0x5c));
    sky.setColorAt(1, QColor(0x0b, 0x1a, 0x2b));
    p.fillRect(image.rect(), sky);

    // A faint audiogram grid with the two ears' thresholds on the right.
    const QRect plot(300, 28, 190, 160);
    p.setPen(QPen(QColor(255, 255, 255, 40), 1));
    for (int i = 0; i <= 8; ++i) {
        const int x = plot.left() + i * plot.width() / 8;
        p.drawLine(x, plot.top(), x, plot.bottom());
    }
    for (int i = 0; i <= 7; ++i) {
        const int y = plot.top() + i * plot.height() / 7;
        p.drawLine(plot.left(), y, plot.right(), y);
    }
    const int right[] = {15, 15, 20, 20, 25, 35, 50, 60, 65};
    const int left[] = {40, 40, 45, 45, 45, 50, 50, 55, 55};
    const auto curve = [&](const int *levels) {
        QPainterPath path;
        for (int i = 0; i <= 8; ++i) {
            const QPointF pt(plot.left() + i * plot.width() / 8.0,
                             plot.top() + (levels[i] + 10) * plot.height() / 140.0);
            i == 0 ? path.moveTo(pt) : path.lineTo(pt);
        }
        return path;
    };
    p.setPen(QPen(QColor(0xe0, 0x40, 0x40), 2));
    p.drawPath(curve(right));
    p.setPen(QPen(QColor(0x50, 0x90, 0xff), 2));
    p.drawPath(curve(left));

    QFont title(QStringLiteral("DejaVu Sans"));
    title.setPixelSize(46);
    title.setBold(true);
    p.setFont(title);
    p.setPen(Qt::white);
    p.drawText(QRect(24, 40, 270, 60), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Lyr KX40"));

    QFont subtitle(QStringLiteral("DejaVu Sans"));
    subtitle.setPixelSize(17);
    p.setFont(subtitle);
    p.setPen(QColor(0xd0, 0xdc, 0xe8));
    p.drawText(QRect(26, 102, 270, 26), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Computeraudiometriesystem"));

    QFont small(QStringLiteral("DejaVu Sans"));
    small.setPixelSize(12);
    p.setFont(small);
    p.setPen(QColor(0x9a, 0xb0, 0xc4));
    p.drawText(QRect(26, 176, 270, 20), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Quelmar \u2022 wird gestartet \u2026"));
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
