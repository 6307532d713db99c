// The Fowler and fixed-frequency Bekesy tests as the examiner runs them in the
// workstation: chosen from the "Ton" menu, measured on the simulated
// audiometer with mouse input only, and collected into the current exams.

#include "GuiTestUtil.h"
#include "EventWait.h"
#include "SimProcess.h"
#include "TestHome.h"
#include "ToneTestSchemes.h"
#include "app/LyrMainForm.h"
#include "link/Audiometer.h"
#include "platform/SettingsStore.h"
#include "records/Exam.h"
#include "records/ExamList.h"
#include "tone/FixedBekesyDiagramWidget.h"
#include "tone/FixedBekesyForm.h"
#include "tone/FowlerDiagramWidget.h"
#include "tone/FowlerForm.h"
#include "tone/LyrStaticAudiogram.h"
#include "tone/LyrStaticFixedBekesyDiagram.h"

#include <QAction>
#include <QFile>
#include <QTest>
#include <QToolButton>
#include <QWindow>
#include <gtest/gtest.h>

namespace lyr {
namespace {

using test::SimProcess;

const QString kConfigKey = kRegistryRoot + QStringLiteral("\\Configuration");

// A normal right ear and a 50 dB cochlear loss on the left at 1 kHz.
const char *const kPatient = R"({
    "name": "recruiting left",
    "right": {"air": {"1000": 10}},
    "left": {"air": {"1000": 50}},
    "reactionTimeMs": 100,
    "loudness": {"recruitment": true, "completeAtDb": 100, "jndDb": 2}
})";

class ToneTestsInTheWorkstation : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (test::toolPath("LYR_SIM").isEmpty())
            GTEST_SKIP() << "LYR_SIM is not set: the simulated audiometer is not built";
        qputenv("GSETTINGS_BACKEND", "memory");
        QFile patient(home.path() + QStringLiteral("/patient.json"));
        ASSERT_TRUE(patient.open(QIODevice::WriteOnly));
        patient.write(kPatient);
        patient.close();
        ASSERT_TRUE(
            sim.start({QStringLiteral("--fast"), QStringLiteral("--patient"), patient.fileName()}));
        SettingsStore &store = SettingsStore::userStore();
        store.setValue(kConfigKey, QStringLiteral("NoAudiometer"), RegistryValue::fromDword(0));
        store.setValue(kConfigKey, QStringLiteral("SerialPortName"),
                       RegistryValue::fromString(sim.portPath()));
        test::storeToneTestSchemes();
    }

    // The workstation on the device, shown, with an audiogram of the patient.
    std::unique_ptr<LyrMainForm> openWorkstation()
    {
        auto window = std::make_unique<LyrMainForm>();
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        EXPECT_TRUE(sim.waitForEvent(QStringLiteral("start")));
        LyrStaticAudiogram right(0), left(1);
        right.addMarker(Marker::create(0, 10, 1000, 0, 1));
        left.addMarker(Marker::create(1, 50, 1000, 0, 1));
        QByteArray block(kAudiogramBlockSize, '\0');
        right.storeExamBlock(block);
        left.storeExamBlock(block);
        auto audiogram = std::make_unique<AudiogramExam>();
        audiogram->setData(block);
        window->currentExams().add(std::move(audiogram));
        return window;
    }

    // The exam of a type in the current exams.
    template <class ExamClass> static ExamClass *collected(LyrMainForm &window)
    {
        for (int i = 0; i < window.currentExams().count(); ++i) {
            if (auto *exam = dynamic_cast<ExamClass *>(window.currentExams().at(i)))
                return exam;
        }
        return nullptr;
    }

    test::TestHome home;
    SimProcess sim;
    test::RetryAnswerer retries;
};

