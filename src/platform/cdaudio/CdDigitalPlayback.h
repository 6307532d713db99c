#pragma once

#include "CdAudioDevice.h"

#include <QIODevice>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace lyr {

class CdAudioReader;

// The samples of one digital play on their way from the reader thread to the
// sound output: the reader appends, the output takes from the front. Any
// thread may use it.
class CdPcmFeed
{
public:
    explicit CdPcmFeed(qint64 frames);

    qint64 totalSamples() const { return m_total; } // stereo samples of the whole play

    // Reader side.
    void append(const int16_t *values, qint64 samples);
    void finish();
    void fail(const QString &error);
    bool cancelled() const { return m_cancelled.load(); }

    // Output side.
    void cancel() { m_cancelled = true; }
    // Copies up to maxSamples stereo samples; returns how many.
    qint64 take(int16_t *out, qint64 maxSamples);
    qint64 available() const;
    qint64 taken() const;
    bool finished() const;
    bool failed() const;
    QString error() const;
    // All samples read and taken.
    bool exhausted() const;

    // Called by the reader after every piece (from the reader's thread).
    void setWake(std::function<void()> wake) { m_wake = std::move(wake); }
    void wake() const
    {
        if (m_wake)
            m_wake();
    }

private:
    mutable std::mutex m_mutex;
    std::vector<int16_t> m_values;
    qint64 m_total;
    qint64 m_read = 0;
    qint64 m_taken = 0;
    bool m_finished = false;
    bool m_failed = false;
    QString m_error;
    std::atomic<bool> m_cancelled{false};
    std::function<void()> m_wake;
};

// A thread that reads plays of a drive digitally into their feeds, one at a
// time: a new play cancels the one before. It keeps the drive open between
// plays, so the next item starts without opening it again, and once a play is
// read it goes on reading the disc beyond it into a cache (the next item of a
// list usually follows), so that the next play can sound at once.
class CdReadWorker
{
public:
    explicit CdReadWorker(const QString &device);
    ~CdReadWorker();
    CdReadWorker(const CdReadWorker &) = delete;
    CdReadWorker &operator=(const CdReadWorker &) = delete;

    // Reads frames [first, first + count) into the feed.
    void start(std::shared_ptr<CdPcmFeed> feed, int first, int count);
    // Lets go of the drive once the current play is over.
    void release();

    // Frames the reader reads between two looks at the feed (about 0.17 s);
    // the first piece of a play is smaller, so that it sounds soon.
    static constexpr int kPieceFrames = 13;
    static constexpr int kFirstPieceFrames = 4;
    // How far the reader reads on beyond a play, and how much it keeps.
    static constexpr int kReadAheadFrames = 150;
    static constexpr int kCacheFrames = 1500;

private:
    void run();
    // Frames [first, first + count) into out, from the cache where it has
    // them, read from the disc (and kept) otherwise.
    bool readFrames(CdAudioReader &reader, int first, int count, int16_t *out, QString *error);
    bool jobWaiting();

    QString m_device;
    std::mutex m_mutex;
    std::condition_variable m_wakeUp;
    std::shared_ptr<CdPcmFeed> m_job;
    int m_first = 0;
    int m_count = 0;
    bool m_release = false;
    bool m_quit = false;
    // The reader thread's own: the frames [m_cacheFirst, m_cacheFirst + n).
    int m_cacheFirst = 0;
    std::vector<int16_t> m_cache;
    std::thread m_thread;
};

// The sound output's view of a feed: 4 bytes per stereo sample. While the
// reader lags behind it gives silence rather than nothing, so the output never
// takes a gap for the end; the end comes when the feed is exhausted.
class CdPcmFeedDevice : public QIODevice
{
public:
    CdPcmFeedDevice(std::shared_ptr<CdPcmFeed> feed, std::function<void(qint64 atUs)> firstRead);

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override;
    qint64 underrunSamples() const { return m_underrun.load(); }

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    std::shared_ptr<CdPcmFeed> m_feed;
    std::function<void(qint64 atUs)> m_firstRead;
    std::atomic<qint64> m_underrun{0};
};

} // namespace lyr
