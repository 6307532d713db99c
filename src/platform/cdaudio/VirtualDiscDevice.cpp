/*
 * Plays a virtual disc folder as a CD drive. loadDisc() re-reads the description only when the
 * resolved folder or the description's modification time has changed, and builds a renderer for
 * it. startPlay() checks the range, halts any earlier play and wraps the renderer in a
 * VirtualDiscStream covering the requested samples. That stream either feeds the sound output, or
 * a 10 ms timer advances it against an elapsed clock, so time passes at the disc's rate in both
 * cases. Generation counters make callbacks that belong to an earlier play or sound stream be
 * ignored.
 */
#include "VirtualDiscDevice.h"

#include "VirtualDisc.h"

#include <QDir>
#include <QFileInfo>
#include <QIODevice>
#include <algorithm>
#include <functional>
#include <vector>

namespace lyr {

// The sound of one play, from its first to its last sample, as a readable
// device for the sound output (4 bytes per stereo frame).
class VirtualDiscStream : public QIODevice
{
public:
    // firstRead is called (from the thread that reads) with the clock's time
    // when the output takes the first samples.
    VirtualDiscStream(std::shared_ptr<VirtualDiscRenderer> renderer, qint64 first, qint64 end,
                      std::function<void(qint64 atUs)> firstRead = {})
        : m_renderer(std::move(renderer))
        , m_next(first)
        , m_end(end)
        , m_firstRead(std::move(firstRead))
    {}

    // Absolute position, in stereo frames, of the next frame the stream will produce; the silent
    // output reads it to know where to continue.
    qint64 next() const { return m_next; }
    bool exhausted() const { return m_next >= m_end; }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override
    {
        // Each remaining stereo frame is 4 bytes (two 16-bit samples), so 1000 frames left report
        // 4000 bytes plus whatever QIODevice has buffered.
        return (m_end - m_next) * 4 + QIODevice::bytesAvailable();
    }

    // Moves on by `frames` without anyone listening.
    void skip(qint64 frames)
    {
        std::vector<int16_t> scratch;
        while (frames > 0 && !exhausted()) {
            // Rendered and discarded in chunks of at most 4096 frames, capped at the play's end,
            // so the scratch buffer never exceeds 16 KiB however far the clock has run.
            const qint64 n = std::min<qint64>({frames, m_end - m_next, 4096});
            scratch.resize(size_t(2 * n));
            m_renderer->render(m_next, n, scratch.data());
            m_next += n;
            frames -= n;
        }
    }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        // maxSize is rounded down to whole frames: 4102 bytes give 1025 frames. At the end, 0 is
        // returned and nothing is reported.
        const qint64 frames = std::min(maxSize / 4, m_end - m_next);
        if (frames <= 0)
            return 0;
        // Fires once, on the first read that yields frames, with the clock time at that moment;
        // cleared so later reads stay silent.
        if (m_firstRead) {
            m_firstRead(cdClockUs());
            m_firstRead = nullptr;
        }
        m_renderer->render(m_next, frames, reinterpret_cast<int16_t *>(data));
        m_next += frames;
        return frames * 4;
    }
    // Writing always fails, so the device is read-only.
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    std::shared_ptr<VirtualDiscRenderer> m_renderer;
    qint64 m_next;
    qint64 m_end;
    std::function<void(qint64 atUs)> m_firstRead;
};

VirtualDiscDevice::VirtualDiscDevice(const QString &folder, Output output, QObject *parent)
    : CdAudioDevice(parent)
    , m_folder(folder)
    , m_output(output)
{
    // A short, precise interval lets the silent output advance in small steps and notice the end
    // within about 10 ms of the real time.
    m_silentTimer.setInterval(10);
    m_silentTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_silentTimer, &QTimer::timeout, this, &VirtualDiscDevice::silentTick);
}

VirtualDiscDevice::~VirtualDiscDevice()
{
    // Stops the timer and releases the sound device and stream before the members go.
    halt();
}

