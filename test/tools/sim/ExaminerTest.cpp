// The examiner at the workstation, with the demo patient in the simulator's
// booth: an ascending search in 5 dB steps through the audiometer model finds
// the right ear's threshold at 1000 Hz from nothing but the patient button.
// Workstation model, serial link and simulated device together.

#include "EventWait.h"
#include "PatientProfile.h"
#include "SimProcess.h"
#include "TestHome.h"
#include "link/Audiometer.h"
#include "link/CalibrationData.h"
#include "platform/LyrError.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <gtest/gtest.h>
#include <map>

namespace lyr {
namespace {

// Counts the presses of each patient button, as a button panel would show
// them.
class ButtonWatcher : public AudiometerObserver
{
public:
    void changed(int channel, AudiometerEvent kind) override
    {
        if (kind == aePatientButton && owner()->patientButton(channel))
            ++presses[size_t(channel)];
    }
    std::array<int, 2> presses{};
};

// How long the examiner waits for an answer before calling a tone unheard.
constexpr int kAnswerWindowMs = 1500;

TEST(Examiner, AscendingSearchFindsTheRightEarsThresholdAt1000Hz)
{
    test::TestHome home;
    test::SimProcess sim;
    const QString stateLog = sim.folder() + QStringLiteral("/state.jsonl");
    ASSERT_TRUE(sim.start({QStringLiteral("--fast"), QStringLiteral("--state-log"), stateLog}));

    // As the workstation starts: the tables from the device, then the link.
    UploadOffsets(sim.portPath());
    UploadCalibration(sim.portPath());
    Audiometer model;
    // A link failure would leave the examiner waiting for answers in vain.
    std::vector<std::string> linkErrors;
    model.setOnError([&linkErrors](BasicAudiometer *, const LyrError &e) {
        linkErrors.push_back(e.className() + std::string(": ") + e.what());
    });
    model.setPort(sim.portPath());
    model.setMode(BasicAudiometer::ModeTable);
    model.reset(); // right ear on channel 0: a sine at 1000 Hz on air conduction 2
    ButtonWatcher watcher;
    watcher.setInterest(uint16_t(1u << aePatientButton));
    model.attach(&watcher);
    ASSERT_EQ(model.signalChannel(), 0);
    ASSERT_EQ(model.frequency(0), 1000u);

    // One presentation: the tone on until the patient answers or the window
    // has passed, then off, and the button let go before the next one.
    std::vector<std::pair<int, bool>> presented;
    auto present = [&](int level) {
        model.setLevel(0, level);
        const int before = watcher.presses[0];
        model.setOutput(0, true);
        const bool answered =
            test::waitUntil([&] { return watcher.presses[0] > before; }, kAnswerWindowMs);
        model.setOutput(0, false);
        EXPECT_TRUE(test::waitUntil([&] { return !model.patientButton(0); }));
        presented.emplace_back(level, answered);
        return answered;
    };

    // Familiarisation at 30 dB; then down 10 after every answer and up 5
    // after every silence. The threshold is the lowest level answered on two
    // ascents.
    int level = 30;
    ASSERT_TRUE(present(level)) << "the demo patient hears 30 dB HL at 1000 Hz on the right"
                                << (linkErrors.empty() ? "" : ", but the link failed: ")
                                << (linkErrors.empty() ? "" : linkErrors.front());
    level -= 10;
    bool ascending = false;
    std::map<int, int> ascendingAnswers;
    int threshold = 255;
    for (int n = 0; n < 20 && threshold == 255; ++n) {
        if (present(level)) {
            if (ascending && ++ascendingAnswers[level] == 2)
                threshold = level;
            level -= 10;
            ascending = false;
        } else {
            level += 5;
            ascending = true;
        }
    }
    const double truth = sim::PatientProfile::demo().ears[0].airThreshold(1000);
    EXPECT_LE(std::abs(threshold - truth), 5) << "found " << threshold << " dB HL";
    EXPECT_EQ(linkErrors, std::vector<std::string>{});
    // Only the right ear's button moved: channel 1 stayed silent.
    EXPECT_EQ(watcher.presses[1], 0);
    model.detach(&watcher);
    model.setMode(BasicAudiometer::ModeOff);
    ASSERT_TRUE(sim.waitForCommand(0x33));

    // The device heard the levels the examiner chose: every answer followed a
    // tone at a level the patient can hear, as the device derived it.
    QFile file(stateLog);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    double hearingLevel = -100;
    int answers = 0;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        if (o[QStringLiteral("channel")].toInt(-1) != 0)
            continue;
        if (o[QStringLiteral("field")] == QStringLiteral("hearingLevel"))
            hearingLevel = o[QStringLiteral("value")].toDouble(-100);
        if (o[QStringLiteral("field")] == QStringLiteral("patientButton") &&
            o[QStringLiteral("value")].toBool()) {
            EXPECT_EQ(o[QStringLiteral("reason")], QStringLiteral("heard"));
            EXPECT_GE(hearingLevel, truth);
            ++answers;
        }
    }
    int expectedAnswers = 0;
    for (const auto &[presentedLevel, answered] : presented) {
        expectedAnswers += answered;
        EXPECT_EQ(answered, presentedLevel >= truth) << presentedLevel;
    }
    EXPECT_EQ(answers, expectedAnswers);
}

} // namespace
} // namespace lyr
