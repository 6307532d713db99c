#pragma once

#include "CdAudioDevice.h"
#include "SoundOutput.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QTimer>
#include <memory>

namespace lyr {

struct VirtualDisc;
class VirtualDiscRenderer;
class VirtualDiscStream;

// A CD drive that plays virtual discs: a folder with a disc description (or a
// changer folder naming its inserted disc, re-read on every command). Sound
// goes to the default sound output (see SoundOutput.h); without one, without
// the sound output module, or when asked to, a silent output keeps the disc's
// real time, so the completion notices come as a drive would send them.
class VirtualDiscDevice : public CdAudioDevice
{
    Q_OBJECT

public:
    enum class Output { Automatic, Silent };

    explicit VirtualDiscDevice(const QString &folder, Output output = Output::Automatic,
                               QObject *parent = nullptr);
    ~VirtualDiscDevice() override;

    CdResult open() override;
    void close() override;
    bool isOpen() const override { return m_open; }
    QString identity() override;
    CdResult play(const Msf &from, const Msf &to, CdNotify notify) override;
    CdResult stop() override;
    Msf position() override;
    bool isPlaying() const override { return m_playing; }

    // Whether the current or last play went to a sound device.
    bool playsAudibly() const { return m_audible; }

private:
    CdResult startPlay(const Msf &from, const Msf &to, CdNotify notify);
    bool loadDisc();
    void startSilent();
    void startAudible();
    void silentTick();
    void soundEvent(SoundStream::Event event);
    void halt();
    void complete(int flag);

    QString m_folder;
    Output m_output;
    bool m_open = false;

    QString m_discFolder;
    QDateTime m_discModified;
    std::unique_ptr<VirtualDisc> m_disc;
    std::shared_ptr<VirtualDiscRenderer> m_renderer;

    bool m_playing = false;
    bool m_audible = false;
    qint64 m_startSample = 0;
    qint64 m_endSample = 0;
    qint64 m_silentBase = 0;
    qint64 m_silentSample = 0;
    Msf m_position;
    QTimer m_silentTimer;
    QElapsedTimer m_clock;
    std::unique_ptr<SoundStream> m_sound;
    quint64 m_soundGeneration = 0;
    quint64 m_playGeneration = 0;
    std::shared_ptr<VirtualDiscStream> m_stream;
};

} // namespace lyr
