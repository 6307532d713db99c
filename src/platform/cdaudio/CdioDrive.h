#pragma once

#include "CdAudioDevice.h"

#include <QElapsedTimer>
#include <QTimer>
#include <cstdint>
#include <vector>

struct _CdIo;

namespace lyr {

// The identity a drive reports for a disc, from its table of contents: the
// sum over all tracks of minute << 16 | second << 8 | frame of each track's
// start (counted from the start of the disc, lead-in included). Discs with
// fewer than three tracks add the first track's frame and the distance from
// the first track to the lead-out in frames. `trackStarts` and `leadOut` are
// in frames from the start of the disc (150 for 00:02:00).
uint32_t cdIdentityFromToc(const std::vector<int> &trackStarts, int leadOut);

// A physical drive through libcdio: the drive plays the audio itself to its
// analog output (which is wired to the audiometer), and the end of a play is
// found by asking the drive for its sub-channel every 100 ms. libcdio is
// opened when the first drive is; without it there is no disc.
// Images that libcdio reads (CUE/BIN, TOC, NRG) give an identity but cannot
// play.
class CdioDrive : public CdAudioDevice
{
    Q_OBJECT

public:
    // "/dev/sr0", "sr0", an image file, or empty for the system's first drive.
    explicit CdioDrive(const QString &device, QObject *parent = nullptr);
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

private:
    bool readToc(std::vector<int> *starts, int *leadOut);
    void poll();
    void complete(int flag);

    QString m_device;
    _CdIo *m_cdio = nullptr;
    bool m_playing = false;
    bool m_seenPlaying = false;
    Msf m_end;
    qint64 m_expectedMilliseconds = 0;
    Msf m_position;
    QTimer m_pollTimer;
    QElapsedTimer m_sinceStart;
};

} // namespace lyr