bool VirtualDiscDevice::loadDisc()
{
    // Resolved again on every call, so a changer that names another inserted disc is seen at the
    // next command. An empty result drops the cached disc.
    const QString folder = VirtualDisc::discFolder(m_folder);
    if (folder.isEmpty()) {
        m_disc.reset();
        m_discFolder.clear();
        return false;
    }
    const QDateTime modified =
        QFileInfo(QDir(folder).filePath(QLatin1String(VirtualDisc::kDescriptionFile)))
            .lastModified();
    // The cached disc is reused only for the same folder with an unchanged modification time;
    // editing the description forces a reload.
    if (m_disc && folder == m_discFolder && modified == m_discModified)
        return true;
    try {
        auto disc = std::make_unique<VirtualDisc>(VirtualDisc::load(folder));
        // Replacing m_renderer leaves a running stream on the old renderer, which it keeps alive
        // through its own shared pointer.
        m_renderer = std::make_shared<VirtualDiscRenderer>(*disc, folder);
        m_disc = std::move(disc);
        m_discFolder = folder;
        m_discModified = modified;
        return true;
    } catch (const EVirtualDisc &) {
        // An unreadable description is a disc the drive cannot read.
        m_disc.reset();
        // Clearing the folder makes the next command try the load again.
        m_discFolder.clear();
        return false;
    }
}

CdResult VirtualDiscDevice::open()
{
    // Opening only marks the device and logs; the disc is read when a command needs it.
    m_open = true;
    CdPlayLogEntry entry;
    entry.kind = CdPlayLogEntry::Kind::Open;
    log(entry);
    return CdResult::Ok;
}

void VirtualDiscDevice::close()
{
    halt();
    // halt() keeps the position, then the play ends with the aborted flag before the device counts
    // as closed.
    finishPlay(CdNotifyAborted);
    m_open = false;
    CdPlayLogEntry entry;
    entry.kind = CdPlayLogEntry::Kind::Close;
    log(entry);
}

QString VirtualDiscDevice::identity()
{
    // Loads the disc on demand; an empty string means no readable disc.
    return loadDisc() ? m_disc->identity : QString();
}

CdResult VirtualDiscDevice::play(const Msf &from, const Msf &to, CdNotify notify)
{
    const CdResult result = startPlay(from, to, notify);
    // Every attempt is logged with its result, refusals included.
    logPlay(from, to, notify, result);
    return result;
}

CdResult VirtualDiscDevice::startPlay(const Msf &from, const Msf &to, CdNotify notify)
{
    if (!loadDisc())
        return CdResult::NoDisc;
    const int first = from.totalFrames();
    const int last = to.totalFrames();
    if (last < first)
        return CdResult::OutOfRange;
    // Only a disc with tracks bounds the range: a play from frame 100 on a disc whose first track
    // starts at frame 150 is OutOfRange, as is one ending after the lead-out.
    if (!m_disc->tracks.empty() &&
        (first < m_disc->tracks.front().totalFrames() || last > m_disc->leadOut.totalFrames()))
        return CdResult::OutOfRange;
    if (!m_open) {
        // A closed device opens itself for a play, except when a notify is asked for; then nothing
        // plays.
        if (notify == CdNotify::With)
            return CdResult::NotifyOnAutoOpen;
        m_open = true;
    }
    // The earlier play is halted, keeping its position, before the new one begins.
    halt();
    beginPlay(notify);
    m_position = from;
    // An empty range completes at once at `to`, without a stream.
    if (first == last) {
        m_position = to;
        finishPlay(CdNotifySuccessful);
        return CdResult::Ok;
    }
    m_startSample = qint64(first) * kCdSamplesPerFrame;
    m_endSample = qint64(last) * kCdSamplesPerFrame;
    // The reporter checks this generation, so a first read that arrives after another play has
    // started is not reported.
    const quint64 play = ++m_playGeneration;
    auto firstRead =
        firstSoundReporter(from, to, [this, play] { return play == m_playGeneration; });
    m_stream =
        std::make_shared<VirtualDiscStream>(m_renderer, m_startSample, m_endSample, firstRead);
    m_stream->open(QIODevice::ReadOnly);
    m_playing = true;
    if (m_output == Output::Automatic)
        startAudible();
    else
        startSilent();
    return CdResult::Ok;
}

