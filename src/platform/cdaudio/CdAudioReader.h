#pragma once

#include <QString>
#include <cstdint>
#include <vector>

struct _CdIo;
struct cdrom_drive_s;
struct cdrom_paranoia_s;

namespace lyr {

// The path libcdio opens for a device name: "sr0" is "/dev/sr0", a path stays
// as it is, an empty name is the system's first drive.
QString cdDevicePath(const QString &name);

// Reads the sound of a disc digitally, through libcdio's paranoia reader,
// which re-reads and compares overlapping stretches until the samples agree:
// from a drive, or from an image libcdio understands (CUE/BIN, TOC, NRG).
// Samples are 16-bit stereo, left first, 588 per frame (1/75 s).
//
// Blocking and not thread-safe: one thread uses a reader at a time. A reader
// keeps the drive open until close() or its destruction.
class CdAudioReader
{
public:
    explicit CdAudioReader(const QString &device);
    ~CdAudioReader();
    CdAudioReader(const CdAudioReader &) = delete;
    CdAudioReader &operator=(const CdAudioReader &) = delete;

    QString devicePath() const { return m_device; }

    // Opens the drive and the reader; false with the reason.
    bool open(QString *error);
    bool isOpen() const { return m_paranoia != nullptr; }
    void close();

    // Start of every track and the lead-out, in frames from the start of the
    // disc (150 for 00:02:00). Opens the reader when needed.
    bool tableOfContents(std::vector<int> *starts, int *leadOut, QString *error);

    // The frames [first, first + count) into out (count * 1176 values).
    // Opens the reader when needed; false with the reason on a position off
    // the disc or a read the drive cannot complete.
    bool read(int first, int count, int16_t *out, QString *error);

    static constexpr int kValuesPerFrame = 2 * 588;
    static constexpr int kLeadIn = 150; // frames before the first sector

private:
    QString m_device;
    _CdIo *m_cdio = nullptr;
    cdrom_drive_s *m_drive = nullptr;
    cdrom_paranoia_s *m_paranoia = nullptr;
    int m_next = -1; // frame the reader stands at, -1 after a seek is needed
};

} // namespace lyr