TEST_F(ToneTestsInTheWorkstation, FowlerIsChosenFromTheMenuMeasuredAndCollected)
{
    std::unique_ptr<LyrMainForm> window = openWorkstation();
    QAction *item = window->action(QStringLiteral("miFowler"));
    ASSERT_TRUE(item->isEnabled());
    item->trigger();
    auto *form = qobject_cast<FowlerForm *>(window->testForm());
    ASSERT_TRUE(form);
    ASSERT_TRUE(test::waitUntil([&] { return window->audiometer()->transducer(0) == tdAC2; }));

    // A click in the right half of the 1 kHz diagram compares the left ear
    // with the right: the first pair is the two thresholds.
    FowlerDiagramWidget *d = form->diagram(0);
    const QRect plot = d->plotRect();
    QTest::mouseClick(d, Qt::LeftButton, Qt::NoModifier,
                      QPoint(plot.center().x() + 2, plot.center().y()));
    ASSERT_EQ(d->diagram().capture(), 1);
    // The left ear at 70 dB against the right ear at 20 dB, then stored.
    const auto &properties = d->diagram().properties();
    const QPoint at70(properties.xToPixel(5), properties.yToPixel(70));
    // Moved as the window system reports it, to the widget holding the pointer.
    QWindow *handle = d->window()->windowHandle();
    QTest::mouseMove(handle, handle->mapFromGlobal(d->mapToGlobal(at70)));
    EXPECT_EQ(window->audiometer()->level(1), 70);
    QTest::mouseClick(d, Qt::LeftButton, Qt::NoModifier, at70);
    QTest::mouseClick(d, Qt::RightButton, Qt::NoModifier, at70);
    EXPECT_EQ(d->diagram().capture(), 0);
    EXPECT_FALSE(window->audiometer()->output(0));
    EXPECT_FALSE(window->audiometer()->output(1));

    window->collectExam();
    FowlerExam *exam = collected<FowlerExam>(*window);
    ASSERT_TRUE(exam);
    EXPECT_TRUE(exam->Modified);
    FowlerForm shown;
    shown.showExam(exam);
    const FowlerMarkerList &pairs = shown.diagram(0)->diagram().markers();
    ASSERT_EQ(pairs.pairCount(), 2);
    EXPECT_EQ(pairs.pairAt(0, 0)->level, 10);
    EXPECT_EQ(pairs.pairAt(1, 0)->level, 50);
    EXPECT_EQ(pairs.pairAt(0, 1)->level, 20);
    EXPECT_EQ(pairs.pairAt(1, 1)->level, 70);
    window->close();
}

TEST_F(ToneTestsInTheWorkstation, BekesyIsChosenFromTheMenuTrackedAndCollected)
{
    std::unique_ptr<LyrMainForm> window = openWorkstation();
    QAction *item = window->action(QStringLiteral("miFixedBekesy"));
    ASSERT_TRUE(item->isEnabled());
    item->trigger();
    auto *form = qobject_cast<FixedBekesyForm *>(window->testForm());
    ASSERT_TRUE(form);
    ASSERT_TRUE(test::waitUntil([&] { return window->audiometer()->transducer(0) == tdAC2; }));

    // A click into the first diagram starts the run on the right ear at
    // 1 kHz; the patient's button turns it around the threshold.
    FixedBekesyDiagramWidget *d = form->diagram(0);
    QTest::mouseClick(d, Qt::LeftButton, Qt::NoModifier, d->plotRect().center());
    ASSERT_EQ(window->audiometer()->sweepState(), 1);
    const int row = LyrStaticFixedBekesyDiagram::rowOf(0, false);
    ASSERT_TRUE(test::waitUntil(
        [&] { return d->diagram().data().Rows[size_t(row)].size() >= 6; }, 40000));
    QToolButton *stop = form->speedButton(2);
    QTest::mouseClick(stop, Qt::LeftButton, Qt::NoModifier, stop->rect().center());
    EXPECT_EQ(window->audiometer()->sweepState(), 0);
    EXPECT_FALSE(window->audiometer()->output(0));

    window->collectExam();
    FixedBekesyExam *exam = collected<FixedBekesyExam>(*window);
    ASSERT_TRUE(exam);
    EXPECT_TRUE(exam->Modified);
    const FixedBekesyRecord record = exam->getData();
    ASSERT_GE(record.Diagrams.size(), 1u);
    EXPECT_EQ(record.Diagrams[0].Frequency, 1000);
    const FixedBekesyMarkerRow &trace = record.Diagrams[0].Rows[size_t(row)];
    ASSERT_GE(trace.size(), 6u);
    // Fast (0.5 dB a step): the patient's 100 ms and up to 200 ms of the
    // loop, the rounding and the step after the turn.
    const double tolerance = 5 * (0.1 + 0.2) + 0.5 + 0.5;
    for (size_t i = 1; i + 1 < trace.size(); ++i)
        EXPECT_NEAR(trace[i].level, 10, tolerance) << "turn " << i;
    window->close();
}

} // namespace
} // namespace lyr