CdResult VirtualDiscDevice::stop()
{
    halt();
    finishPlay(CdNotifyAborted);
    CdPlayLogEntry entry;
    entry.kind = CdPlayLogEntry::Kind::Stop;
    log(entry);
    return CdResult::Ok;
}

Msf VirtualDiscDevice::position()
{
    if (!m_playing || !m_stream)
        return m_position;
    qint64 sample = m_silentSample;
    // Measured from what the sound output has processed: 2 000 000 µs give 88 200 samples after
    // the start at 44.1 kHz. The result is capped at the end and truncated to whole disc frames.
    if (m_audible && m_sound)
        sample = std::min(m_endSample,
                          m_startSample + m_sound->processedUSecs() * kCdSampleRate / 1000000);
    return Msf::fromFrames(int(sample / kCdSamplesPerFrame));
}

void VirtualDiscDevice::startSilent()
{
    m_audible = false;
    // Starting from the stream's read position, not the play's start, lets a switch after a sound
    // failure continue where reading got to.
    m_silentBase = m_stream->next();
    m_silentSample = m_silentBase;
    m_clock.start();
    m_silentTimer.start();
    // The first sound is logged here only when nothing has been read yet, not on a switch in
    // mid-play.
    if (m_silentBase == m_startSample)
        logFirstSound(Msf::fromFrames(int(m_startSample / kCdSamplesPerFrame)),
                      Msf::fromFrames(int(m_endSample / kCdSamplesPerFrame)));
}

void VirtualDiscDevice::silentTick()
{
    if (!m_playing || !m_stream)
        return;
    // Target = base + elapsed ns × rate / 10⁹, capped at the end: 250 ms after the start gives
    // base + 11 025. A target behind the stream makes skip() do nothing.
    const qint64 target =
        std::min(m_endSample, m_silentBase + m_clock.nsecsElapsed() * kCdSampleRate / 1000000000);
    m_stream->skip(target - m_stream->next());
    m_silentSample = m_stream->next();
    if (m_stream->exhausted())
        complete(CdNotifySuccessful);
}

void VirtualDiscDevice::startAudible()
{
    SoundOutputModule *output = soundOutputModule();
    // Bumped before play(), so events from an earlier sound stream fail the generation check.
    const quint64 generation = ++m_soundGeneration;
    std::unique_ptr<SoundStream> sound;
    if (output)
        sound = output->play(m_stream, kCdSampleRate, 2, [this, generation](SoundStream::Event e) {
            if (generation == m_soundGeneration)
                soundEvent(e);
        });
    // Without a module, or when play() gives no stream, the play goes on silently.
    if (!sound) {
        startSilent();
        return;
    }
    m_sound = std::move(sound);
    m_audible = true;
}

void VirtualDiscDevice::soundEvent(SoundStream::Event event)
{
    if (!m_playing || !m_sound)
        return;
    // A drain counts as the end only once the stream is exhausted; an earlier drain, when the
    // output ran short, is ignored.
    if (event == SoundStream::Event::Drained && m_stream->exhausted()) {
        complete(CdNotifySuccessful);
    } else if (event == SoundStream::Event::Failed) {
        // The sound server went away: go on silently, keeping the time.
        m_sound.reset();
        startSilent();
    }
}

void VirtualDiscDevice::halt()
{
    // Read before m_playing is cleared, because position() needs the live stream and sound.
    if (m_playing)
        m_position = position();
    m_playing = false;
    m_silentTimer.stop();
    // The sound device goes when control returns to the event loop, keeping
    // the stream it reads until then.
    m_sound.reset();
    m_stream.reset();
}

void VirtualDiscDevice::complete(int flag)
{
    const Msf end = Msf::fromFrames(int(m_endSample / kCdSamplesPerFrame));
    halt();
    if (flag == CdNotifySuccessful)
        m_position = end;
    finishPlay(flag);
}

} // namespace lyr
