/*
 * CdReadWorker's thread reads frames through CdAudioReader into a CdPcmFeed. The output side
 * drains that feed through CdPcmFeedDevice, or takes samples directly. The feed is a growing
 * vector with two counters: m_read counts samples appended and m_taken counts samples handed out,
 * and both stay within m_total. Every feed access holds its mutex except the atomic cancel flag.
 * start() hands a job to the thread through m_job under m_mutex and a condition variable. Between
 * jobs the thread reads ahead into a frame cache, which readFrames() consults first, so a play
 * that continues where the last one ended begins from memory.
 */
#include "CdDigitalPlayback.h"

#include "CdAudioReader.h"

#include <algorithm>
#include <cstring>

namespace lyr {

// --- CdPcmFeed ------------------------------------------------------------------

CdPcmFeed::CdPcmFeed(qint64 frames)
    : m_total(frames * kCdSamplesPerFrame)
{
    // Reserves two values per stereo sample for the whole play up front; a negative frame count
    // reserves nothing.
    m_values.reserve(size_t(std::max<qint64>(0, m_total)) * 2);
}

void CdPcmFeed::append(const int16_t *values, qint64 samples)
{
    std::lock_guard lock(m_mutex);
    // Appends are clamped to what the play still lacks. For example, with total 5880 and 5000
    // already read, an append of 1000 keeps 880 and drops the surplus.
    samples = std::min(samples, m_total - m_read);
    if (samples <= 0)
        return;
    // Nothing is ever removed from the front. take() only moves m_taken forward, so the vector
    // ends up holding the whole play.
    m_values.insert(m_values.end(), values, values + 2 * samples);
    m_read += samples;
}

void CdPcmFeed::finish()
{
    std::lock_guard lock(m_mutex);
    m_finished = true;
}

void CdPcmFeed::fail(const QString &error)
{
    std::lock_guard lock(m_mutex);
    // A failure also finishes the feed, so exhausted() and the device both see an end.
    m_failed = true;
    m_finished = true;
    m_error = error;
}

qint64 CdPcmFeed::take(int16_t *out, qint64 maxSamples)
{
    std::lock_guard lock(m_mutex);
    // Only samples that were appended but not yet taken can be handed out. The result is 0 while
    // the reader lags or once everything has been taken.
    const qint64 n = std::min(maxSamples, m_read - m_taken);
    if (n <= 0)
        return 0;
    // A null out skips the copy but still advances m_taken; the drive's silent clock consumes
    // samples this way. Each stereo sample is 4 bytes.
    if (out)
        std::memcpy(out, m_values.data() + 2 * m_taken, size_t(n) * 4);
    m_taken += n;
    return n;
}

qint64 CdPcmFeed::available() const
{
    std::lock_guard lock(m_mutex);
    return m_read - m_taken;
}

qint64 CdPcmFeed::taken() const
{
    std::lock_guard lock(m_mutex);
    return m_taken;
}

bool CdPcmFeed::finished() const
{
    std::lock_guard lock(m_mutex);
    return m_finished;
}

bool CdPcmFeed::failed() const
{
    std::lock_guard lock(m_mutex);
    return m_failed;
}

QString CdPcmFeed::error() const
{
    std::lock_guard lock(m_mutex);
    return m_error;
}

bool CdPcmFeed::exhausted() const
{
    std::lock_guard lock(m_mutex);
    // finished alone is not the end, because samples that were read but not yet taken remain.
    return m_finished && m_taken >= m_read;
}

// --- CdReadWorker -----------------------------------------------------------------

CdReadWorker::CdReadWorker(const QString &device)
    : m_device(device)
{
    // The thread is started in the body, after every member exists, and runs until the destructor
    // sets m_quit.
    m_thread = std::thread([this] { run(); });
}

CdReadWorker::~CdReadWorker()
{
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
        if (m_job)
            m_job->cancel();
    }
    m_wakeUp.notify_all();
    // join() waits until run() next takes the lock and sees m_quit. A play being read first
    // finishes its current piece loop.
    m_thread.join();
}

