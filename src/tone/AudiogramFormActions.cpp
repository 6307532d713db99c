// The audiogram window's menus and actions: test modes, marker visibility,
// the function keys F5 to F8 and the actions of the audiogram settings' keys.
#include "AudiogramForm.h"
#include "link/ConnectorOffsets.h"
#include "platform/Assert.h"
#include "platform/SettingsStore.h"
#include "tone/AudiogramPropertiesForm.h"
#include "tone/KeyCodes.h"
#include "tone/LyrAudiogramWidget.h"
#include "tone/VisibilityMenu.h"

#include <QAction>
#include <QActionGroup>
#include <QHBoxLayout>
#include <QMenu>
#include <QToolButton>
#include <algorithm>
#include <cmath>

namespace lyr {

namespace {

// The marker kinds behind each item of the visibility menu, as bits of a
// diagram's visibility set.
const std::vector<VisibilityMenu::Item> kVisibilityItems = {
    {"Luftleitung", 0x00003},
    {"Knochenleitung", 0x0000C},
    {"Vertäubung Luftleitung", 0x00010},
    {"Vertäubung Knochenleitung", 0x00020},
    {"Freifeld Monaural", 0x003C0},
    {"Freifeld Binaural", 0x00C00},
    {"Langenbeck", 0x03000},
    {"Unbehaglichkeit", 0x04000},
    {"Tinnitus", 0x18000},
};

// Virtual-key codes of the fixed function keys.
constexpr uint16_t kF5 = 0x74, kF6 = 0x75, kF7 = 0x76, kF8 = 0x77;

} // namespace

// --- menus -------------------------------------------------------------------------

void AudiogramForm::createMenus()
{
    // Builds the test-mode popup and the marker-visibility menu. The mode items must exist before
    // selectTestMode runs, because it checks the item of the new mode through m_testModeItems.
    m_pmTestMode = new QMenu(this);
    m_pmTestMode->setObjectName(QStringLiteral("pmTestMode"));
    // An exclusive group keeps one item checked. item() also puts the tool-test items and the
    // disabled automatic items in this group, so a triggered tool item takes the check away from
    // the current mode's item.
    auto *modes = new QActionGroup(m_pmTestMode);
    modes->setExclusive(true);
    const auto item = [&](const QString &name, const QString &caption) {
        QAction *action = m_pmTestMode->addAction(caption);
        action->setObjectName(name);
        action->setCheckable(true);
        modes->addAction(action);
        return action;
    };
    const auto mode = [&](AudiogramTestMode testMode, const QString &name, const QString &caption) {
        QAction *action = item(name, caption);
        // The array is indexed by the enum's value. Only the five modes registered below fill it,
        // so the slot of Passive stays null.
        m_testModeItems[size_t(testMode)] = action;
        // Like every handler in this file, the selection runs inside guarded rather than being
        // called directly from the signal.
        connect(action, &QAction::triggered, this,
                [this, testMode] { guarded([&] { selectTestMode(testMode); }); });
    };
    mode(AudiogramTestMode::Audiogram, QStringLiteral("miStandard"),
         QStringLiteral("Ton&audiometrie"));
    mode(AudiogramTestMode::UncomfortableLevel, QStringLiteral("miUncomfortableLevel"),
         QStringLiteral("&Unbehaglichkeitsschwelle"));
    mode(AudiogramTestMode::Langenbeck, QStringLiteral("miLangenbeck"),
         QStringLiteral("&Langenbeck"));
    mode(AudiogramTestMode::TinnitusMatch, QStringLiteral("miTinnitusMatch"),
         QStringLiteral("Tinnitus&bestimmung"));
    mode(AudiogramTestMode::TinnitusMasking, QStringLiteral("miTinnitusMasking"),
         QStringLiteral("&Tinnitusverdeckung"));
    // Matches the initial value of m_testMode, so the menu and the window agree before any choice
    // is made.
    m_testModeItems[size_t(AudiogramTestMode::Audiogram)]->setChecked(true);
    // The supplementary tests run in tool windows of their own; there are no
    // automatic tests.
    const auto tool = [&](ToolTest test, const QString &name, const QString &caption) {
        QAction *action = item(name, caption);
        // ToolTest::None is the first enumerator, so WeberRinne, Sisi and Luescher land in slots
        // 0, 1 and 2 of m_toolItems.
        m_toolItems[size_t(test) - 1] = action;
        connect(action, &QAction::triggered, this,
                [this, test] { guarded([&] { openToolTest(test); }); });
    };
    m_pmTestMode->addSeparator();
    tool(ToolTest::WeberRinne, QStringLiteral("miWeberRinne"), QStringLiteral("&Weber+Rinne"));
    m_pmTestMode->addSeparator();
    tool(ToolTest::Sisi, QStringLiteral("miSISI"), QStringLiteral("&SISI"));
    tool(ToolTest::Luescher, QStringLiteral("miLuescher"), QStringLiteral("&Lüscher"));
    m_pmTestMode->addSeparator();
    item(QStringLiteral("miAutoAscending"), QStringLiteral("automatisch &ansteigend"))
        ->setEnabled(false);
    item(QStringLiteral("miAutoBracketing"), QStringLiteral("automatische &eingabelnd"))
        ->setEnabled(false);

    // Each item's mask may cover several bits of the visibility set; for example, 0x003C0 spans
    // bits 6 to 9, so one click shows or hides all of them together.
    auto *visibility = new VisibilityMenu(kVisibilityItems, this);
    connect(visibility, &VisibilityMenu::visibilityChanged, this,
            &AudiogramForm::markerVisibilityClick);
    // Stored as a plain QMenu, while markerVisibilityClick casts it back with static_cast; this
    // member must therefore always hold a VisibilityMenu.
    m_pmMarkerVisibility = visibility;
}

void AudiogramForm::selectTestMode(AudiogramTestMode mode)
{
    // Passive has no menu item and cannot be chosen here; the assertion returns without changing
    // anything.
    LYR_ASSERT(mode != AudiogramTestMode::Passive, return );
    closeToolWindow();
    // A mode is chosen with the ears at rest: no tone goes on sounding into
    // the new transducers and signals.
    for (LyrAudiogramWidget *diagram : m_diagrams)
        diagram->releasePointer();
    // Called on the right ear's audiogram only, relying on its pair call to cover both ears.
    audiogram(0).deactivatePair();
    // The previous mode is kept so that leaving tinnitus matching can be detected after m_testMode
    // has changed.
    const AudiogramTestMode before = m_testMode;
    m_testMode = mode;
    m_testModeItems[size_t(mode)]->setChecked(true);
    Audiometer *a = audiometer();
    if (a) {
        a->setMode(mode == AudiogramTestMode::TinnitusMatch ? BasicAudiometer::ModeFree
                                                            : BasicAudiometer::ModeTable);
        if (before == AudiogramTestMode::TinnitusMatch && mode != before) {
            // A matched frequency between the grid points has no place in
            // the other modes: the channels go to the nearest point.
            const AudiogramProperties &p = audiogram(0).properties();
            // Picks the grid point nearest on a log scale. For example, with f = 1100 and valid
            // points 1000 and 1500, |log2(1000/1100)| ≈ 0.14 and |log2(1500/1100)| ≈ 0.45, so the
            // channel goes to 1000. Ties keep the earlier point because of the strict <. Points
            // are numbered from 1 to pointCount.
            for (int ch = 0; ch < kChannelCount; ++ch) {
                const int f = int(a->frequency(ch));
                int nearest = 0;
                for (int i = 1; i <= p.pointCount(); ++i) {
                    const int point = p.frequencyAt(i);
                    if (a->isValidFrequency(ch, point) &&
                        (nearest == 0 || std::abs(std::log2(double(point) / f)) <
                                             std::abs(std::log2(double(nearest) / f))))
                        nearest = point;
                }
                // Zero marks "no valid point found", in which case the channel is left where it
                // is. A channel already on a point is not set again.
                if (nearest != 0 && nearest != f)
                    a->setFrequency(ch, nearest);
            }
        }
    }
    // Runs with m_testMode already switched, before the diagrams learn the new mode.
    applyCurrentScheme();
    for (LyrAudiogramWidget *diagram : m_diagrams)
        diagram->audiogram().setTestMode(mode);
    // Each mode's presentation is set after the scheme. Audiogram and the two tinnitus modes
    // return to the scheme's presentation, the uncomfortable level is always measured manually,
    // and Langenbeck pairs a sine signal with narrow-band masking and manual masking on both ears.
    switch (mode) {
    case AudiogramTestMode::Audiogram:
    case AudiogramTestMode::TinnitusMatch:
    case AudiogramTestMode::TinnitusMasking:
        for (LyrAudiogramWidget *diagram : m_diagrams)
            diagram->audiogram().setSignalMode(m_signalMode);
        break;
    case AudiogramTestMode::UncomfortableLevel:
        for (LyrAudiogramWidget *diagram : m_diagrams)
            diagram->audiogram().setSignalMode(SignalMode::Manual);
        break;
    case AudiogramTestMode::Langenbeck:
        if (a) {
            a->setSignalType(a->signalChannel(), stSine);
            a->setSignalType(a->maskingChannel(), stNarrowBand14);
        }
        setMaskingModeOfBoth(MaskingMode::Manual);
        break;
    case AudiogramTestMode::Passive:
        break;
    }
    repaintDiagrams();
}

void AudiogramForm::markerVisibilityClick()
{
    // The menu holds a single set, so both diagrams always show the same marker kinds and the same
    // comparison state.
    const auto *menu = static_cast<const VisibilityMenu *>(m_pmMarkerVisibility);
    const uint32_t visibility = menu->visibility();
    const bool comparison = menu->comparisonVisible();
    for (LyrAudiogramWidget *diagram : m_diagrams) {
        diagram->diagram().setVisibility(visibility);
        diagram->diagram().setComparisonVisible(comparison);
    }
    repaintDiagrams();
}

// --- function keys -------------------------------------------------------------------

void AudiogramForm::createSpeedButtons()
{
    m_bottomPanel = new QWidget(this);
    m_bottomPanel->setObjectName(QStringLiteral("BottomPanel"));
    auto *row = new QHBoxLayout(m_bottomPanel);
    row->setContentsMargins(1, 1, 1, 1);
    row->setSpacing(0);

    struct Key
    {
        QAction **action;
        const char *name, *actionCaption, *buttonName, *buttonCaption, *hint;
        Qt::Key key;
        uint16_t word;
        bool toggle;
    };
    // The order of this table fixes the index of each key in m_speedButtons: 0 F5, 1 F6, 2 F7, 3
    // F8.
    const Key keys[4] = {
        {&m_actMicro, "actMicro", "Mikro", "sbtnMicro", "Mikro F5", "|schaltet das Mikrofon",
         Qt::Key_F5, kF5, true},
        {&m_actUncertain, "actUncertain", "Unsicher", "sbtnUncertain", "Unsicher F6",
         "|setzt Marker für unsichere Schwelle", Qt::Key_F6, kF6, false},
        {&m_actNoAnswer, "actNoAnswer", "keine Antwort", "sbtnNoAnswer", "keine Antwort F7",
         "|setzt einen Marker für keine Antwort", Qt::Key_F7, kF7, false},
        {&m_actAC1Boost, "actAC1Boost", "+ 20 dB", "sbtnAC1Boost", "+ 20 dB F8", "", Qt::Key_F8,
         kF8, true},
    };
    for (int i = 0; i < 4; ++i) {
        const Key &k = keys[i];
        // The window's own shortcuts: the main window offers it every key the
        // scheme menu did not take (isShortCut). A held key acts once.
        auto *action = new QAction(QString::fromUtf8(k.actionCaption), this);
        action->setObjectName(QLatin1String(k.name));
        action->setIconText(QString::fromUtf8(k.buttonCaption));
        // The hint text follows the first '|': "|schaltet das Mikrofon" becomes "schaltet das
        // Mikrofon", and the empty hint of the boost key gives an empty tip.
        action->setStatusTip(QString::fromUtf8(k.hint).section(QLatin1Char('|'), 1));
        action->setShortcut(QKeySequence(k.key));
        // Qt fires a widget shortcut only while a widget holding the action has focus. The buttons
        // take no focus, so these keys reach the actions through the window rather than through
        // Qt's own shortcut handling.
        action->setShortcutContext(Qt::WidgetShortcut);
        action->setAutoRepeat(false);
        // The virtual-key word (F5 is 0x74) is kept with the action, in the same way applySettings
        // gives the settings' actions their words.
        action->setData(k.word);
        action->setCheckable(k.toggle);
        *k.action = action;

        auto *button = new QToolButton(m_bottomPanel);
        button->setObjectName(QLatin1String(k.buttonName));
        button->setDefaultAction(action);
        button->setAutoRaise(true);
        button->setFocusPolicy(Qt::NoFocus);
        // The width is at least 96 px. A height of 22 plus the 1 px top and bottom margins fills
        // kBottomPanelHeight exactly (22 + 1 + 1 = 24).
        button->setFixedSize(qMax(96, button->sizeHint().width()), 22);
        row->addWidget(button);
        m_speedButtons[i] = button;
    }
    row->addStretch();

    // Boost starts disabled; while it stays disabled, syncBoostButton always shows it unchecked.
    m_actAC1Boost->setEnabled(false);
    // Micro and boost are checkable, so triggered passes the new checked state on as the on
    // argument.
    connect(m_actMicro, &QAction::triggered, this,
            [this](bool on) { guarded([&] { actMicroExecute(on); }); });
    connect(m_actUncertain, &QAction::triggered, this,
            [this] { guarded([&] { actUncertainExecute(); }); });
    connect(m_actNoAnswer, &QAction::triggered, this,
            [this] { guarded([&] { actNoAnswerExecute(); }); });
    connect(m_actAC1Boost, &QAction::triggered, this,
            [this](bool on) { guarded([&] { actAC1BoostExecute(on); }); });
}

void AudiogramForm::actMicroExecute(bool on)
{
    Audiometer *a = audiometer();
    if (!a)
        return;
    if (on) {
        // With an ear under test the examiner talks at its level, else at
        // the level marked on the right diagram's axis.
        const int level = anyRole() ? a->level(a->signalChannel()) : audiogram(0).talkOverLevel();
        a->setTalkOverLevel(level);
        // The same m_talkOverState object is passed when switching talk-over on and off.
        a->setTalkOver(true, m_talkOverState);
    } else if (a->talkOver()) {
        const bool measuring = anyRole();
        // Clearing the Levels and Frequencies flags keeps the off call below from putting back the
        // level and frequency saved when talk-over began.
        if (measuring) // the examiner's level and frequency stay as they are now
            m_talkOverState.flags &=
                uint16_t(~(AudiometerState::Levels | AudiometerState::Frequencies));
        a->setTalkOver(false, m_talkOverState);
        if (measuring) {
            // Talk-over had put the masking channel at the talk-over level:
            // the masking noise returns to the level of its mode.
            const int masking = a->maskingChannel();
            if (LyrAudiogram *ear = activeSignalEar()) {
                // With manual or no masking, the masking channel returns to its saved level. With
                // distanced or calculated masking, the level is worked out again from the present
                // signal level and frequency.
                const int level = ear->maskingMode() == MaskingMode::Manual ||
                                          ear->maskingMode() == MaskingMode::None
                                      ? m_talkOverState.level[size_t(masking)]
                                      : ear->maskingLevelFor(a->level(a->signalChannel()),
                                                             int(a->frequency(a->signalChannel())));
                // The level is only set when it differs, sparing the device a redundant command.
                if (a->level(masking) != level)
                    a->setLevel(masking, level);
            }
        }
    }
    // The key follows the device's talk-over state, not the click, so it stays unchecked if
    // talk-over did not come on.
    m_actMicro->setChecked(a->talkOver());
    repaintDiagrams();
}

void AudiogramForm::endTalkOver()
{
    // Returns only when neither the key nor the device shows talk-over. Otherwise the key is
    // unchecked first, so it ends up unchecked even without an audiometer, where actMicroExecute
    // returns at once.
    if (!m_actMicro->isChecked() && !(audiometer() && audiometer()->talkOver()))
        return;
    m_actMicro->setChecked(false);
    actMicroExecute(false);
}

void AudiogramForm::addSpecialResult(uint8_t flags)
{
    // A special marker needs an active signal ear and an audiometer. An ear whose markerKind is 0
    // takes no marker, and the call then does nothing.
    LyrAudiogram *ear = activeSignalEar();
    Audiometer *a = audiometer();
    if (!ear || !a)
        return;
    const uint8_t kind = ear->markerKind();
    if (kind == 0)
        return;
    const int ch = a->signalChannel();
    const int f = int(a->frequency(ch));
    int level = a->level(ch);
    if (flags & mfNoResponse) {
        // No answer up to the channel's maximum. A combination that cannot
        // be presented has no maximum, and 255 would read as an empty entry.
        level = a->maxLevel(ch);
        if (level == kNotAvailable)
            return;
    }
    // After the new entry, masking that was not heard at this frequency is hidden, and
    // cross-hearing is rechecked on both ears.
    ear->addResult(kind, level, f, flags);
    ear->hideUnheardMasking(f);
    ear->checkCrossHearing(f);
    if (LyrAudiogram *partner = ear->partner())
        partner->checkCrossHearing(f);
    repaintDiagrams();
}

void AudiogramForm::actUncertainExecute()
{
    addSpecialResult(mfUncertain);
}

void AudiogramForm::actNoAnswerExecute()
{
    addSpecialResult(mfNoResponse);
}

void AudiogramForm::actAC1BoostExecute(bool on)
{
    if (Audiometer *a = audiometer())
        a->setBoost(on);
    syncBoostButton();
    repaintDiagrams();
}

void AudiogramForm::syncBoostButton()
{
    // A new transducer ends the boost in the device; the key shows what is.
    const Audiometer *a = audiometer();
    // Shows checked only when the key is enabled and the device reports boost on.
    m_actAC1Boost->setChecked(m_actAC1Boost->isEnabled() && a && a->boost());
}

// --- the keys of the settings ----------------------------------------------------------

void AudiogramForm::createShortcutActions()
{
    // The names follow the order of ShortcutAction, and the array size ties them to
    // kShortcutActionCount.
    const char *const names[kShortcutActionCount] = {
        "actSwapChannels",      "actVoiceOver",     "actSignalMode",
        "actNoMasking",         "actManualMasking", "actDistancedMasking",
        "actCalculatedMasking", "actTogglePM",      "actToggleFM"};
    for (int i = 0; i < kShortcutActionCount; ++i) {
        auto *action = new QAction(this);
        action->setObjectName(QLatin1String(names[i]));
        action->setAutoRepeat(false);
        action->setShortcutContext(Qt::WidgetShortcut);
        m_shortcutActions[size_t(i)] = action;
    }
    const auto on = [this](int index, auto handler) {
        connect(m_shortcutActions[size_t(index)], &QAction::triggered, this,
                [this, handler] { guarded([&] { handler(); }); });
    };
    on(saSwapChannels, [this] { actSwapChannelsExecute(); });
    on(saVoiceOver, [this] {
        // The new value comes from the right ear and is written to both ears, so the two diagrams
        // never differ in this setting.
        const bool detect = !audiogram(0).voiceOverDetection();
        for (LyrAudiogramWidget *diagram : m_diagrams)
            diagram->audiogram().setVoiceOverDetection(detect);
    });
    on(saSignalMode, [this] {
        // Toggles between automatic and manual presentation based on the right ear, then writes
        // the result to both ears.
        const SignalMode mode = audiogram(0).signalModeSetting() == SignalMode::Automatic
                                    ? SignalMode::Manual
                                    : SignalMode::Automatic;
        for (LyrAudiogramWidget *diagram : m_diagrams)
            diagram->audiogram().setSignalMode(mode);
    });
    on(saNoMasking, [this] { setMaskingModeOfBoth(MaskingMode::None); });
    on(saManualMasking, [this] { setMaskingModeOfBoth(MaskingMode::Manual); });
    on(saDistancedMasking, [this] { setMaskingModeOfBoth(MaskingMode::Distanced); });
    on(saCalculatedMasking, [this] { setMaskingModeOfBoth(MaskingMode::Calculated); });
    on(saTogglePM, [this] { actTogglePMExecute(); });
    on(saToggleFM, [this] { actToggleFMExecute(); });
}

void AudiogramForm::setMaskingModeOfBoth(MaskingMode mode)
{
    for (LyrAudiogramWidget *diagram : m_diagrams)
        diagram->audiogram().setMaskingMode(mode);
}

void AudiogramForm::actSwapChannelsExecute()
{
    Audiometer *a = audiometer();
    if (!a)
        return;
    struct Remembered
    {
        uint8_t capture, roles, toneState;
        AudiogramTestMode testMode;
    };
    // Both ears are captured before the channels are exchanged, because setSignalChannel changes
    // which audiogram plays which role.
    const auto remember = [&](int side) {
        const LyrAudiogram &d = audiogram(side);
        return Remembered{d.capture(), d.roles(), d.toneState(), d.testMode()};
    };
    const int oldSignal = a->signalChannel();
    const int oldMasking = a->maskingChannel();
    const Remembered signalState = remember(oldSignal);
    const Remembered maskingState = remember(oldMasking);
    a->setSignalChannel(oldMasking); // the audiometer exchanges all settings
    // The new masking ear first: its release of the pointer must not undo
    // the new signal ear's hold.
    LyrAudiogram &newMasking = audiogram(a->maskingChannel());
    newMasking.setCapture(maskingState.capture);
    newMasking.activate(maskingState.roles);
    newMasking.setToneState(maskingState.toneState);
    newMasking.setTestMode(maskingState.testMode);
    LyrAudiogram &newSignal = audiogram(a->signalChannel());
    // A remembered capture other than CaptureFree is applied by way of CaptureTracking. A free
    // capture is left as the ear has it.
    if (signalState.capture != LyrAudiogram::CaptureFree) {
        newSignal.setCapture(LyrAudiogram::CaptureTracking);
        newSignal.setCapture(signalState.capture);
    }
    newSignal.activate(signalState.roles);
    newSignal.setToneState(signalState.toneState);
    newSignal.setTestMode(signalState.testMode);
    // The pointer starts where the channel is, not at an edge of the plot.
    if (newSignal.isActiveSignalEar())
        newSignal.moveTo(int(a->frequency(a->signalChannel())), a->level(a->signalChannel()));
    repaintDiagrams();
}

void AudiogramForm::actTogglePMExecute()
{
    Audiometer *a = audiometer();
    if (!a)
        return;
    const int signal = a->signalChannel();
    // Pulsing starts from a continuous tone with FM switched off first, so pulse and FM are never
    // combined. A PMFrequencyIndex other than 0 or 1 picks tmContinuous, and the key then changes
    // nothing.
    if (a->toneMode(signal) == tmContinuous) {
        a->setFMDeviation(0);
        const ToneMode pulse = m_settings.PMFrequencyIndex == 0   ? tmPulse11
                               : m_settings.PMFrequencyIndex == 1 ? tmPulse4Hz
                                                                  : tmContinuous;
        a->setToneMode(signal, pulse);
    } else {
        a->setToneMode(signal, tmContinuous);
    }
}

void AudiogramForm::actToggleFMExecute()
{
    Audiometer *a = audiometer();
    if (!a)
        return;
    // A nonzero deviation means FM is on. The index is clamped to 0..1 and 1 is added, so the
    // deviation set is always 1 or 2 and never reads as off. For example, index 5 gives a
    // deviation of 2. The rate index is clamped to 0..2.
    if (a->fmDeviation() != 0) {
        a->setFMDeviation(0);
    } else {
        a->setToneMode(a->signalChannel(), tmContinuous);
        a->setFMDeviation(std::clamp(int(m_settings.FMDeviationIndex), 0, 1) + 1);
        a->setFMRate(std::clamp(int(m_settings.FMFrequencyIndex), 0, 2));
    }
}

// --- settings --------------------------------------------------------------------------

void AudiogramForm::applySettings(const AudiogramSettings &settings)
{
    m_settings = settings;
    LyrAudiogram::ControlKeys keys{};
    const std::array<uint16_t, 9> stored = settings.controlKeys();
    // The nine stored control keys are copied into the diagrams' key set.
    std::copy(stored.begin(), stored.end(), keys.begin());
    for (LyrAudiogramWidget *widget : m_diagrams) {
        LyrAudiogram &d = widget->audiogram();
        d.setVoiceOverDetection(settings.VoiceOverDetection);
        d.setUnheardMaskingVisible(settings.UnheardMaskingVisible);
        d.setUnheardMarkerVisible(settings.UnheardMarkerVisible);
        d.setUse30dBStepDown(settings.Use30dBStepDown);
        d.setFirstClickActivation(settings.FirstClickActivation);
        d.setFirstClickDeactivation(settings.FirstClickDeactivation);
        // Never below 50 dB, as the dialog shows it: a store that never held
        // the value would make automatic presentation manual at every level.
        d.setMaxAutomaticLevel(settings.effectiveMaxAutomaticLevel());
        d.setControlKeys(keys);
    }
    // The words must follow the order of ShortcutAction; otherwise a key would be bound to the
    // wrong action.
    const uint16_t words[kShortcutActionCount] = {
        settings.SwapSidesShortCut,         settings.VoiceOverShortCut,
        settings.SignalModeShortCut,        settings.NoMaskingShortCut,
        settings.ManualMaskingShortCut,     settings.DistancedMaskingShortCut,
        settings.CalculatedMaskingShortCut, settings.PMToggleShortCut,
        settings.FMToggleShortCut};
    for (int i = 0; i < kShortcutActionCount; ++i) {
        QAction *action = m_shortcutActions[size_t(i)];
        action->setData(words[i]);
        // Each stored word is turned into the key sequence that triggers the action.
        action->setShortcut(keycodes::keySequenceOf(words[i]));
    }
    repaintDiagrams();
}

void AudiogramForm::editProperties()
{
    // Pointers are released before the modal dialog opens. A cancelled dialog leaves both the
    // store and the applied settings untouched.
    releasePointers();
    AudiogramSettings edited = m_settings;
    if (editAudiogramSettings(edited, this) != QDialog::Accepted)
        return;
    Registry registry;
    // The edited settings are written to the store before they are applied.
    writeAudiogramSettings(registry, edited);
    applySettings(edited);
}

} // namespace lyr
