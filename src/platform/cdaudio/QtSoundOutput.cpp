// The sound output module: the default output of Qt Multimedia behind the
// interfaces of SoundOutput.h. Loaded by soundOutputModule() on the first
// audible play, never unloaded.
#include "platform/cdaudio/SoundOutput.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>
#include <QObject>
#include <QSoundEffect>

namespace lyr {

namespace {

class QtSoundStream final : public SoundStream
{
public:
    QtSoundStream(std::unique_ptr<QAudioSink> sink, std::shared_ptr<QIODevice> source)
        : m_sink(std::move(sink))
        , m_source(std::move(source))
    {}

    ~QtSoundStream() override
    {
        // The sink may be inside its own signal (the owner stops in its event
        // handler); it goes when control returns to the event loop, and the
        // source it reads goes with it.
        QAudioSink *sink = m_sink.release();
        sink->disconnect();
        sink->stop();
        QObject::connect(sink, &QObject::destroyed, [source = std::move(m_source)] {});
        sink->deleteLater();
    }

    qint64 processedUSecs() const override { return m_sink->processedUSecs(); }

private:
    std::unique_ptr<QAudioSink> m_sink;
    std::shared_ptr<QIODevice> m_source;
};

class QtSoundEffect final : public SoundEffect
{
public:
    explicit QtSoundEffect(const QUrl &source) { m_effect.setSource(source); }
    void play() override { m_effect.play(); }

private:
    QSoundEffect m_effect;
};

} // namespace

class QtSoundOutputModule : public QObject, public SoundOutputModule
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID LYR_SOUND_OUTPUT_MODULE_IID)
    Q_INTERFACES(lyr::SoundOutputModule)

public:
    bool hasOutput() override { return !QMediaDevices::audioOutputs().isEmpty(); }

    std::unique_ptr<SoundStream> play(std::shared_ptr<QIODevice> source, int sampleRate,
                                      int channels, SoundStream::EventHandler onEvent) override
    {
        QAudioFormat format;
        format.setSampleRate(sampleRate);
        format.setChannelCount(channels);
        format.setChannelConfig(QAudioFormat::defaultChannelConfigForChannelCount(channels));
        format.setSampleFormat(QAudioFormat::Int16);
        const QAudioDevice device = QMediaDevices::defaultAudioOutput();
        if (device.isNull() || !device.isFormatSupported(format))
            return nullptr;
        auto sink = std::make_unique<QAudioSink>(device, format);
        QAudioSink *raw = sink.get();
        // Nothing is reported before the stream is handed out.
        auto live = std::make_shared<bool>(false);
        QObject::connect(raw, &QAudioSink::stateChanged, raw,
                         [raw, live, onEvent = std::move(onEvent)](QAudio::State state) {
                             if (!*live)
                                 return;
                             if (state == QAudio::IdleState)
                                 onEvent(SoundStream::Event::Drained);
                             else if (state == QAudio::StoppedState &&
                                      raw->error() != QAudio::NoError)
                                 onEvent(SoundStream::Event::Failed);
                         });
        raw->start(source.get());
        if (raw->error() != QAudio::NoError) {
            raw->disconnect();
            return nullptr;
        }
        *live = true;
        return std::make_unique<QtSoundStream>(std::move(sink), std::move(source));
    }

    std::unique_ptr<SoundEffect> effect(const QUrl &source) override
    {
        return std::make_unique<QtSoundEffect>(source);
    }
};

} // namespace lyr

#include "QtSoundOutput.moc"
