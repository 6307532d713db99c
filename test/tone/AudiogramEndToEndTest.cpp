// A whole masked audiogram of the demo patient, measured through the window
// as an examiner does it: pointer, buttons and keys only, the answers read
// from the patient-button lamps, the ascending method at every frequency,
// masking where the other ear could have heard. Every threshold stored must
// lie within 5 dB of what the simulated patient really hears.

#include "EventWait.h"
#include "MeasuringWindow.h"
#include "PatientProfile.h"
#include "link/ConnectorOffsets.h"
#include "link/ui/PatButtonPanel.h"
#include "records/Exam.h"
#include "records/ExamRecord.h"
#include "tone/LyrAudiogram.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <cmath>
#include <functional>
#include <map>
#include <optional>

namespace lyr::test {
namespace {

// A patient file of a profile, with a quicker hand: 20 ms from hearing to
// pressing.
QByteArray quickPatient(const sim::PatientProfile &patient)
{
    const auto curve = [](const sim::ThresholdCurve &c) {
        QJsonObject o;
        for (const auto &[f, level] : c.points())
            o.insert(QString::number(int(f)),
                     std::isinf(level) ? QJsonValue(QJsonValue::Null) : QJsonValue(level));
        return o;
    };
    QJsonObject root;
    root.insert(QStringLiteral("name"), patient.name + QStringLiteral(", quick"));
    const char *ears[2] = {"right", "left"};
    for (int ear = 0; ear < 2; ++ear) {
        QJsonObject e;
        e.insert(QStringLiteral("air"), curve(patient.ears[size_t(ear)].air));
        if (!patient.ears[size_t(ear)].bone.isEmpty())
            e.insert(QStringLiteral("bone"), curve(patient.ears[size_t(ear)].bone));
        root.insert(QLatin1String(ears[ear]), e);
    }
    root.insert(QStringLiteral("interauralAttenuation"),
                QJsonObject{{QStringLiteral("supraAural"), patient.supraAuralAttenuation},
                            {QStringLiteral("circumaural"), patient.circumauralAttenuation},
                            {QStringLiteral("insert"), patient.insertAttenuation},
                            {QStringLiteral("bone"), patient.boneAttenuation}});
    root.insert(QStringLiteral("reactionTimeMs"), 20);
    return QJsonDocument(root).toJson();
}

enum class Conduction { Air, Bone };

class EndToEnd : public MeasuringWindow
{
protected:
    static constexpr int kAnswerMs = 400; // reaction 20 ms, the status poll every 100 ms

    // The examiner's own idea of where the diagrams are.
    enum class Hold { Free, Tracking, Locked };
    Hold hold[2] = {Hold::Free, Hold::Free};
    int lockedAt[2] = {0, 0};
    int presentations = 0;
    // A link that fails on a busy machine is set up again, as the main
    // window does, and the frequency measured anew; setUp gives the window
    // the scheme and masking of the measurement again.
    std::function<void()> setUp = [] {};
    QStringList recovered;
    qsizetype failuresBefore = 0;

    bool linkFailed() const { return linkErrors.size() > failuresBefore; }
    bool lamp(int side) const { return form->patButtonPanel(side)->pressed(); }

    void rest(int side)
    {
        if (hold[side] == Hold::Locked)
            rightClick(side);
        if (hold[side] != Hold::Free)
            rightClick(side);
        hold[side] = Hold::Free;
    }

    // The frequency locked on one ear, the other ear at rest.
    void lockOn(int side, int frequency, int level)
    {
        rest(1 - side);
        if (hold[side] == Hold::Locked && lockedAt[side] == frequency)
            return;
        if (hold[side] == Hold::Locked)
            rightClick(side);
        if (hold[side] == Hold::Free)
            click(side, frequency, level);
        move(side, frequency, level);
        click(side, frequency, level);
        hold[side] = Hold::Locked;
        lockedAt[side] = frequency;
    }

    // Points at a level; the level the audiometer gives, which stays below
    // the one pointed at when the transducer can present no more.
    int pointAt(int side, int frequency, int level)
    {
        move(side, frequency, level);
        // What the channel-state box shows, once the device has it too.
        const int given = model.level(side);
        const bool arrived = waitUntil(
            [&] {
                return linkFailed() ||
                       device(side, QStringLiteral("hearingLevel")) == QJsonValue(given);
            },
            3000);
        EXPECT_TRUE(arrived) << frequency << " Hz, " << given << " dB";
        return given;
    }

