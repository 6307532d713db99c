#include "CdioDrive.h"

#include <QFileInfo>
#include <dlfcn.h>
#include <type_traits>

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

// libcdio, opened on the first use of a drive: the workstation starts without
// it, and a machine without it has no drives.
struct Libcdio
{
    decltype(&::cdio_open) open = nullptr;
    decltype(&::cdio_destroy) destroy = nullptr;
    decltype(&::cdio_get_first_track_num) firstTrack = nullptr;
    decltype(&::cdio_get_num_tracks) trackCount = nullptr;
    decltype(&::cdio_get_track_lba) trackLba = nullptr;
    decltype(&::cdio_lba_to_msf) lbaToMsf = nullptr;
    decltype(&::cdio_msf_to_lba) msfToLba = nullptr;
    decltype(&::cdio_audio_play_msf) play = nullptr;
    decltype(&::cdio_audio_stop) stop = nullptr;
    decltype(&::cdio_audio_read_subchannel) readSubchannel = nullptr;
};

const Libcdio *loadLibcdio()
{
    void *handle = dlopen(LYR_CDIO_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        qWarning("No CD drives: %s", dlerror());
        return nullptr;
    }
    static Libcdio lib;
    bool complete = true;
    auto bind = [&](auto &function, const char *name) {
        function =
            reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(handle, name));
        complete = complete && function;
    };
    bind(lib.open, "cdio_open");
    bind(lib.destroy, "cdio_destroy");
    bind(lib.firstTrack, "cdio_get_first_track_num");
    bind(lib.trackCount, "cdio_get_num_tracks");
    bind(lib.trackLba, "cdio_get_track_lba");
    bind(lib.lbaToMsf, "cdio_lba_to_msf");
    bind(lib.msfToLba, "cdio_msf_to_lba");
    bind(lib.play, "cdio_audio_play_msf");
    bind(lib.stop, "cdio_audio_stop");
    bind(lib.readSubchannel, "cdio_audio_read_subchannel");
    auto *logLevel = static_cast<cdio_log_level_t *>(dlsym(handle, "cdio_loglevel_default"));
    if (!complete || !logLevel) {
        qWarning("No CD drives: %s lacks functions this program uses", LYR_CDIO_LIBRARY);
        return nullptr;
    }
    // libcdio talks to stderr about every missing disc; a missing disc is
    // ordinary here and answered by an empty identity.
    *logLevel = CDIO_LOG_ASSERT;
    return &lib;
}

const Libcdio *libcdio()
{
    static const Libcdio *const lib = loadLibcdio();
    return lib;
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
    if (!m_device.isEmpty() && !m_device.contains(QLatin1Char('/')))
        m_device = QStringLiteral("/dev/") + m_device;
    m_pollTimer.setInterval(kPollMilliseconds);
    connect(&m_pollTimer, &QTimer::timeout, this, &CdioDrive::poll);
}

CdioDrive::~CdioDrive()
{
    m_pollTimer.stop();
    if (m_cdio)
        libcdio()->destroy(m_cdio);
}

CdResult CdioDrive::open()
{
    if (m_cdio)
        return CdResult::Ok;
    const Libcdio *cdio = libcdio();
    if (!cdio)
        return CdResult::NoDisc;
    const QByteArray name = m_device.toLocal8Bit();
    const bool image = QFileInfo(m_device).isFile();
    m_cdio = cdio->open(name.isEmpty() ? nullptr : name.constData(),
                        image ? DRIVER_UNKNOWN : DRIVER_DEVICE);
    return m_cdio ? CdResult::Ok : CdResult::NoDisc;
}

void CdioDrive::close()
{
    stop();
    if (m_cdio)
        libcdio()->destroy(m_cdio);
    m_cdio = nullptr;
}

bool CdioDrive::readToc(std::vector<int> *starts, int *leadOut)
{
    const track_t first = libcdio()->firstTrack(m_cdio);
    const track_t count = libcdio()->trackCount(m_cdio);
    if (first == CDIO_INVALID_TRACK || count == CDIO_INVALID_TRACK || count == 0)
        return false;
    for (int t = first; t < first + count; ++t) {
        const lba_t lba = libcdio()->trackLba(m_cdio, track_t(t));
        if (lba == CDIO_INVALID_LBA)
            return false;
        starts->push_back(int(lba));
    }
    *leadOut = int(libcdio()->trackLba(m_cdio, CDIO_CDROM_LEADOUT_TRACK));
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
        libcdio()->destroy(m_cdio);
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
    libcdio()->lbaToMsf(first, &start);
    libcdio()->lbaToMsf(last, &end);
    const driver_return_code_t rc = libcdio()->play(m_cdio, &start, &end);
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
        libcdio()->stop(m_cdio);
    m_playing = false;
    m_pollTimer.stop();
    finishPlay(CdNotifyAborted);
    return CdResult::Ok;
}

Msf CdioDrive::position()
{
    if (m_cdio) {
        cdio_subchannel_t sub;
        if (libcdio()->readSubchannel(m_cdio, &sub) == DRIVER_OP_SUCCESS)
            m_position = Msf::fromFrames(int(libcdio()->msfToLba(&sub.abs_addr)));
    }
    return m_position;
}

void CdioDrive::poll()
{
    if (!m_playing || !m_cdio)
        return;
    cdio_subchannel_t sub;
    if (libcdio()->readSubchannel(m_cdio, &sub) != DRIVER_OP_SUCCESS) {
        complete(CdNotifyFailure);
        return;
    }
    m_position = Msf::fromFrames(int(libcdio()->msfToLba(&sub.abs_addr)));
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
