#include "CdioDrive.h"

#include <QFileInfo>

// cdio.h first: the other headers rely on its types.
// clang-format off
#include <cdio/cdio.h>
#include <cdio/audio.h>
#include <cdio/logging.h>
#include <cdio/mmc.h>
#include <cdio/sector.h>
// clang-format on

namespace lyr {

namespace {

// libcdio talks to stderr about every missing disc; a missing disc is
// ordinary here and answered by an empty identity.
void quietLibcdio()
{
    static const bool once = [] {
        cdio_loglevel_default = CDIO_LOG_ASSERT;
        return true;
    }();
    (void)once;
}

constexpr int kPollMilliseconds = 100;

} // namespace

uint32_t cdIdentityFromToc(const std::vector<int> &trackStarts, int leadOut)
{
    uint32_t serial = 0;
    for (int lba : trackStarts) {
        const Msf m = Msf::fromFrames(lba);
        serial += uint32_t(m.minute) << 16 | uint32_t(m.second) << 8 | uint32_t(m.frame);
    }
    if (!trackStarts.empty() && trackStarts.size() < 3)
        serial += uint32_t(Msf::fromFrames(trackStarts.front()).frame) +
                  uint32_t(leadOut - trackStarts.front());
    return serial;
}

CdioDrive::CdioDrive(const QString &device, QObject *parent)
    : CdAudioDevice(parent)
    , m_device(device)
{
    quietLibcdio();
    if (!m_device.isEmpty() && !m_device.contains(QLatin1Char('/')))
        m_device = QStringLiteral("/dev/") + m_device;
    m_pollTimer.setInterval(kPollMilliseconds);
    connect(&m_pollTimer, &QTimer::timeout, this, &CdioDrive::poll);
}

CdioDrive::~CdioDrive()
{
    m_pollTimer.stop();
    if (m_cdio)
        cdio_destroy(m_cdio);
}

CdResult CdioDrive::open()
{
    if (m_cdio)
        return CdResult::Ok;
    const QByteArray name = m_device.toLocal8Bit();
    const bool image = QFileInfo(m_device).isFile();
    m_cdio = cdio_open(name.isEmpty() ? nullptr : name.constData(),
                       image ? DRIVER_UNKNOWN : DRIVER_DEVICE);
    return m_cdio ? CdResult::Ok : CdResult::NoDisc;
}

void CdioDrive::close()
{
    stop();
    if (m_cdio)
        cdio_destroy(m_cdio);
    m_cdio = nullptr;
}

bool CdioDrive::readToc(std::vector<int> *starts, int *leadOut)
{
    const track_t first = cdio_get_first_track_num(m_cdio);
    const track_t count = cdio_get_num_tracks(m_cdio);
    if (first == CDIO_INVALID_TRACK || count == CDIO_INVALID_TRACK || count == 0)
        return false;
    for (int t = first; t < first + count; ++t) {
        const lba_t lba = cdio_get_track_lba(m_cdio, track_t(t));
        if (lba == CDIO_INVALID_LBA)
            return false;
        starts->push_back(int(lba));
    }
    *leadOut = int(cdio_get_track_lba(m_cdio, CDIO_CDROM_LEADOUT_TRACK));
    return *leadOut != CDIO_INVALID_LBA;
}

QString CdioDrive::identity()
{
    // Asked without an open device, the drive is opened for the question only.
    const bool wasOpen = isOpen();
    if (open() != CdResult::Ok)
        return QString();
    std::vector<int> starts;
    int leadOut = 0;
    const bool ok = readToc(&starts, &leadOut);
    if (!wasOpen && !m_playing) {
        cdio_destroy(m_cdio);
        m_cdio = nullptr;
    }
    return ok ? QString::number(cdIdentityFromToc(starts, leadOut)) : QString();
}

CdResult CdioDrive::play(const Msf &from, const Msf &to, CdNotify notify)
{
    if (!m_cdio) {
        if (notify == CdNotify::With)
            return CdResult::NotifyOnAutoOpen;
        if (open() != CdResult::Ok)
            return CdResult::NoDisc;
    }
    std::vector<int> starts;
    int leadOut = 0;
    if (!readToc(&starts, &leadOut))
        return CdResult::NoDisc;
    const int first = from.totalFrames();
    const int last = to.totalFrames();
    if (last < first || first < starts.front() || last > leadOut)
        return CdResult::OutOfRange;
    msf_t start, end;
    cdio_lba_to_msf(first, &start);
    cdio_lba_to_msf(last, &end);
    const driver_return_code_t rc = cdio_audio_play_msf(m_cdio, &start, &end);
    if (rc == DRIVER_OP_UNSUPPORTED)
        return CdResult::Unsupported;
    if (rc != DRIVER_OP_SUCCESS)
        return CdResult::DeviceError;
    beginPlay(notify);
    m_playing = true;
    m_seenPlaying = false;
    m_end = to;
    m_position = from;
    m_expectedMilliseconds = qint64(last - first) * 1000 / kCdFramesPerSecond;
    m_sinceStart.start();
    m_pollTimer.start();
    return CdResult::Ok;
}

CdResult CdioDrive::stop()
{
    if (m_playing && m_cdio)
        cdio_audio_stop(m_cdio);
    m_playing = false;
    m_pollTimer.stop();
    finishPlay(CdNotifyAborted);
    return CdResult::Ok;
}

Msf CdioDrive::position()
{
    if (m_cdio) {
        cdio_subchannel_t sub;
        if (cdio_audio_read_subchannel(m_cdio, &sub) == DRIVER_OP_SUCCESS)
            m_position = Msf::fromFrames(int(cdio_msf_to_lba(&sub.abs_addr)));
    }
    return m_position;
}

void CdioDrive::poll()
{
    if (!m_playing || !m_cdio)
        return;
    cdio_subchannel_t sub;
    if (cdio_audio_read_subchannel(m_cdio, &sub) != DRIVER_OP_SUCCESS) {
        complete(CdNotifyFailure);
        return;
    }
    m_position = Msf::fromFrames(int(cdio_msf_to_lba(&sub.abs_addr)));
    switch (sub.audio_status) {
    case CDIO_MMC_READ_SUB_ST_PLAY:
    case CDIO_MMC_READ_SUB_ST_PAUSED:
        m_seenPlaying = true;
        return;
    case CDIO_MMC_READ_SUB_ST_COMPLETED:
        complete(CdNotifySuccessful);
        return;
    case CDIO_MMC_READ_SUB_ST_ERROR:
        complete(CdNotifyFailure);
        return;
    default:
        // Many drives report "no status" instead of "completed" once a short
        // play has ended between two polls; some never report playing at all.
        if (m_seenPlaying || m_sinceStart.elapsed() >= m_expectedMilliseconds)
            complete(CdNotifySuccessful);
        return;
    }
}

void CdioDrive::complete(int flag)
{
    m_playing = false;
    m_pollTimer.stop();
    if (flag == CdNotifySuccessful)
        m_position = m_end;
    finishPlay(flag);
}

} // namespace lyr