    // One presentation with the middle button (manual presentation): heard
    // when the lamp of the ear lights while the tone sounds.
    bool present(int side, int frequency, int level)
    {
        ++presentations;
        const QPoint p = at(side, frequency, level);
        press(side, Qt::MiddleButton, p);
        const bool heard = waitUntil([&] { return linkFailed() || lamp(side); }, kAnswerMs);
        release(side, Qt::MiddleButton, p);
        const bool letGo = waitUntil([&] { return linkFailed() || !lamp(side); }, 3000);
        EXPECT_TRUE(letGo) << frequency << " Hz, " << level << " dB";
        return heard && !linkFailed();
    }

    // The ascending method: start at 40 dB, 20 dB up until heard; then 10
    // down after every answer and 5 up after every silence. The threshold is
    // the lowest level answered twice on the way up. Stores it with a click,
    // or a no-response with F7 when the maximum is not heard.
    std::optional<int> measureOnce(int side, int frequency)
    {
        lockOn(side, frequency, 40);
        int level = 40;
        int given = pointAt(side, frequency, level);
        while (!present(side, frequency, given)) {
            if (linkFailed())
                return std::nullopt;
            if (given < level) { // the maximum, not heard
                key(Qt::Key_F7);
                return std::nullopt;
            }
            level += 20;
            given = pointAt(side, frequency, level);
        }
        std::map<int, int> answers;
        bool ascending = false;
        for (int n = 0; n < 40 && !linkFailed(); ++n) {
            level = ascending ? level + 5 : std::max(-10, level - 10);
            given = pointAt(side, frequency, level);
            if (given < level) {
                if (!present(side, frequency, given)) {
                    if (!linkFailed())
                        key(Qt::Key_F7);
                    return std::nullopt;
                }
            } else if (present(side, frequency, level)) {
                if (ascending && ++answers[level] == 2) {
                    click(side, frequency, level); // store
                    return level;
                }
                ascending = false;
                continue;
            }
            ascending = true;
        }
        if (!linkFailed())
            ADD_FAILURE() << "no threshold at " << frequency << " Hz on side " << side;
        return std::nullopt;
    }

    // The scheme of a measurement by its hot key Ctrl+digit, and the
    // masking mode by its key; again after a link failure.
    void phase(int digit, int maskingKey)
    {
        setUp = [this, digit, maskingKey] {
            key(Qt::Key_0 + digit, Qt::ControlModifier);
            key(maskingKey);
            settle();
        };
        setUp();
    }

