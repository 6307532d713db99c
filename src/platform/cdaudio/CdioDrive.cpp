/*
 * Plays a CD as a CdAudioDevice in one of two ways chosen at construction. Analog play asks the
 * drive to play a range through libcdio, then polls its subchannel every 100 ms to follow the
 * position and notice the end. Digital play reads the range through a CdReadWorker into a
 * CdPcmFeed and sends it to the sound output module; when nothing plays the sound, a 10 ms timer
 * consumes the samples at the disc's rate. halt() ends any play, increments m_generation and drops
 * the feed and output, so callbacks queued by an older play see a stale generation and do nothing.
 */
#include "CdioDrive.h"

#include "CdAudioReader.h"
#include "CdDigitalPlayback.h"
#include "CdioLibrary.h"
#include "SoundOutput.h"

#include <QFileInfo>

namespace lyr {

namespace {

constexpr int kPollMilliseconds = 100;

} // namespace

// Each track start adds minute << 16 | second << 8 | frame, so a track at 0 minutes, 2 seconds and
// frame 0 adds 512. A disc with one or two tracks also adds the first track's frame and the frame
// distance from the first track to the lead-out.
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

CdioDrive::CdioDrive(const QString &device, CdPlayback playback, QObject *parent)
    : CdAudioDevice(parent)
    , m_device(cdDevicePath(device))
    , m_playback(playback)
{
    // The poll timer drives analog plays. The precise 10 ms silent timer drives digital plays that
    // have no sound output.
    m_pollTimer.setInterval(kPollMilliseconds);
    connect(&m_pollTimer, &QTimer::timeout, this, &CdioDrive::poll);
    m_silentTimer.setInterval(10);
    m_silentTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_silentTimer, &QTimer::timeout, this, &CdioDrive::silentTick);
}

CdioDrive::~CdioDrive()
{
    halt();
    // The reader thread goes before the object: it posts to it.
    m_worker.reset();
    if (m_cdio)
        cdio::library()->destroy(m_cdio);
}

CdResult CdioDrive::open()
{
    CdResult result = CdResult::Ok;
    // On an open device, open() only logs Ok. A missing library counts as NoDisc.
    if (!m_cdio) {
        const cdio::Library *lib = cdio::library();
        if (!lib) {
            result = CdResult::NoDisc;
        } else {
            const QByteArray name = m_device.toLocal8Bit();
            const bool image = QFileInfo(m_device).isFile();
            // Uses the same image-or-device choice as CdAudioReader::open().
            m_cdio = lib->open(name.isEmpty() ? nullptr : name.constData(),
                               image ? DRIVER_UNKNOWN : DRIVER_DEVICE);
            result = m_cdio ? CdResult::Ok : CdResult::NoDisc;
        }
    }
    CdPlayLogEntry entry;
    entry.kind = CdPlayLogEntry::Kind::Open;
    entry.result = result;
    log(entry);
    return result;
}

void CdioDrive::close()
{
    // Only an analog play needs the drive told to stop; halt() ends a digital play by cancelling
    // its feed.
    if (m_playing && m_cdio && m_playback == CdPlayback::Analog)
        cdio::library()->stop(m_cdio);
    halt();
    finishPlay(CdNotifyAborted);
    if (m_cdio)
        cdio::library()->destroy(m_cdio);
    m_cdio = nullptr;
    // The worker keeps its own reader and thread. release() lets it close its handle after any
    // play it is reading, while the thread stays for later plays.
    if (m_worker)
        m_worker->release();
    CdPlayLogEntry entry;
    entry.kind = CdPlayLogEntry::Kind::Close;
    log(entry);
}

// Appends to starts without clearing it, so callers pass an empty vector.
bool CdioDrive::readToc(std::vector<int> *starts, int *leadOut)
{
    const cdio::Library *lib = cdio::library();
    const track_t first = lib->firstTrack(m_cdio);
    const track_t count = lib->trackCount(m_cdio);
    if (first == CDIO_INVALID_TRACK || count == CDIO_INVALID_TRACK || count == 0)
        return false;
    for (int t = first; t < first + count; ++t) {
        const lba_t lba = lib->trackLba(m_cdio, track_t(t));
        if (lba == CDIO_INVALID_LBA)
            return false;
        starts->push_back(int(lba));
    }
    *leadOut = int(lib->trackLba(m_cdio, CDIO_CDROM_LEADOUT_TRACK));
    return *leadOut != CDIO_INVALID_LBA;
}

QString CdioDrive::identity()
{
    // Asked without an open device, the drive is opened for the question only.
    const bool wasOpen = isOpen();
    if (!wasOpen) {
        const cdio::Library *lib = cdio::library();
        if (!lib)
            return QString();
        const QByteArray name = m_device.toLocal8Bit();
        m_cdio = lib->open(name.isEmpty() ? nullptr : name.constData(),
                           QFileInfo(m_device).isFile() ? DRIVER_UNKNOWN : DRIVER_DEVICE);
        if (!m_cdio)
            return QString();
    }
    std::vector<int> starts;
    int leadOut = 0;
    const bool ok = readToc(&starts, &leadOut);
    // The temporary handle is closed again unless a play is running.
    if (!wasOpen && !m_playing) {
        cdio::library()->destroy(m_cdio);
        m_cdio = nullptr;
    }
    // The identity is the 32-bit sum in decimal; an unreadable table of contents gives an empty
    // string.
    return ok ? QString::number(cdIdentityFromToc(starts, leadOut)) : QString();
}

