#pragma once

#include "CdAudioDevice.h"

#include <QElapsedTimer>
#include <QTimer>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

struct _CdIo;

namespace lyr {

class CdPcmFeed;
class CdPcmFeedDevice;
class CdReadWorker;
class SoundStream;

// The identity a drive reports for a disc, from its table of contents: the
// sum over all tracks of minute << 16 | second << 8 | frame of each track's
// start (counted from the start of the disc, lead-in included). Discs with
// fewer than three tracks add the first track's frame and the distance from
// the first track to the lead-out in frames. `trackStarts` and `leadOut` are
// in frames from the start of the disc (150 for 00:02:00).
uint32_t cdIdentityFromToc(const std::vector<int> &trackStarts, int leadOut);

// A physical drive (or a disc image) through libcdio, opened when the first
// drive is; without libcdio there is no disc.
//
// Analog: the drive plays the audio itself to its analog output (wired to
// the audiometer), and the end of a play is found by asking the drive for its
// sub-channel every 100 ms. Images cannot play this way.
//
// Digital: a thread of its own reads the range through libcdio's paranoia
// reader, and the samples go to the sound output (see SoundOutput.h), whose
// line-out feeds the audiometer's CD input. Playing starts once the first
// 50 ms are read (the reader reads on beyond each play, so the next item of
// a list is usually there already); the notice of success comes when the
// output has played the last sample. Without a sound output (or when asked to be silent) the
// samples are taken in real time without being heard, so notices still come
// as the disc's time passes. A read error ends the play with a failure notice.
class CdioDrive : public CdAudioDevice
{
    Q_OBJECT

public:
    enum class Output { Automatic, Silent };

    // "/dev/sr0", "sr0", an image file, or empty for the system's first drive.
    explicit CdioDrive(const QString &device, CdPlayback playback = CdPlayback::Analog,
                       QObject *parent = nullptr);
    ~CdioDrive() override;

    CdResult open() override;
    void close() override;
    bool isOpen() const override { return m_cdio != nullptr; }
    QString identity() override;
    CdResult play(const Msf &from, const Msf &to, CdNotify notify) override;
    CdResult stop() override;
    Msf position() override;
    bool isPlaying() const override { return m_playing; }

    QString deviceName() const { return m_device; }
    CdPlayback playback() const { return m_playback; }
    // Digital plays only: heard through the sound output, or silent.
    void setOutput(Output output) { m_output = output; }
    // Whether the current or last digital play went to a sound device.
    bool playsAudibly() const { return m_audible; }

    // Samples read before a digital play starts to sound (about 50 ms).
    static constexpr int kPrerollSamples = 4 * kCdSamplesPerFrame;

private:
    CdResult startPlay(const Msf &from, const Msf &to, CdNotify notify);
    bool readToc(std::vector<int> *starts, int *leadOut);
    void poll();
    void complete(int flag);
    void halt();
    // Digital playing.
    void startDigital(int first, int last);
    void feedProgress();
    void startOutput();
    void silentTick();
    void soundEvent(int event);

    QString m_device;
    CdPlayback m_playback;
    Output m_output = Output::Automatic;
    _CdIo *m_cdio = nullptr;
    bool m_playing = false;
    bool m_seenPlaying = false;
    Msf m_from;
    Msf m_end;
    qint64 m_expectedMilliseconds = 0;
    Msf m_position;
    QTimer m_pollTimer;
    QElapsedTimer m_sinceStart;

    std::unique_ptr<CdReadWorker> m_worker;
    std::shared_ptr<CdPcmFeed> m_feed;
    std::shared_ptr<CdPcmFeedDevice> m_feedDevice;
    std::unique_ptr<SoundStream> m_sound;
    bool m_outputStarted = false;
    bool m_audible = false;
    quint64 m_generation = 0;
    std::shared_ptr<std::atomic<bool>> m_wakePosted;
    QTimer m_silentTimer;
    QElapsedTimer m_silentClock;
    qint64 m_silentBase = 0;
};

} // namespace lyr
