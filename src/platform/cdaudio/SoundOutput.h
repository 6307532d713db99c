#pragma once

#include <QString>
#include <QUrl>
#include <QtPlugin>
#include <functional>
#include <memory>

class QIODevice;

namespace lyr {

// The machine's sound output. Playing through it takes Qt Multimedia and the
// sound server's client library, which are large and needed only when
// something is actually heard (a virtual disc, the About box's clicks), so
// they live in a module of their own, "lyrsoundoutput", that is loaded on the
// first audible play. Programs built without it (or with it removed) stay
// silent and say so once in their log.
//
// The classes here are plain interfaces: the module implements them and uses
// no symbol of the program, the program uses none of the module.

// One stream of 16-bit PCM on its way to the sound device.
class SoundStream
{
public:
    enum class Event {
        Drained, // everything the source gave has been played (at its end, or
                 // when it fell behind)
        Failed,  // the sound server went away or refused the stream
    };
    using EventHandler = std::function<void(Event)>;

    // Stops playing. The device goes once control is back in the event loop
    // (the stream may be destroyed inside its own event handler); the source
    // stays alive until then.
    virtual ~SoundStream() = default;
    // Microseconds of sound the device has played so far.
    virtual qint64 processedUSecs() const = 0;
};

// A short sound played on request, such as a click.
class SoundEffect
{
public:
    virtual ~SoundEffect() = default;
    virtual void play() = 0;
};

class SoundOutputModule
{
public:
    virtual ~SoundOutputModule() = default;

    // Whether the machine has any sound output device.
    virtual bool hasOutput() = 0;
    // Starts pulling interleaved 16-bit samples from `source` for the default
    // output. Null when there is no output, it cannot take the format, or it
    // refuses to start; the caller then keeps the time itself. Events arrive
    // through the event loop of the calling thread, never inside this call.
    virtual std::unique_ptr<SoundStream> play(std::shared_ptr<QIODevice> source, int sampleRate,
                                              int channels, SoundStream::EventHandler onEvent) = 0;
    // A sound effect from a WAVE file (resource URLs "qrc:/..." included).
    virtual std::unique_ptr<SoundEffect> effect(const QUrl &source) = 0;
};

// The sound output module, loaded on the first call; null when it is missing
// or cannot be loaded (logged once). Where it is searched, in this order:
// the file named by LYR_SOUND_MODULE when that is set, beside the program,
// in ../lib/lyr from the program's folder, and where this build put it.
SoundOutputModule *soundOutputModule();

// The module file's name in its folder.
QString soundOutputModuleFileName();

} // namespace lyr

#define LYR_SOUND_OUTPUT_MODULE_IID "org.quelmar.lyr.SoundOutputModule/1.0"
Q_DECLARE_INTERFACE(lyr::SoundOutputModule, LYR_SOUND_OUTPUT_MODULE_IID)