void CdReadWorker::start(std::shared_ptr<CdPcmFeed> feed, int first, int count)
{
    {
        std::lock_guard lock(m_mutex);
        // A play not yet picked up by the thread is cancelled and replaced. A play already being
        // read stops only when its own feed is cancelled.
        if (m_job)
            m_job->cancel();
        m_job = std::move(feed);
        m_first = first;
        m_count = count;
    }
    m_wakeUp.notify_all();
}

void CdReadWorker::release()
{
    {
        std::lock_guard lock(m_mutex);
        // run() honours a release only when no job waits. A start() after release() is still read
        // with the drive open, and the drive closes on the next pass.
        m_release = true;
    }
    m_wakeUp.notify_all();
}

bool CdReadWorker::jobWaiting()
{
    std::lock_guard lock(m_mutex);
    return m_job != nullptr || m_quit || m_release;
}

bool CdReadWorker::readFrames(CdAudioReader &reader, int first, int count, int16_t *out,
                              QString *error)
{
    constexpr size_t kValues = CdAudioReader::kValuesPerFrame;
    const int cached = int(m_cache.size() / kValues);
    // What the cache holds of the range.
    if (first >= m_cacheFirst && first < m_cacheFirst + cached) {
        // Only a cache hit at the start of the range is used. For example, with cache [1000,1500),
        // a request for 200 frames at 1400 copies 100 frames from memory and reads 1500..1599 from
        // the disc. A range that starts before the cache is read entirely from the disc.
        const int n = std::min(count, m_cacheFirst + cached - first);
        std::memcpy(out, m_cache.data() + size_t(first - m_cacheFirst) * kValues,
                    sizeof(int16_t) * size_t(n) * kValues);
        first += n;
        count -= n;
        out += size_t(n) * kValues;
    }
    if (count <= 0)
        return true;
    if (!reader.read(first, count, out, error))
        return false;
    // Kept when it continues the cache, else it starts a new one.
    if (first != m_cacheFirst + int(m_cache.size() / kValues)) {
        // After a partial hit, first is the frame just past the cache, so the new frames append
        // (1500 continues [1000,1500)). Any other start discards the cache.
        m_cache.clear();
        m_cacheFirst = first;
    }
    m_cache.insert(m_cache.end(), out, out + size_t(count) * kValues);
    const size_t limit = size_t(kCacheFrames) * kValues;
    if (m_cache.size() > limit) {
        // The cache is trimmed from the front to kCacheFrames frames. For example, 1513 frames
        // held drops 13 frames, or 13 × 1176 values, and m_cacheFirst moves up by 13.
        const size_t drop = (m_cache.size() - limit) / kValues * kValues;
        m_cache.erase(m_cache.begin(), m_cache.begin() + qsizetype(drop));
        m_cacheFirst += int(drop / kValues);
    }
    return true;
}