    std::optional<int> measure(int side, int frequency)
    {
        for (int attempt = 0;; ++attempt) {
            failuresBefore = linkErrors.size();
            const std::optional<int> found = measureOnce(side, frequency);
            if (!linkFailed())
                return found;
            // Not the window's fault: the main window would reconnect.
            hold[0] = hold[1] = Hold::Free;
            const bool again = attempt < 3 && reconnect();
            recovered << linkErrors.mid(failuresBefore);
            linkErrors = linkErrors.mid(0, failuresBefore);
            if (!again) {
                ADD_FAILURE() << "the link failed again and again: "
                              << recovered.join(QStringLiteral("; ")).toStdString();
                return found;
            }
            setUp();
        }
    }
};

const Marker *find(const LyrStaticAudiogram &ear, int list, int frequency)
{
    return ear.markers().list(list).find(frequency);
}

TEST_F(EndToEnd, TheDemoPatientsMaskedAudiogramThroughTheWindow)
{
    storeScheme(QStringLiteral("Luft"), scheme(tdAC2, tdAC2, SignalMode::Manual), 1, true);
    storeScheme(QStringLiteral("Knochen"), scheme(tdBCMastoid, tdAC2, SignalMode::Manual), 2,
                false);
    storeSettings(keySettings()); // F9 no masking, F12 calculated
    Options options;
    options.patient = quickPatient(sim::PatientProfile::demo());
    open(options);
    const sim::PatientProfile truth = sim::PatientProfile::demo();
    const int airFrequencies[] = {250, 500, 750, 1000, 1500, 2000, 3000, 4000, 6000, 8000};
    const int boneFrequencies[] = {250, 500, 750, 1000, 1500, 2000, 3000, 4000};
    std::map<int, std::optional<int>> rightAir, rightBone, leftAir, leftAirMasked, leftBone;

    // The right ear, the better one: air and bone without masking.
    phase(1, Qt::Key_F9);
    for (int f : airFrequencies)
        rightAir[f] = measure(0, f);
    rest(0);
    phase(2, Qt::Key_F9);
    for (int f : boneFrequencies)
        rightBone[f] = measure(0, f);
    rest(0);

    // The left ear by air; where its level less the 40 dB the sound loses
    // through the skull reaches the right cochlea, once more with masking.
    phase(1, Qt::Key_F9);
    for (int f : airFrequencies)
        leftAir[f] = measure(1, f);
    phase(1, Qt::Key_F12);
    int maskedAir = 0;
    for (int f : airFrequencies) {
        const std::optional<int> otherBone = rightBone.count(f) ? rightBone[f] : rightAir[f];
        if (leftAir[f] && otherBone && *leftAir[f] - 40 >= *otherBone) {
            leftAirMasked[f] = measure(1, f);
            ++maskedAir;
        }
    }
    rest(1);
    // The left bone conduction: a bone conductor reaches both cochleas, and
    // the left ear's air-bone gap to the right ear's bone is wide: masked.
    phase(2, Qt::Key_F12);
    for (int f : boneFrequencies)
        leftBone[f] = measure(1, f);
    rest(1);

    // The exam as the main window's bookkeeping gets it, through the record.
    AudiogramExam exam;
    form->storeExam(exam);
    EXPECT_TRUE(exam.Modified);
    const QByteArray block = examrecord::readAudiogram(examrecord::writeAudiogram(exam.getData()));
    LyrStaticAudiogram right(0), left(1);
    right.loadExamBlock(block);
    left.loadExamBlock(block);

    const auto check = [&](const LyrStaticAudiogram &ear, int side, int list, int kind, int f,
                           const std::optional<int> &found, Conduction conduction) {
        SCOPED_TRACE(testing::Message()
                     << "side " << side << " list " << list << " " << f << " Hz");
        const double real = conduction == Conduction::Air
                                ? truth.ears[size_t(side)].airThreshold(f)
                                : truth.ears[size_t(side)].boneThreshold(f);
        const Marker *m = find(ear, list, f);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->kind, kind);
        if (!found) {
            // No response up to the maximum, which the patient cannot hear.
            EXPECT_EQ(m->flags, mfNoResponse);
            EXPECT_LT(m->level, real);
            return;
        }
        EXPECT_EQ(m->flags, 0);
        EXPECT_EQ(m->level, *found);
        EXPECT_LE(std::abs(m->level - real), 5.0) << "real " << real;
    };
    for (int f : airFrequencies) {
        check(right, 0, 0, 1, f, rightAir[f], Conduction::Air);
        check(left, 1, 0, 1, f, leftAir[f], Conduction::Air);
        if (leftAirMasked.count(f)) {
            check(left, 1, 1, 2, f, leftAirMasked[f], Conduction::Air);
            // The right ear kept the masking level used.
            const Marker *masking = find(right, 4, f);
            EXPECT_TRUE(masking && masking->kind == 14) << f;
        } else {
            EXPECT_EQ(find(left, 1, f), nullptr) << f;
        }
    }
    for (int f : boneFrequencies) {
        check(right, 0, 2, 3, f, rightBone[f], Conduction::Bone);
        check(left, 1, 3, 4, f, leftBone[f], Conduction::Bone);
        // Beside a masked threshold the right ear kept the masking level
        // (a no-response key stores none).
        const Marker *masking = find(right, 5, f);
        if (leftBone[f]) {
            EXPECT_TRUE(masking && masking->kind == 15) << f;
        }
        EXPECT_EQ(find(left, 2, f), nullptr) << f; // no unmasked left bone
    }
    // Masking was needed where the right cochlea hears 10 dB: 250 and 500 Hz.
    EXPECT_EQ(maskedAir, 2);
    EXPECT_TRUE(leftAirMasked.count(250) && leftAirMasked.count(500));
    // The bone conductor gives no more than 45 dB at 250 Hz; the left ear
    // needs 50.
    EXPECT_FALSE(leftBone[250].has_value());
    std::printf("%d presentations for %zu thresholds; %lld link failures set right\n",
                presentations,
                rightAir.size() + rightBone.size() + leftAir.size() + leftAirMasked.size() +
                    leftBone.size(),
                static_cast<long long>(recovered.size()));
}

// One ear hears well, the other 70 dB worse, a loss of the inner ear; the
// circumaural earphone loses 55 dB through the skull. Unmasked, the poor
// ear's curve is the shadow of the good one (its bone threshold plus 55 dB),
// marked as possibly heard across; measured again with the calculated
// masking it is the ear's own threshold, without the mark.
TEST_F(EndToEnd, MaskingRemovesTheShadowCurveOfAOneSidedLoss)
{
    storeScheme(QStringLiteral("Luft"), scheme(tdAC2, tdAC2, SignalMode::Manual), 1, true);
    storeScheme(QStringLiteral("Knochen"), scheme(tdBCMastoid, tdAC2, SignalMode::Manual), 2,
                false);
    AudiogramSettings settings = keySettings();
    settings.VoiceOverDetection = true;
    storeSettings(settings);
    sim::PatientProfile truth;
    truth.name = QStringLiteral("one-sided");
    truth.ears[0].air = sim::ThresholdCurve({{1000, 10}});
    truth.ears[1].air = sim::ThresholdCurve({{1000, 80}});
    truth.circumauralAttenuation = 55;
    Options options;
    options.patient = quickPatient(truth);
    open(options);
    const int frequencies[] = {500, 1000, 2000, 4000};
    std::map<int, std::optional<int>> rightAir, rightBone, leftAir, leftMasked;

    phase(1, Qt::Key_F9);
    for (int f : frequencies)
        rightAir[f] = measure(0, f);
    rest(0);
    phase(2, Qt::Key_F9);
    for (int f : frequencies)
        rightBone[f] = measure(0, f);
    rest(0);
    phase(1, Qt::Key_F9);
    for (int f : frequencies)
        leftAir[f] = measure(1, f);
    rest(1);
    const auto mark = [&](int list, int f) {
        const Marker *m = find(diagram(1), list, f);
        return m && (m->decorations & mdHatched);
    };
    for (int f : frequencies) {
        SCOPED_TRACE(testing::Message() << f << " Hz");
        ASSERT_TRUE(rightAir[f] && rightBone[f] && leftAir[f]);
        EXPECT_LE(std::abs(*rightAir[f] - 10), 5);
        EXPECT_LE(std::abs(*rightBone[f] - 10), 5);
        // The shadow: the right cochlea hears the left earphone.
        EXPECT_LE(std::abs(*leftAir[f] - (10 + 55)), 5);
        EXPECT_TRUE(mark(0, f));
    }

    phase(1, Qt::Key_F12);
    for (int f : frequencies)
        leftMasked[f] = measure(1, f);
    rest(1);
    AudiogramExam exam;
    form->storeExam(exam);
    const QByteArray block = examrecord::readAudiogram(examrecord::writeAudiogram(exam.getData()));
    LyrStaticAudiogram right(0), left(1);
    right.loadExamBlock(block);
    left.loadExamBlock(block);
    for (int f : frequencies) {
        SCOPED_TRACE(testing::Message() << f << " Hz");
        ASSERT_TRUE(leftMasked[f]);
        const Marker *masked = find(left, 1, f);
        ASSERT_NE(masked, nullptr);
        EXPECT_EQ(masked->kind, 2);
        EXPECT_EQ(masked->level, *leftMasked[f]);
        EXPECT_LE(std::abs(masked->level - 80), 5);
        // Calculated: the level less 30 dB (the right ear's air and bone
        // thresholds are alike); enough, so no mark on the masked result.
        const Marker *masking = find(right, 4, f);
        ASSERT_NE(masking, nullptr);
        EXPECT_EQ(masking->kind, 14);
        EXPECT_EQ(masking->level, masked->level - 30);
        EXPECT_FALSE(mark(1, f));
        // The unmasked shadow stays stored beside it; the check now reads
        // the masked threshold, so its mark is gone.
        ASSERT_NE(find(left, 0, f), nullptr);
        EXPECT_EQ(find(left, 0, f)->level, *leftAir[f]);
        EXPECT_FALSE(mark(0, f));
    }
    std::printf("%d presentations; %lld link failures set right\n", presentations,
                static_cast<long long>(recovered.size()));
}

} // namespace
} // namespace lyr::test
