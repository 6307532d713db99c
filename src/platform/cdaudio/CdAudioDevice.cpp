#include "CdAudioDevice.h"

#include "CdioDrive.h"
#include "VirtualDiscDevice.h"
#include "platform/SettingsStore.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <algorithm>

namespace lyr {

Msf Msf::fromFrames(int frames)
{
    frames = std::max(frames, 0);
    return Msf{frames / (60 * kCdFramesPerSecond), frames / kCdFramesPerSecond % 60,
               frames % kCdFramesPerSecond};
}

QString Msf::toString() const
{
    return QStringLiteral("%1:%2:%3")
        .arg(minute, 2, 10, QLatin1Char('0'))
        .arg(second, 2, 10, QLatin1Char('0'))
        .arg(frame, 2, 10, QLatin1Char('0'));
}

bool Msf::parse(const QString &text, Msf *out)
{
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() != 3)
        return false;
    int v[3];
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        v[i] = parts.at(i).toInt(&ok);
        if (!ok || v[i] < 0 || v[i] > 255)
            return false;
    }
    *out = Msf{v[0], v[1], v[2]};
    return true;
}

CdAudioDevice::CdAudioDevice(QObject *parent)
    : QObject(parent)
{}

CdAudioDevice::~CdAudioDevice() = default;

void CdAudioDevice::beginPlay(CdNotify notify)
{
    if (m_notifyPending)
        post(notify == CdNotify::With ? CdNotifySuperseded : CdNotifyAborted);
    m_notifyPending = notify == CdNotify::With;
}

void CdAudioDevice::finishPlay(int flag)
{
    if (!m_notifyPending)
        return;
    m_notifyPending = false;
    post(flag);
}

void CdAudioDevice::post(int flags)
{
    // Queued, so a notice never overtakes the call that caused it and notices
    // keep the order in which they were given.
    QMetaObject::invokeMethod(
        this, [this, flags] { Q_EMIT notified(flags); }, Qt::QueuedConnection);
}

std::unique_ptr<CdAudioDevice> CdAudioDevice::create(const QString &name)
{
    const QFileInfo info(name);
    if (!name.isEmpty() && info.isDir())
        return std::make_unique<VirtualDiscDevice>(name);
    return std::make_unique<CdioDrive>(name);
}

QString CdAudioDevice::configuredName()
{
    DefaultedRegistry registry;
    if (!registry.openKeyReadOnly(kRegistryRoot + QStringLiteral("\\Configuration")))
        return QString();
    return registry.readStringDef(QStringLiteral("CDDevice"), QString());
}

std::unique_ptr<CdAudioDevice> CdAudioDevice::createConfigured()
{
    return create(configuredName());
}

} // namespace lyr