CdResult CdioDrive::play(const Msf &from, const Msf &to, CdNotify notify)
{
    const CdResult result = startPlay(from, to, notify);
    logPlay(from, to, notify, result);
    return result;
}

CdResult CdioDrive::startPlay(const Msf &from, const Msf &to, CdNotify notify)
{
    // With no device open, a play that wants notification is refused with NotifyOnAutoOpen;
    // without notification, the device is opened on the spot.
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
    // Positions are compared in frames. from may not lie before the first track and to may not lie
    // past the lead-out. from == to passes and gives an empty play. For example, with the first
    // track at 150, a from of 100 is OutOfRange.
    if (last < first || first < starts.front() || last > leadOut)
        return CdResult::OutOfRange;
    if (m_playback == CdPlayback::Digital) {
        // halt() cancels the previous feed and increments the generation before the new feed
        // exists, so the old feed's queued wakes are ignored.
        halt();
        beginPlay(notify);
        m_from = from;
        m_end = to;
        m_position = from;
        m_playing = true;
        // Ok is returned at once. Reading and sound start later, and a read failure arrives
        // through feedProgress().
        startDigital(first, last);
        return CdResult::Ok;
    }
    msf_t start, end;
    cdio::library()->lbaToMsf(first, &start);
    cdio::library()->lbaToMsf(last, &end);
    const driver_return_code_t rc = cdio::library()->play(m_cdio, &start, &end);
    // On either error no play is begun.
    if (rc == DRIVER_OP_UNSUPPORTED)
        return CdResult::Unsupported;
    if (rc != DRIVER_OP_SUCCESS)
        return CdResult::DeviceError;
    beginPlay(notify);
    m_playing = true;
    m_seenPlaying = false;
    m_from = from;
    m_end = to;
    m_position = from;
    // At 75 frames a second, a range of 750 frames is expected to take 10000 ms. poll() uses this
    // for drives that never report playing.
    m_expectedMilliseconds = qint64(last - first) * 1000 / kCdFramesPerSecond;
    m_sinceStart.start();
    m_pollTimer.start();
    logFirstSound(from, to);
    return CdResult::Ok;
}

CdResult CdioDrive::stop()
{
    if (m_playing && m_cdio && m_playback == CdPlayback::Analog)
        cdio::library()->stop(m_cdio);
    halt();
    finishPlay(CdNotifyAborted);
    CdPlayLogEntry entry;
    entry.kind = CdPlayLogEntry::Kind::Stop;
    log(entry);
    return CdResult::Ok;
}

Msf CdioDrive::position()
{
    if (m_playback == CdPlayback::Digital) {
        // Digital position counts samples taken by the output or the silent clock, not samples
        // read. For example, from frame 1000 with 58800 samples taken, the position is frame 1100.
        if (m_playing && m_feed)
            return Msf::fromFrames(m_from.totalFrames() +
                                   int(m_feed->taken() / kCdSamplesPerFrame));
        return m_position;
    }
    if (m_cdio) {
        cdio_subchannel_t sub;
        // When the subchannel cannot be read, the last known position is kept.
        if (cdio::library()->readSubchannel(m_cdio, &sub) == DRIVER_OP_SUCCESS)
            m_position = Msf::fromFrames(int(cdio::library()->msfToLba(&sub.abs_addr)));
    }
    return m_position;
}

