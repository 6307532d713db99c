/*
 * Implements the parts shared by all CD audio backends: MSF position arithmetic and text, the
 * bounded play log with monotonic timestamps, and the single pending completion notice that
 * backends drive through beginPlay and finishPlay. Notices go through the event loop, are logged
 * first and then emitted as notified. create picks a virtual disc for a folder and a drive
 * otherwise, while createConfigured reads the settings under "\Configuration" and hands them to
 * SharedCdAudioDevice.
 */
#include "CdAudioDevice.h"

#include "CdioDrive.h"
#include "SharedCdAudioDevice.h"
#include "VirtualDiscDevice.h"
#include "platform/SettingsStore.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QStringList>
#include <algorithm>
#include <chrono>

namespace lyr {

Msf Msf::fromFrames(int frames)
{
    // Negative counts clamp to 00:00:00. For example, 4650 frames gives 4650/4500 = 1 minute,
    // 4650/75 = 62 % 60 = 2 seconds and 4650 % 75 = 0 frames, so 01:02:00.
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
    // Needs exactly three colon-separated integers, each 0..255; seconds and frames are not
    // checked against 60 or 75. On failure *out is left untouched.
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

qint64 cdClockUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

QString CdPlayLogEntry::toString() const
{
    switch (kind) {
    case Kind::Play:
        return QStringLiteral("play %1 %2%3 -> %4")
            .arg(from.toString(), to.toString(),
                 notify == CdNotify::With ? QStringLiteral(" notify") : QString())
            .arg(int(result));
    case Kind::Stop:
        return QStringLiteral("stop");
    case Kind::Open:
        return QStringLiteral("open -> %1").arg(int(result));
    case Kind::Close:
        return QStringLiteral("close");
    case Kind::Notice:
        return QStringLiteral("notice %1").arg(flags);
    case Kind::FirstSound:
        return QStringLiteral("sound %1 %2").arg(from.toString(), to.toString());
    }
    return QString();
}

CdAudioDevice::CdAudioDevice(QObject *parent)
    : QObject(parent)
{}

CdAudioDevice::~CdAudioDevice() = default;

void CdAudioDevice::beginPlay(CdNotify notify)
{
    // A still-pending notified play is settled before the new one starts: superseded if the new
    // play asks for notification, aborted otherwise. Afterwards the flag describes only the new
    // play.
    if (m_notifyPending)
        post(notify == CdNotify::With ? CdNotifySuperseded : CdNotifyAborted);
    m_notifyPending = notify == CdNotify::With;
}

void CdAudioDevice::finishPlay(int flag)
{
    if (!m_notifyPending)
        return;
    // Cleared before posting, so a second finishPlay for the same play posts nothing, which keeps
    // each play to one notice.
    m_notifyPending = false;
    post(flag);
}

void CdAudioDevice::post(int flags)
{
    // Queued, so a notice never overtakes the call that caused it and notices
    // keep the order in which they were given.
    QMetaObject::invokeMethod(
        this,
        [this, flags] {
            CdPlayLogEntry entry;
            entry.kind = CdPlayLogEntry::Kind::Notice;
            entry.flags = flags;
            log(entry);
            Q_EMIT notified(flags);
        },
        Qt::QueuedConnection);
}

void CdAudioDevice::log(CdPlayLogEntry entry)
{
    // A zero time means "stamp now"; first-sound entries arrive with the output's own time and
    // keep it.
    if (entry.atUs == 0)
        entry.atUs = cdClockUs();
    // At kPlayLogSize entries the oldest is dropped, so the log holds the newest 4096.
    if (m_playLog.size() >= kPlayLogSize)
        m_playLog.removeFirst();
    m_playLog.append(entry);
    Q_EMIT logged(entry);
}

void CdAudioDevice::logPlay(const Msf &from, const Msf &to, CdNotify notify, CdResult result)
{
    CdPlayLogEntry entry;
    entry.kind = CdPlayLogEntry::Kind::Play;
    entry.from = from;
    entry.to = to;
    entry.notify = notify;
    entry.result = result;
    log(entry);
}

void CdAudioDevice::logFirstSound(const Msf &from, const Msf &to, qint64 atUs)
{
    CdPlayLogEntry entry;
    entry.kind = CdPlayLogEntry::Kind::FirstSound;
    entry.atUs = atUs;
    entry.from = from;
    entry.to = to;
    log(entry);
}

std::function<void(qint64 atUs)> CdAudioDevice::firstSoundReporter(const Msf &from, const Msf &to,
                                                                   std::function<bool()> current)
{
    // The QPointer lets the queued call check that the device still exists before logging.
    // current() is evaluated in the device's thread, after the hop.
    QPointer<CdAudioDevice> self(this);
    return [self, from, to, current = std::move(current)](qint64 atUs) {
        QMetaObject::invokeMethod(
            self,
            [self, from, to, current, atUs] {
                if (self && current())
                    self->logFirstSound(from, to, atUs);
            },
            Qt::QueuedConnection);
    };
}

std::unique_ptr<CdAudioDevice> CdAudioDevice::create(const QString &name, CdPlayback playback)
{
    const QFileInfo info(name);
    // Only an existing directory becomes a virtual disc; any other name, including empty, goes to
    // the drive backend.
    if (!name.isEmpty() && info.isDir())
        return std::make_unique<VirtualDiscDevice>(name);
    return std::make_unique<CdioDrive>(name, playback);
}

QString CdAudioDevice::configuredName()
{
    DefaultedRegistry registry;
    // Without the key, the empty name means the system's first drive.
    if (!registry.openKeyReadOnly(kRegistryRoot + QStringLiteral("\\Configuration")))
        return QString();
    return registry.readStringDef(QStringLiteral("CDDevice"), QString());
}

CdPlayback CdAudioDevice::configuredPlayback()
{
    DefaultedRegistry registry;
    if (!registry.openKeyReadOnly(kRegistryRoot + QStringLiteral("\\Configuration")))
        return CdPlayback::Digital;
    // A missing key or value reads as 1, so Digital; any nonzero value is Digital and only 0
    // selects Analog.
    return registry.readIntegerDef(QStringLiteral("CDDigitalPlayback"), 1) != 0
               ? CdPlayback::Digital
               : CdPlayback::Analog;
}

std::unique_ptr<CdAudioDevice> CdAudioDevice::createConfigured()
{
    return SharedCdAudioDevice::attach(configuredName(), configuredPlayback());
}

} // namespace lyr
