/*
 * Measures an automatic audiogram as a state machine driven by single-shot timers and
 * patient-button notifications. start checks that every frequency is presentable, then queues
 * nextJob. planPhase fills the job queue for one phase at a time: unmasked air, unmasked bone,
 * masked air, then masked bone. nextJob builds an AscendingThreshold or MaskedThreshold per job,
 * and each presentation runs pause, tone and answer window. conclude feeds the answer back until
 * the threshold object is done, then finishJob stores the point. Every ending goes through end,
 * and a failed link suspends the machine until reconnect repeats the current presentation.
 */
#include "ThresholdSearch.h"

#include "link/Audiometer.h"
#include "link/EAudiometer.h"
#include "platform/Assert.h"

#include <QMetaObject>
#include <algorithm>
#include <cmath>

namespace lyr {

namespace {

constexpr int kFirstStartLevel = 30;     // clearly audible to most ears
constexpr int kStartAboveNeighbour = 15; // the next frequency starts this far above the last
constexpr int kLowestLevel = -10;        // the top of the audiogram's level axis
constexpr int kBoneLowest = 250;         // bone conduction: below, the skin feels the vibration
constexpr int kBoneHighest = 4000;       // above, the conductor radiates into the air
// Values of m_phase. nextJob steps through them in this order, and the masked phases rely on the
// results of the unmasked ones.
constexpr int kUnmaskedAir = 0;
constexpr int kUnmaskedBone = 1;
constexpr int kMaskedAir = 2;
constexpr int kMaskedBone = 3;

// Distance in octaves, the same in either direction: octaves(1000, 4000) and octaves(4000, 1000)
// are both 2.
double octaves(int a, int b)
{
    return std::abs(std::log2(double(a) / double(b)));
}

} // namespace

// Sorts the frequencies and drops duplicates, then puts those from 1000 upwards before those below
// 1000 in descending order. For example, {500, 125, 1000, 250, 2000, 500} gives {1000, 2000, 500,
// 250, 125}, and an empty list gives an empty order.
std::vector<int> measuringOrder(std::vector<int> frequencies)
{
    std::sort(frequencies.begin(), frequencies.end());
    frequencies.erase(std::unique(frequencies.begin(), frequencies.end()), frequencies.end());
    const auto split = std::lower_bound(frequencies.begin(), frequencies.end(), 1000);
    std::vector<int> order(split, frequencies.end());
    order.insert(order.end(), std::make_reverse_iterator(split), frequencies.rend());
    return order;
}

ThresholdSearch::ThresholdSearch(Audiometer &model, SearchSettings settings, QObject *parent)
    : QObject(parent)
    , m_model(model)
    , m_settings(std::move(settings))
    , m_random(m_settings.seed != 0 ? m_settings.seed : std::random_device{}())
{
    m_result.airTransducer = m_settings.airTransducer;
    m_result.boneTransducer = m_settings.boneTransducer;
    // Every step of a presentation arms one timer once, so none may repeat.
    for (QTimer *timer : {&m_pauseTimer, &m_toneTimer, &m_answerTimer, &m_heldTimer}) {
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
    }
    connect(&m_pauseTimer, &QTimer::timeout, this, &ThresholdSearch::pauseOver);
    connect(&m_toneTimer, &QTimer::timeout, this, &ThresholdSearch::toneOver);
    // An answer window that runs out counts as not heard.
    connect(&m_answerTimer, &QTimer::timeout, this, [this] { conclude(false); });
    connect(&m_heldTimer, &QTimer::timeout, this, [this] {
        end(Status::Failed,
            QStringLiteral("Die Patiententaste bleibt gedrückt; die Messung wurde beendet."),
            QStringLiteral("EMeasurement"));
    });
}

ThresholdSearch::~ThresholdSearch()
{
    // The outputs are touched only while a run is live, and the observer is detached only while
    // owner() is set.
    if (m_status == Status::Running)
        allOff();
    if (owner())
        m_model.detach(this);
}

int64_t ThresholdSearch::elapsedMs() const
{
    // Reads 0 before start().
    return m_clock.isValid() ? m_clock.elapsed() : 0;
}

void ThresholdSearch::start()
{
    // A search runs only once, from Idle.
    LYR_ASSERT(m_status == Status::Idle, return );
    m_status = Status::Running;
    m_clock.start();
    // Every tone and noise must be presentable before the patient hears anything.
    auto available = [this](SignalType s, int f, Transducer t) {
        return m_model.maxLevelFor(s, f, t) != kNotAvailable;
    };
    for (const int f : m_settings.frequencies) {
        // Bone conduction is checked only for 250 to 4000 Hz, the same range planPhase uses.
        const bool bone = m_settings.bone && f >= kBoneLowest && f <= kBoneHighest;
        if (!available(stSine, f, m_settings.airTransducer) ||
            (m_settings.masking && !available(stNarrowBand14, f, m_settings.airTransducer)) ||
            (bone && !available(stSine, f, m_settings.boneTransducer))) {
            const EAudiometer error(
                QStringLiteral("%1 is an invalid frequency for the current configuration").arg(f));
            // This happens before reset or attach, so nothing has sounded yet.
            end(Status::Failed, error.message(), QString::fromLatin1(error.className()));
            return;
        }
    }
    m_model.reset();
    // Only patient-button events are of interest.
    setInterest(uint16_t(1u << aePatientButton));
    m_model.attach(this);
    // The first job runs from the event loop, so start() returns before any tone plays.
    QMetaObject::invokeMethod(this, &ThresholdSearch::nextJob, Qt::QueuedConnection);
}

void ThresholdSearch::abort()
{
    if (m_status == Status::Running)
        end(Status::Aborted);
}

void ThresholdSearch::linkFailed(const LyrError &error)
{
    // A failure while a reconnect is already pending, or after the run ended, is ignored.
    if (m_status != Status::Running || m_linkDown)
        return;
    // The counter is never reset during a run, so the sixth failure fails the run even if the
    // earlier reconnects succeeded.
    if (m_reconnects >= kMaxReconnects) {
        end(Status::Failed, error.message(), QString::fromLatin1(error.className()));
        return;
    }
    ++m_reconnects;
    m_linkDown = true;
    // Step Idle and stopped timers keep a late button press or timeout from acting. conclude and
    // nextJob also refuse to act while m_linkDown is set.
    m_step = Step::Idle;
    for (QTimer *timer : {&m_pauseTimer, &m_toneTimer, &m_answerTimer, &m_heldTimer})
        timer->stop();
    Q_EMIT reconnecting(error.message());
    QTimer::singleShot(kReconnectDelayMs, this, &ThresholdSearch::reconnect);
}

void ThresholdSearch::reconnect()
{
    if (m_status != Status::Running)
        return;
    try {
        // The link is reopened on the same port name and put back into ModeTable before anything
        // is sent.
        m_model.setPort(m_model.portName());
        m_model.setMode(BasicAudiometer::ModeTable);
    } catch (const LyrError &e) {
        end(Status::Failed, e.message(), QString::fromLatin1(e.className()));
        return;
    }
    m_linkDown = false;
    // The device may have lost what it was told: every setting of the point
    // goes out again before the presentation is repeated.
    if (!m_ascending && !m_masked) {
        // With no threshold object, the failure fell between jobs. Any nextJob queued by finishJob
        // has already returned because of m_linkDown, so it is called here instead.
        nextJob();
        return;
    }
    // The threshold object never received the lost answer, so the same level is presented again.
    if (setUpChannels(m_job))
        beginPresentation();
}

void ThresholdSearch::planPhase()
{
    // Jobs are appended ear by ear, so every frequency of the first ear comes before those of the
    // second.
    const std::vector<int> order = measuringOrder(m_settings.frequencies);
    std::vector<int> boneOrder;
    std::copy_if(order.begin(), order.end(), std::back_inserter(boneOrder),
                 [](int f) { return f >= kBoneLowest && f <= kBoneHighest; });
    for (const int ear : m_settings.ears) {
        switch (m_phase) {
        case kUnmaskedAir:
            for (const int f : order)
                m_jobs.push_back({ear, Conduction::Air, f, false});
            break;
        case kUnmaskedBone:
            if (m_settings.bone) {
                for (const int f : boneOrder)
                    m_jobs.push_back({ear, Conduction::Bone, f, false});
            }
            break;
        case kMaskedAir:
            if (!m_settings.masking)
                break;
            // Masked air is planned only where the unmasked air point had a response, the other
            // ear's bone level is known, and airConductionNeedsMasking says so.
            for (const auto &[f, point] : m_result.of(ear, Conduction::Air)) {
                const std::optional<int> bone = otherEarBone(ear, f);
                if (!point.unmasked.noResponse && bone &&
                    airConductionNeedsMasking(point.unmasked.level, m_settings.airTransducer,
                                              *bone))
                    m_jobs.push_back({ear, Conduction::Air, f, true});
            }
            break;
        case kMaskedBone:
            if (!m_settings.masking)
                break;
            // Masked bone compares this ear's own known air level with its unmasked bone level.
            for (const auto &[f, point] : m_result.of(ear, Conduction::Bone)) {
                const std::optional<int> air = knownAir(ear, f);
                if (!point.unmasked.noResponse && air &&
                    boneConductionNeedsMasking(*air, point.unmasked.level))
                    m_jobs.push_back({ear, Conduction::Bone, f, true});
            }
            break;
        default:
            break;
        }
    }
}

// The other ear's bone-conduction threshold as far as it is known: its
// unmasked bone threshold (that of the better cochlea, so never above its
// own), else its air-conduction threshold. A no-response counts with the
// highest level presented.
std::optional<int> ThresholdSearch::otherEarBone(int ear, int frequency) const
{
    // Assumes the ears are 0 and 1.
    const int other = 1 - ear;
    if (const MeasuredPoint *bone = m_result.find(other, Conduction::Bone, frequency))
        return bone->unmasked.level;
    return knownAir(other, frequency);
}

std::optional<int> ThresholdSearch::knownAir(int ear, int frequency) const
{
    if (const MeasuredPoint *air = m_result.find(ear, Conduction::Air, frequency))
        return air->final().level;
    return std::nullopt;
}

// The noise starts 10 dB above the masked ear's air-conduction threshold, so
// that it reaches that ear's cochlea through any conductive loss. Without such
// a threshold (a no-response, or one that masking could not confirm) nobody
// knows which noise level masks that ear: a maximal noise would only cross to
// the test ear, so the noise starts from the ear's bone-conduction threshold
// (else 0 dB) and the result cannot be certain.
ThresholdSearch::InitialMasking ThresholdSearch::initialMasking(int ear, int frequency) const
{
    const int other = 1 - ear;
    const MeasuredPoint *air = m_result.find(other, Conduction::Air, frequency);
    if (air && !air->final().noResponse && !air->final().uncertain)
        return {initialMaskingLevel(air->final().level), true};
    const MeasuredPoint *bone = m_result.find(other, Conduction::Bone, frequency);
    if (bone && !bone->unmasked.noResponse)
        return {initialMaskingLevel(bone->unmasked.level), false};
    return {initialMaskingLevel(0), false};
}

int ThresholdSearch::startLevel(const Job &job) const
{
    // Near the threshold of the closest frequency measured, so that few
    // presentations lead down to it.
    const MeasuredPoint *nearest = nullptr;
    double distance = 0;
    for (const auto &[f, point] : m_result.of(job.ear, job.conduction)) {
        if (point.unmasked.noResponse)
            continue;
        // The strict '<' keeps the earlier point on a tie. For example, for 1500 Hz with 1000 and
        // 2000 Hz measured, the distances are 0.585 and 0.415, so 2000 Hz wins; a 20 dB threshold
        // there starts the job at 35 dB.
        if (!nearest || octaves(f, job.frequency) < distance) {
            nearest = &point;
            distance = octaves(f, job.frequency);
        }
    }
    if (nearest)
        return nearest->unmasked.level + kStartAboveNeighbour;
    // Bone conduction is heard at the air-conduction threshold at the latest.
    if (job.conduction == Conduction::Bone) {
        const MeasuredPoint *air = m_result.find(job.ear, Conduction::Air, job.frequency);
        if (air && !air->unmasked.noResponse)
            return air->unmasked.level;
    }
    return kFirstStartLevel;
}

void ThresholdSearch::nextJob()
{
    // Drops a queued call that arrives after end() or while the link is down.
    if (m_status != Status::Running || m_linkDown)
        return;
    // m_phase starts at -1, so the first call plans phase 0. Phases that yield no jobs are skipped
    // until one yields work or the masked bone phase has passed.
    while (m_jobs.empty()) {
        if (m_phase >= kMaskedBone) {
            end(Status::Finished);
            return;
        }
        ++m_phase;
        planPhase();
    }
    m_job = m_jobs.front();
    m_jobs.pop_front();
    // On failure, setUpChannels has already called end().
    if (!setUpChannels(m_job))
        return;
    m_pointClock.start();
    const int test = testChannel();
    // The device minimum is clamped to -10 dB: a device reaching -20 still starts its searches no
    // lower than -10.
    const int minLevel = std::max(m_model.minLevel(test), kLowestLevel);
    const int maxLevel = m_model.maxLevel(test);
    if (!m_job.masked) {
        m_ascending = std::make_unique<AscendingThreshold>(startLevel(m_job), minLevel, maxLevel);
    } else {
        // A masked job starts from the point's unmasked level, which planPhase found in the
        // result.
        const MeasuredPoint &point = m_result.of(m_job.ear, m_job.conduction)[m_job.frequency];
        const InitialMasking masking = initialMasking(m_job.ear, m_job.frequency);
        // Kept for finishJob, which flags the masked outcome as uncertain when this is false.
        m_maskingFounded = masking.founded;
        m_masked =
            std::make_unique<MaskedThreshold>(point.unmasked.level, minLevel, maxLevel,
                                              masking.level, m_model.maxLevel(maskingChannel()));
    }
    beginPresentation();
}

bool ThresholdSearch::setUpChannels(const Job &job)
{
    const int test = job.ear;
    const int masking = 1 - job.ear;
    try {
        // Both outputs go off first, so a new setting never sounds mid-change.
        allOff();
        m_model.setSignalChannel(test);
        // The noise channel always uses the air transducer, even for a bone job.
        m_model.setTransducer(masking, m_settings.airTransducer);
        m_model.setTransducer(test, job.conduction == Conduction::Air ? m_settings.airTransducer
                                                                      : m_settings.boneTransducer);
        m_model.setSignalType(test, stSine);
        m_model.setToneMode(test, m_settings.pulsed ? tmPulse11 : tmContinuous);
        m_model.setFrequency(test, job.frequency);
        if (job.masked) {
            m_model.setSignalType(masking, stNarrowBand14);
            m_model.setToneMode(masking, tmContinuous);
            m_model.setFrequency(masking, job.frequency);
        }
    } catch (const LyrError &e) {
        // Any device error while setting up ends the whole run.
        end(Status::Failed, e.message(), QString::fromLatin1(e.className()));
        return false;
    }
    return true;
}

void ThresholdSearch::beginPresentation()
{
    // When a masked job is running, its object supplies the tone level.
    const int level = m_masked ? m_masked->level() : m_ascending->level();
    m_model.setLevel(testChannel(), level);
    m_current = PresentationReport{};
    m_current.ear = m_job.ear;
    m_current.conduction = m_job.conduction;
    m_current.frequency = m_job.frequency;
    m_current.level = level;
    if (m_masked) {
        // The noise runs through the whole plateau, tone or no tone.
        m_current.maskingLevel = m_masked->maskingLevel();
        m_model.setLevel(maskingChannel(), *m_current.maskingLevel);
        // The noise is switched on once and stays on for the whole job; finishJob's allOff turns
        // it off.
        if (!m_model.output(maskingChannel()))
            m_model.setOutput(maskingChannel(), true);
    }
    // The pause is drawn evenly from [low, high]. A negative minimum becomes 0, and a maximum
    // below the minimum collapses to it: 2000 and 1000 always give 2000.
    const int low = std::max(0, m_settings.pauseMinMs);
    const int high = std::max(low, m_settings.pauseMaxMs);
    m_current.pauseMs = std::uniform_int_distribution<int>(low, high)(m_random);
    m_step = Step::Pause;
    m_pauseTimer.start(int(m_current.pauseMs));
}

void ThresholdSearch::pauseOver()
{
    // A button already down when the tone is due is a false answer, so no tone is given.
    if (m_button[size_t(testChannel())]) {
        // An answer without a tone: wait until the button is let go, then
        // keep silent once more before the tone.
        m_step = Step::HeldButton;
        // If the button stays down for heldButtonMs (15000 ms by default), the held timer ends the
        // run.
        m_heldTimer.start(m_settings.heldButtonMs);
        return;
    }
    // The time is taken just before the output goes on.
    m_current.toneOnMs = elapsedMs();
    m_model.setOutput(testChannel(), true);
    m_step = Step::Tone;
    m_toneTimer.start(m_settings.toneMs);
}

void ThresholdSearch::toneOver()
{
    // The tone goes off, but presses still count until the answer window closes.
    m_model.setOutput(testChannel(), false);
    m_step = Step::AnswerWindow;
    m_answerTimer.start(m_settings.answerMs);
}

void ThresholdSearch::changed(int channel, AudiometerEvent kind)
{
    // Only patient-button events on channels 0 and 1 count.
    if (kind != aePatientButton || channel < 0 || channel > 1)
        return;
    const bool down = m_model.patientButton(channel);
    // Only a change from up to down counts as a press, so a held button answers once. m_button is
    // updated for both channels in any state, so later edges stay correct.
    const bool pressed = down && !m_button[size_t(channel)];
    m_button[size_t(channel)] = down;
    if (m_status != Status::Running || channel != testChannel())
        return;
    // A press during the pause is not taken here; pauseOver sees it through m_button.
    if (pressed && (m_step == Step::Tone || m_step == Step::AnswerWindow)) {
        // The tone stops at the answer; the rest runs from the event loop,
        // outside the model's notification.
        m_current.answerMs = elapsedMs();
        m_step = Step::Idle;
        m_toneTimer.stop();
        m_answerTimer.stop();
        m_model.setOutput(channel, false);
        QMetaObject::invokeMethod(
            this, [this] { conclude(true); }, Qt::QueuedConnection);
    } else if (!down && m_step == Step::HeldButton) {
        m_heldTimer.stop();
        m_step = Step::Pause;
        m_pauseTimer.start(int(m_current.pauseMs));
    }
}

void ThresholdSearch::conclude(bool heard)
{
    // Drops a queued conclude that arrives after end() or while the link is down.
    if (m_status != Status::Running || m_linkDown)
        return;
    m_step = Step::Idle;
    m_toneTimer.stop();
    m_answerTimer.stop();
    if (m_model.output(testChannel()))
        m_model.setOutput(testChannel(), false);
    m_current.heard = heard;
    m_current.concludedMs = elapsedMs();
    // presented is delivered at once, so a receiver may already have ended the run when it
    // returns.
    Q_EMIT presented(m_current);
    if (m_status != Status::Running) // a receiver aborted
        return;
    bool done = false;
    // Each answer moves the threshold object on: done leads to finishJob, otherwise another
    // presentation follows at the object's new level.
    if (m_masked) {
        m_masked->answer(heard);
        done = m_masked->done();
    } else {
        m_ascending->answer(heard);
        done = m_ascending->done();
    }
    if (done)
        finishJob();
    else
        beginPresentation();
}

void ThresholdSearch::finishJob()
{
    MeasuredPoint &point = m_result.of(m_job.ear, m_job.conduction)[m_job.frequency];
    if (m_masked) {
        point.masked = m_masked->outcome();
        // Without a founded noise level, any masked response is marked uncertain.
        if (!m_maskingFounded && !point.masked->noResponse)
            point.masked->uncertain = true;
        point.maskingLevel = m_masked->outcomeMaskingLevel();
        // The masked time is added to the unmasked duration, while the unmasked pass sets it
        // afresh.
        point.durationMs += int(m_pointClock.elapsed());
    } else {
        point.unmasked = m_ascending->outcome();
        point.durationMs = int(m_pointClock.elapsed());
    }
    m_ascending.reset();
    m_masked.reset();
    allOff();
    // The report points into m_result, where the point stays after this call.
    Q_EMIT pointFinished({m_job.ear, m_job.conduction, m_job.frequency, &point, m_job.masked});
    // Queued, so receivers of pointFinished return before the next job sets up the device.
    QMetaObject::invokeMethod(this, &ThresholdSearch::nextJob, Qt::QueuedConnection);
}

void ThresholdSearch::allOff()
{
    for (int ch = 0; ch < kChannelCount; ++ch) {
        // Only outputs that are on are switched, so the device hears no needless commands.
        if (m_model.output(ch))
            m_model.setOutput(ch, false);
    }
}

void ThresholdSearch::end(Status status, const QString &failure, const QString &failureClass)
{
    m_status = status;
    m_failure = failure;
    m_failureClass = failureClass;
    m_step = Step::Idle;
    for (QTimer *timer : {&m_pauseTimer, &m_toneTimer, &m_answerTimer, &m_heldTimer})
        timer->stop();
    allOff();
    // When start() fails before attach, owner() is not set and nothing is detached.
    if (owner())
        m_model.detach(this);
    // finished is queued with the status captured, so it reaches receivers after the caller of
    // end() returns, even from inside start() or a signal.
    QMetaObject::invokeMethod(
        this, [this, status] { Q_EMIT finished(status); }, Qt::QueuedConnection);
}

} // namespace lyr
