#pragma once

#include "link/AudiometerObserver.h"
#include "tone/AscendingMethod.h"
#include "tone/MeasuredAudiogram.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <deque>
#include <memory>
#include <optional>
#include <random>
#include <vector>

namespace lyr {

class Audiometer;
class LyrError;

// What an automatic audiogram measures and how fast it presents.
struct SearchSettings
{
    std::vector<int> ears = {0, 1}; // 0 right, 1 left, in this order
    // Air-conduction frequencies; bone conduction takes those from 250 to
    // 4000 Hz. Measured from 1000 Hz upwards, then downwards.
    std::vector<int> frequencies = {125, 250, 500, 750, 1000, 1500, 2000, 3000, 4000, 6000, 8000};
    bool bone = false;
    bool masking = true;
    Transducer airTransducer = tdAC2;
    Transducer boneTransducer = tdBCMastoid;
    bool pulsed = false; // pulse 1:1 at 2 Hz instead of a continuous tone
    int toneMs = 1500;   // a tone sounds this long unless answered before
    int answerMs = 1000; // an answer after the tone's end still counts this long
    // Silence before each tone, drawn at random from this range so that the
    // patient cannot answer to a rhythm.
    int pauseMinMs = 1500;
    int pauseMaxMs = 3000;
    // A button held down this long before a tone ends the measurement.
    int heldButtonMs = 15000;
    uint32_t seed = 0; // of the pauses; 0 draws one
};

// Frequencies from 1000 Hz upwards, then from below 1000 Hz downwards.
std::vector<int> measuringOrder(std::vector<int> frequencies);

// One tone presented, for progress and timing.
struct PresentationReport
{
    int ear = 0;
    Conduction conduction = Conduction::Air;
    int frequency = 0;
    int level = 0;
    std::optional<int> maskingLevel; // the noise in the other ear
    bool heard = false;
    int64_t pauseMs = 0;     // silence before the tone, as drawn
    int64_t toneOnMs = 0;    // since start(): the tone switched on
    int64_t answerMs = -1;   // since start(): the answer arrived; -1 without one
    int64_t concludedMs = 0; // since start(): the presentation was decided
};

// One point finished.
struct PointReport
{
    int ear = 0;
    Conduction conduction = Conduction::Air;
    int frequency = 0;
    const MeasuredPoint *point = nullptr;
    bool maskedStep = false; // the masked measurement of the point ended
};

// Measures pure-tone thresholds automatically through the audiometer model:
// for every ear and frequency the air-conduction threshold by the ascending
// method, then (if asked) bone conduction the same way, then the masked
// thresholds where cross-hearing is possible, by the plateau method with
// narrow-band noise in the other ear's earphone. The test tone goes to the
// ear's own channel (0 right, 1 left), the noise to the other one.
//
// Runs in the model's thread (the main thread) from the event loop: tones,
// answer windows and pauses are timers, and the patient's button arrives
// through the model's observer. The model must be connected, in remote
// operation, and is reset when the search starts. Between presentations both
// outputs are off, and they are off again when the search finishes or is
// aborted.
class ThresholdSearch : public QObject, private AudiometerObserver
{
    Q_OBJECT
public:
    enum class Status { Idle, Running, Finished, Aborted, Failed };
    static constexpr int kMaxReconnects = 5;
    static constexpr int kReconnectDelayMs = 1000;

    ThresholdSearch(Audiometer &model, SearchSettings settings, QObject *parent = nullptr);
    // Outputs off and the observer detached.
    ~ThresholdSearch() override;

    void start();
    // Stops at once: tone and noise off; finished() follows from the event loop.
    void abort();
    // The link to the device failed (it has closed its port). A few times per
    // run the search takes the port again after a short wait and repeats the
    // presentation it was in, whose answer is lost; after that, or when the
    // port cannot be opened again, it ends as Failed with the error.
    void linkFailed(const LyrError &error);
    Status status() const { return m_status; }
    // Why the search failed (Failed): a frequency the transducers cannot
    // present, a button that never comes up.
    QString failure() const { return m_failure; }
    QString failureClass() const { return m_failureClass; }
    const MeasuredAudiogram &result() const { return m_result; }
    int64_t elapsedMs() const;

Q_SIGNALS:
    void presented(const lyr::PresentationReport &report);
    void pointFinished(const lyr::PointReport &report);
    void finished(lyr::ThresholdSearch::Status status);
    void reconnecting(const QString &reason);

private:
    struct Job
    {
        int ear = 0;
        Conduction conduction = Conduction::Air;
        int frequency = 0;
        bool masked = false;
    };
    enum class Step { Idle, Pause, HeldButton, Tone, AnswerWindow };

    void changed(int channel, AudiometerEvent kind) override;

    void planPhase();
    void nextJob();
    bool setUpChannels(const Job &job);
    void beginPresentation();
    void pauseOver();
    void toneOver();
    void conclude(bool heard);
    void finishJob();
    void allOff();
    void reconnect();
    void end(Status status, const QString &failure = {}, const QString &failureClass = {});

    int startLevel(const Job &job) const;
    struct InitialMasking
    {
        int level = 0;
        bool founded = true; // on the masked ear's air-conduction threshold
    };
    InitialMasking initialMasking(int ear, int frequency) const;
    std::optional<int> otherEarBone(int ear, int frequency) const;
    std::optional<int> knownAir(int ear, int frequency) const;
    int testChannel() const { return m_job.ear; }
    int maskingChannel() const { return 1 - m_job.ear; }

    Audiometer &m_model;
    SearchSettings m_settings;
    MeasuredAudiogram m_result;
    Status m_status = Status::Idle;
    QString m_failure;
    QString m_failureClass;
    int m_phase = -1; // 0 air, 1 bone, 2 masked air, 3 masked bone
    std::deque<Job> m_jobs;
    Job m_job;
    std::unique_ptr<AscendingThreshold> m_ascending;
    std::unique_ptr<MaskedThreshold> m_masked;
    bool m_maskingFounded = true;
    bool m_linkDown = false;
    int m_reconnects = 0;
    QElapsedTimer m_clock;
    QElapsedTimer m_pointClock;
    Step m_step = Step::Idle;
    std::array<bool, 2> m_button{};
    PresentationReport m_current;
    QTimer m_pauseTimer;
    QTimer m_toneTimer;
    QTimer m_answerTimer;
    QTimer m_heldTimer;
    std::mt19937 m_random;
};

} // namespace lyr
