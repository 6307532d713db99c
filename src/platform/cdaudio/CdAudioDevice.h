#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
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

    // The device the setting "CDDevice" under "\Configuration" names: a folder
    // holding a virtual disc ("disc.json") or a changer of them ("inserted"),
    // otherwise a drive ("/dev/sr0", "sr0"; empty for the system's first drive).
    static std::unique_ptr<CdAudioDevice> create(const QString &name);
    static std::unique_ptr<CdAudioDevice> createConfigured();
    static QString configuredName();

Q_SIGNALS:
    // The completion notice of a play with notification.
    void notified(int flags);

protected:
    explicit CdAudioDevice(QObject *parent = nullptr);

    // Bookkeeping of the one pending notification, shared by the backends.
    // beginPlay settles the notice of a play that is replaced.
    void beginPlay(CdNotify notify);
    // Ends the pending notice with the given flag (nothing when none is pending).
    void finishPlay(int flag);
    bool notifyPending() const { return m_notifyPending; }

private:
    void post(int flags);

    bool m_notifyPending = false;
};

} // namespace lyr
