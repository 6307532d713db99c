#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

namespace lyr {

// A position on an audio CD: minute, second and frame (75 frames a second),
// counted from the start of the disc including the two-second lead-in, as the
// drive's table of contents has it.
struct Msf
{
    int minute = 0;
    int second = 0;
    int frame = 0;

    int totalFrames() const { return (minute * 60 + second) * 75 + frame; }
    static Msf fromFrames(int frames);
    // "mm:ss:ff"
    QString toString() const;
    static bool parse(const QString &text, Msf *out);
    bool operator==(const Msf &) const = default;
};

inline constexpr int kCdFramesPerSecond = 75;
inline constexpr int kCdSampleRate = 44100;
inline constexpr int kCdSamplesPerFrame = kCdSampleRate / kCdFramesPerSecond; // 588

// Flags of a completion notice, with the values the multimedia layer of the
// workstation always used for them.
enum CdNotifyFlag : int {
    CdNotifySuccessful = 1, // played to the end
    CdNotifySuperseded = 2, // a new play with notification replaced it
    CdNotifyAborted = 4,    // stopped, closed, or replaced by a play without notification
    CdNotifyFailure = 8,    // the drive gave up
};

enum class CdNotify { Without, With };

// How a physical drive's audio reaches the audiometer: the drive plays it to
// its own analog output, or the program reads it digitally and plays it
// through the sound output (the line-out that feeds the audiometer's CD
// input). Most computers today have no analog path from the drive.
enum class CdPlayback { Analog, Digital };

// Result of a command. Only the value of NotifyOnAutoOpen is fixed: callers
// answer it by opening the device and playing again.
enum class CdResult : int {
    Ok = 0,
    NoDisc = 1,      // no drive, no disc, or an unreadable disc description
    OutOfRange = 2,  // a position before the first track, past the disc or end before start
    Unsupported = 3, // the drive cannot play audio itself
    DeviceError = 4, // the drive refused the command
    NotifyOnAutoOpen = 300,
};

// One line of a device's play log: what was asked of it and what it
// reported, at a time of the monotonic clock (microseconds, comparable between
// devices). Tests read it to follow plays without sound; the workstation keeps
// the last entries for a look after the fact.
struct CdPlayLogEntry
{
    enum class Kind {
        Play,       // from, to, notify, result
        Stop,       //
        Open,       // result
        Close,      //
        Notice,     // flags, as delivered to the listener
        FirstSound, // the output took the first samples of the play from .. to
    };
    Kind kind = Kind::Play;
    qint64 atUs = 0;
    Msf from;
    Msf to;
    CdNotify notify = CdNotify::Without;
    CdResult result = CdResult::Ok;
    int flags = 0;

    // "play 00:03:00 00:03:20 notify -> 0", "notice 1", ...
    QString toString() const;
};

// Microseconds of the monotonic clock the play logs use.
qint64 cdClockUs();

// The CD audio device the speech tests play their items through: a drive
// that plays audio itself, or a virtual disc. All calls and every completion
// notice happen in the thread that owns the object; a notice is delivered
// through the event loop, so it never arrives inside the call that caused it.
//
// A play with notification reports exactly once: successful at its natural
// end, superseded when another play with notification replaces it, aborted by
// stop, close or a play without notification, failure when the drive gives up.
class CdAudioDevice : public QObject
{
    Q_OBJECT

public:
    ~CdAudioDevice() override;

    // "open": needed before a play with notification.
    virtual CdResult open() = 0;
    // "close": aborts what is playing.
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // "info identity": the disc's identity as a decimal number in text form,
    // empty without a disc or on any error. Works without open().
    virtual QString identity() = 0;
    // "play from .. to ..": a running play ends at once (see the class
    // comment). Playing on a closed device opens it, except that a play with
    // notification then fails with NotifyOnAutoOpen.
    virtual CdResult play(const Msf &from, const Msf &to, CdNotify notify) = 0;
    // "stop"
    virtual CdResult stop() = 0;
    // "status position"; the end position after a play that completed.
    virtual Msf position() = 0;
    virtual bool isPlaying() const = 0;

    // The last entries of what was played and notified (at most
    // kPlayLogSize, oldest first).
    const QList<CdPlayLogEntry> &playLog() const { return m_playLog; }
    void clearPlayLog() { m_playLog.clear(); }
    static constexpr int kPlayLogSize = 4096;

    // A device of its own for the name: a folder holding a virtual disc
    // ("disc.json") or a changer of them ("inserted"), otherwise a drive
    // ("/dev/sr0", "sr0", an image file; empty for the system's first drive)
    // that plays the given way.
    static std::unique_ptr<CdAudioDevice> create(const QString &name,
                                                 CdPlayback playback = CdPlayback::Analog);
    // A user of the process's one device that the settings name ("CDDevice"
    // and "CDDigitalPlayback" under "\Configuration"); see SharedCdAudioDevice.
    static std::unique_ptr<CdAudioDevice> createConfigured();
    static QString configuredName();
    // "CDDigitalPlayback": 1 (the default) reads a physical disc digitally,
    // 0 lets the drive play to its analog output.
    static CdPlayback configuredPlayback();

Q_SIGNALS:
    // The completion notice of a play with notification.
    void notified(int flags);
    // A new line of the play log.
    void logged(const CdPlayLogEntry &entry);

protected:
    explicit CdAudioDevice(QObject *parent = nullptr);

    void log(CdPlayLogEntry entry);
    void logPlay(const Msf &from, const Msf &to, CdNotify notify, CdResult result);
    void logFirstSound(const Msf &from, const Msf &to, qint64 atUs = 0);
    // For the sound output, which may read in a thread of its own: called
    // with the time when the output took the first samples of the play from ..
    // to, it logs that later in this object's thread, unless the device is
    // gone or current() says the play has been replaced meanwhile.
    std::function<void(qint64 atUs)> firstSoundReporter(const Msf &from, const Msf &to,
                                                        std::function<bool()> current);

    // Bookkeeping of the one pending notification, shared by the backends.
    // beginPlay settles the notice of a play that is replaced.
    void beginPlay(CdNotify notify);
    // Ends the pending notice with the given flag (nothing when none is pending).
    void finishPlay(int flag);
    bool notifyPending() const { return m_notifyPending; }

private:
    void post(int flags);

    bool m_notifyPending = false;
    QList<CdPlayLogEntry> m_playLog;
};

} // namespace lyr