void CdioDrive::poll()
{
    if (!m_playing || !m_cdio)
        return;
    cdio_subchannel_t sub;
    // An unreadable subchannel during a play ends it as a failure.
    if (cdio::library()->readSubchannel(m_cdio, &sub) != DRIVER_OP_SUCCESS) {
        complete(CdNotifyFailure);
        return;
    }
    m_position = Msf::fromFrames(int(cdio::library()->msfToLba(&sub.abs_addr)));
    switch (sub.audio_status) {
    case CDIO_MMC_READ_SUB_ST_PLAY:
    case CDIO_MMC_READ_SUB_ST_PAUSED:
        // A paused play still counts as under way and keeps being polled.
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

void CdioDrive::halt()
{
    // The digital position is saved before the feed goes, so position() after a stop gives where
    // the sound stopped.
    if (m_playing && m_playback == CdPlayback::Digital)
        m_position = position();
    m_playing = false;
    m_pollTimer.stop();
    m_silentTimer.stop();
    // Every callback bound to the old generation is ignored from now on: feed wakes, sound events
    // and the first-sound check.
    ++m_generation;
    if (m_feed)
        m_feed->cancel();
    m_feed.reset();
    // The sound device goes when control returns to the event loop, keeping
    // the samples it reads until then.
    m_sound.reset();
    m_feedDevice.reset();
    m_outputStarted = false;
}

void CdioDrive::complete(int flag)
{
    halt();
    // On success the position is set to the end exactly, whatever the last poll or sample count
    // reached.
    if (flag == CdNotifySuccessful)
        m_position = m_end;
    finishPlay(flag);
}

// --- digital playing --------------------------------------------------------------

void CdioDrive::startDigital(int first, int last)
{
    // The worker is created on the first digital play and kept across plays and close(), so its
    // thread and its open drive are reused.
    if (!m_worker)
        m_worker = std::make_unique<CdReadWorker>(m_device);
    m_feed = std::make_shared<CdPcmFeed>(last - first);
    m_outputStarted = false;
    m_audible = false;
    // The reader thread wakes this object through the event loop, once per
    // batch of pieces it read.
    const quint64 generation = m_generation;
    auto posted = std::make_shared<std::atomic<bool>>(false);
    m_feed->setWake([this, generation, posted] {
        // posted merges wakes, so at most one queued call per feed is pending at a time. It is
        // cleared before feedProgress() runs, so a wake that arrives during that call posts again.
        if (posted->exchange(true))
            return;
        QMetaObject::invokeMethod(
            this,
            [this, generation, posted] {
                posted->store(false);
                if (generation == m_generation)
                    feedProgress();
            },
            Qt::QueuedConnection);
    });
    // An empty play reads nothing. startOutput() finds zero samples and completes successfully.
    if (last == first) {
        m_feed->finish();
        feedProgress();
        return;
    }
    m_worker->start(m_feed, first, last - first);
}

void CdioDrive::feedProgress()
{
    if (!m_playing || !m_feed)
        return;
    if (m_feed->failed()) {
        qWarning("CD %s: %s", qPrintable(m_device), qPrintable(m_feed->error()));
        complete(CdNotifyFailure);
        return;
    }
    // Output starts once kPrerollSamples are buffered, or when the feed is finished with fewer, as
    // in a short play.
    if (!m_outputStarted && (m_feed->available() >= kPrerollSamples || m_feed->finished()))
        startOutput();
    // With a sound stream the end comes through its Drained event, so queued sound plays out
    // first.
    if (m_outputStarted && !m_audible && m_feed->exhausted())
        complete(CdNotifySuccessful);
}

void CdioDrive::startOutput()
{
    m_outputStarted = true;
    const Msf from = m_from;
    const Msf to = m_end;
    if (m_feed->totalSamples() == 0) {
        complete(CdNotifySuccessful);
        return;
    }
    const quint64 generation = m_generation;
    // The reporter receives a check that holds only while this play's generation is current.
    auto firstRead =
        firstSoundReporter(from, to, [this, generation] { return generation == m_generation; });
    m_feedDevice = std::make_shared<CdPcmFeedDevice>(m_feed, firstRead);
    m_feedDevice->open(QIODevice::ReadOnly);
    // Only Output::Automatic tries the sound module. Any other setting, a missing module or a
    // failed stream plays silently.
    if (m_output == Output::Automatic) {
        if (SoundOutputModule *output = soundOutputModule()) {
            m_sound = output->play(m_feedDevice, kCdSampleRate, 2,
                                   [this, generation](SoundStream::Event e) {
                                       if (generation == m_generation)
                                           soundEvent(int(e));
                                   });
        }
    }
    if (m_sound) {
        m_audible = true;
        return;
    }
    // Nobody listens: the samples are taken as the disc's time passes.
    m_audible = false;
    m_silentBase = 0;
    m_silentClock.start();
    m_silentTimer.start();
    // No device read marks the first sound here, so it is logged at once.
    logFirstSound(from, to);
}

void CdioDrive::silentTick()
{
    if (!m_playing || !m_feed)
        return;
    const qint64 due = m_silentClock.nsecsElapsed() * kCdSampleRate / 1000000000;
    // due is the samples the clock says have passed since m_silentBase; 0.5 s gives 22050 samples
    // at 44.1 kHz. Samples the reader has not yet delivered are taken on a later tick, so the
    // count catches up with the clock.
    const qint64 wanted = m_silentBase + due - m_feed->taken();
    if (wanted > 0)
        m_feed->take(nullptr, wanted);
    if (m_feed->exhausted())
        complete(CdNotifySuccessful);
}

void CdioDrive::soundEvent(int event)
{
    if (!m_playing || !m_sound || !m_feed)
        return;
    // Drained ends the play only once every sample has been read and taken.
    if (SoundStream::Event(event) == SoundStream::Event::Drained && m_feed->exhausted()) {
        complete(CdNotifySuccessful);
    } else if (SoundStream::Event(event) == SoundStream::Event::Failed) {
        // The sound server went away: go on silently, keeping the time.
        m_sound.reset();
        m_audible = false;
        // The silent clock starts from the samples already taken, for example 100000, so the
        // play's time keeps running from there.
        m_silentBase = m_feed->taken();
        m_silentClock.start();
        m_feedDevice.reset();
        m_silentTimer.start();
    }
}

} // namespace lyr
