// The audiogram window's supplementary tests: the SISI/Lüscher and
// Weber/Rinne result tables and the tool windows that fill them.
#include "AudiogramForm.h"
#include "link/Audiometer.h"
#include "platform/Assert.h"
#include "tone/AudiogramRules.h"
#include "tone/LuescherTestForm.h"
#include "tone/LyrAudiogramWidget.h"
#include "tone/SisiTestForm.h"
#include "tone/SisiTestTable.h"
#include "tone/WeberRinneForm.h"
#include "tone/WeberRinneTableWidget.h"

#include <QAction>
#include <QTimer>

namespace lyr {

// Creates the two SISI tables (ear 0 named right, ear 1 left) and the Weber/Rinne table as
// children of this window; openToolTest hands these same objects to every tool window it creates,
// so each test of a kind fills the same tables.
void AudiogramForm::createResultTables()
{
    for (int ear = 0; ear < 2; ++ear) {
        m_sisiTables[size_t(ear)] = new SisiTestTable(ear, this);
        m_sisiTables[size_t(ear)]->setObjectName(ear == 0 ? QStringLiteral("RightSISITable")
                                                          : QStringLiteral("LeftSISITable"));
    }
    m_weberRinneTable = new WeberRinneTableWidget(this);
    m_weberRinneTable->setObjectName(QStringLiteral("WeberRinneTable"));
}

// Builds one entry per frequency with the air threshold from lists 0/1 and the bone threshold from
// lists 2/3 of each ear's diagram; the entries come in the order of the frequency list.
std::vector<TestDefault> AudiogramForm::testDefaults() const
{
    std::vector<int> frequencies(audiogram::kSisiFrequencies.begin(),
                                 audiogram::kSisiFrequencies.end());
    // The diagram of ear 0 alone decides the frequency list for both ears.
    if (m_diagrams[0]->diagram().markerListClass() == MarkerListKind::HiAudiogram)
        frequencies = {4000, 6000, 8000};
    std::vector<TestDefault> defaults;
    for (int f : frequencies) {
        TestDefault d;
        d.frequency = f;
        for (int ear = 0; ear < 2; ++ear) {
            // Masked before unmasked; a no-response result is no threshold.
            const AllMarkerList &markers = m_diagrams[size_t(ear)]->diagram().markers();
            // An absent threshold becomes kNoThreshold; a present one is narrowed to int16_t.
            const auto threshold = [](std::optional<int> level) {
                return level ? int16_t(*level) : TestDefault::kNoThreshold;
            };
            d.air[size_t(ear)] = threshold(audiogramRules::preferredThreshold(markers, 0, 1, f));
            d.bone[size_t(ear)] = threshold(audiogramRules::preferredThreshold(markers, 2, 3, f));
        }
        defaults.push_back(d);
    }
    return defaults;
}

// m_toolWindow is cleared before close, so the closed handler set up in openToolTest finds a
// different pointer and returns without switching the audiogram back to measuring.
void AudiogramForm::closeToolWindow()
{
    if (!m_toolWindow)
        return;
    ToolTestForm *window = m_toolWindow;
    m_toolWindow = nullptr;
    window->close(); // switches its outputs off and frees it
}

// Opening the test that is already open only brings its window to the front; any other test first
// closes the open tool window, releases the pointers, silences both ears, ends talk-over and
// leaves the diagrams passive before the new window is built.
void AudiogramForm::openToolTest(ToolTest test)
{
    LYR_ASSERT(test != ToolTest::None, return );
    // The menu item of a test sits at its ToolTest value minus one.
    m_toolItems[size_t(test) - 1]->setChecked(true);
    if (m_toolWindow && m_toolTest == test) {
        m_toolWindow->raise();
        m_toolWindow->activateWindow();
        return;
    }
    closeToolWindow();
    releasePointers();
    audiogram(0).deactivatePair();
    endTalkOver();
    // Without an audiometer the window still opens; the device setup and the test defaults are
    // skipped.
    Audiometer *a = audiometer();
    if (a) {
        a->setMode(BasicAudiometer::ModeTable);
        applyCurrentScheme();
    }
    for (LyrAudiogramWidget *diagram : m_diagrams)
        diagram->audiogram().setTestMode(AudiogramTestMode::Passive);
    m_testMode = AudiogramTestMode::Passive;
    repaintDiagrams();

    // The tool window reads the talk-over state from the "Mikro" action and ends talk-over through
    // this form.
    ToolWindowHost host;
    host.talkOver = [this] { return m_actMicro->isChecked(); };
    host.endTalkOver = [this] { endTalkOver(); };
    ToolTestForm *window = nullptr;
    switch (test) {
    case ToolTest::WeberRinne: {
        auto *form = new WeberRinneForm(this);
        form->setHost(host);
        form->setAudiometer(a);
        form->setTable(m_weberRinneTable);
        window = form;
        break;
    }
    case ToolTest::Sisi: {
        if (a) {
            // SISI: sine on the signal channel, stNarrowBand34 on the masking channel, both
            // channels continuous and frequency modulation off.
            a->setSignalType(a->signalChannel(), stSine);
            a->setSignalType(a->maskingChannel(), stNarrowBand34);
            a->setToneMode(0, tmContinuous);
            a->setToneMode(1, tmContinuous);
            a->setFMDeviation(0);
        }
        auto *form = new SisiTestForm(this);
        form->setHost(host);
        form->setAcceptInterval(m_settings.sisiAcceptIntervalMs());
        form->setAudiometer(a);
        form->setTables(m_sisiTables[0], m_sisiTables[1]);
        window = form;
        break;
    }
    case ToolTest::Luescher: {
        if (a) {
            a->setToneMode(0, tmContinuous);
            a->setToneMode(1, tmContinuous);
            a->setFMDeviation(0);
        }
        auto *form = new LuescherTestForm(this);
        form->setHost(host);
        form->setAudiometer(a);
        form->setTables(m_sisiTables[0], m_sisiTables[1]);
        window = form;
        break;
    }
    // Reaches here only if the assertion above lets None through; nothing opens.
    case ToolTest::None:
        return;
    }
    // Registered before it is shown, so that the activation it takes from
    // this window reaches it and not the diagrams.
    m_toolWindow = window;
    m_toolTest = test;
    // The handler ignores a close of any window that is no longer the registered one, such as one
    // closed by closeToolWindow.
    connect(window, &ToolTestForm::closed, this, [this, window] {
        if (m_toolWindow != window)
            return;
        // Closed by the examiner: the audiogram is measured again, once the
        // window has finished closing.
        m_toolWindow = nullptr;
        // A zero-delay timer runs after the close has finished; it checks again that no new tool
        // window was opened and the mode is still passive before switching to measuring.
        QTimer::singleShot(0, this, [this] {
            if (!m_toolWindow && m_testMode == AudiogramTestMode::Passive)
                guarded([&] { selectTestMode(AudiogramTestMode::Audiogram); });
        });
    });
    // The window opens even when the first frequency cannot be presented:
    // the failure is shown and the window stays usable.
    if (a && test == ToolTest::Sisi)
        guarded([&] { static_cast<SisiTestForm *>(window)->setTestDefaults(testDefaults()); });
    else if (a && test == ToolTest::Luescher)
        guarded([&] { static_cast<LuescherTestForm *>(window)->setTestDefaults(testDefaults()); });
    // Shown only after the defaults are set, so the first frequency is already prepared when the
    // examiner sees the window.
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace lyr