void CdReadWorker::run()
{
    CdAudioReader reader(m_device);
    // One buffer, sized for the larger piece, is reused for every read.
    std::vector<int16_t> piece(size_t(kPieceFrames) * CdAudioReader::kValuesPerFrame);
    // Reading ahead covers [aheadFrom, aheadUntil); -1 stops it.
    int aheadFrom = -1; // where reading on beyond the last play continues
    int aheadUntil = -1;
    for (;;) {
        std::shared_ptr<CdPcmFeed> feed;
        int first = 0;
        int count = 0;
        {
            std::unique_lock lock(m_mutex);
            // With nothing to do the reader reads on; a play stops it.
            if (!m_job && !m_quit && !m_release && aheadFrom >= 0 && aheadFrom < aheadUntil) {
                lock.unlock();
                QString ignored;
                // Reading ahead goes one piece at a time and rechecks the lock between pieces, so
                // a start(), release() or quit waits at most one piece. Its errors are ignored.
                const int n = std::min(kPieceFrames, aheadUntil - aheadFrom);
                // A read beyond the disc's end or a scratch ends the reading on.
                if (readFrames(reader, aheadFrom, n, piece.data(), &ignored))
                    aheadFrom += n;
                else
                    aheadFrom = -1;
                continue;
            }
            // The thread sleeps only when no read-ahead remains.
            m_wakeUp.wait(lock, [this] { return m_quit || m_job || m_release; });
            if (m_quit)
                return;
            // A release while a play waits is put off. m_release stays set, so it takes effect
            // after that play is read.
            if (m_release && !m_job) {
                m_release = false;
                lock.unlock();
                reader.close();
                m_cache.clear();
                aheadFrom = -1;
                continue;
            }
            feed = std::move(m_job);
            m_job.reset();
            // first and count are copied under the lock, together with the job, so a concurrent
            // start() cannot mix two plays.
            first = m_first;
            count = m_count;
        }
        QString error;
        int done = 0;
        while (done < count && !feed->cancelled()) {
            // Cancellation is checked once per piece. A play of 30 frames is read as pieces of 4,
            // 13 and 13.
            const int n = std::min(done == 0 ? kFirstPieceFrames : kPieceFrames, count - done);
            if (!readFrames(reader, first + done, n, piece.data(), &error)) {
                // The drive may have been reopened meanwhile (another disc):
                // the next play opens the reader afresh.
                reader.close();
                m_cache.clear();
                feed->fail(error);
                break;
            }
            feed->append(piece.data(), qint64(n) * kCdSamplesPerFrame);
            done += n;
            feed->wake();
        }
        // A cancelled play is finished too, so its feed ends.
        if (!feed->failed())
            feed->finish();
        feed->wake();
        // Reading ahead resumes where this play stopped and runs to 150 frames past its end. For
        // example, a fully read play [150,16000) gives aheadFrom 16000 and aheadUntil 16150. A
        // failed play stops reading ahead.
        aheadFrom = feed->failed() ? -1 : first + done;
        aheadUntil = first + count + kReadAheadFrames;
    }
}

// --- CdPcmFeedDevice -------------------------------------------------------------

CdPcmFeedDevice::CdPcmFeedDevice(std::shared_ptr<CdPcmFeed> feed,
                                 std::function<void(qint64 atUs)> firstRead)
    : m_feed(std::move(feed))
    , m_firstRead(std::move(firstRead))
{}

qint64 CdPcmFeedDevice::bytesAvailable() const
{
    // Reports the play's whole remaining length, including samples not yet read. readData() fills
    // the gap with silence while the reader lags.
    return (m_feed->totalSamples() - m_feed->taken()) * 4 + QIODevice::bytesAvailable();
}

qint64 CdPcmFeedDevice::readData(char *data, qint64 maxSize)
{
    // Only whole stereo samples are read: a request of 4003 bytes asks for 1000 samples.
    const qint64 wanted = maxSize / 4;
    if (wanted <= 0)
        return 0;
    const qint64 n = m_feed->take(reinterpret_cast<int16_t *>(data), wanted);
    // m_firstRead fires once, on the first call that delivers real samples, with the current clock
    // time.
    if (n > 0 && m_firstRead) {
        m_firstRead(cdClockUs());
        m_firstRead = nullptr;
    }
    // Before the feed is finished, an empty feed gives silence; once it is finished, an empty feed
    // returns 0, which signals the end.
    if (n > 0 || m_feed->finished())
        return n * 4;
    // The reader lags behind: a little silence, at most 10 ms.
    const qint64 gap = std::min<qint64>(wanted, kCdSampleRate / 100);
    // A hundredth of kCdSampleRate, which is 441 samples or 1764 bytes at 44.1 kHz. The silence is
    // not taken from the feed, so the play position does not move.
    std::memset(data, 0, size_t(gap) * 4);
    m_underrun += gap;
    return gap * 4;
}

} // namespace lyr
