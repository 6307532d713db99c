/*
 * Edits the audiogram settings in a four-page dialog: showSettings fills the controls from an
 * AudiogramSettings, readSettings writes them back, and editAudiogramSettings runs the dialog
 * modally and copies back only on OK. The 18 key fields are tied to settings members through
 * kKeyMembers, indexed by the field number each edit gets in makeKey. When the examiner leaves a
 * key field, a deferred checkDuplicate warns if its key is one of the fixed function keys or used
 * by another field. m_checking and m_closing stop a check from starting while a warning box is
 * open or the dialog is closing.
 */
#include "AudiogramPropertiesForm.h"

#include "tone/RadioGroup.h"
#include "tone/ShortcutEdit.h"

#include <QApplication>
#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace lyr {

namespace {

// Box n shows caption n-1 and stands for bit n-1 of AutoTestFrequencies: "1 kHz" is box 5, bit 4.
const char *const kFrequencyCaptions[AudiogramPropertiesForm::kFrequencyBoxes] = {
    "125 Hz", "250 Hz", "500 Hz", "750 Hz", "1 kHz",  "1.5 kHz",  "2 kHz",    "3 kHz",  "4 kHz",
    "5 kHz",  "6 kHz",  "8 kHz",  "9 kHz",  "10 kHz", "11.2 kHz", "12.5 kHz", "14 kHz", "16 kHz"};
// A 1-based box number, as frequencyBox takes it.
constexpr int kAlwaysTested = 5; // 1 kHz is part of every automatic test

// The function keys of the window's own buttons (F5 to F8): a key field
// holding one of them would make two actions share a key.
constexpr uint16_t kFixedKeys[] = {0x74, 0x75, 0x76, 0x77};

// Entry i is read into and written from m_keys[i], so each member's position must match the field
// constant that makeKey gets for its edit.
uint16_t AudiogramSettings::*const kKeyMembers[AudiogramPropertiesForm::kKeyFieldCount] = {
    &AudiogramSettings::SwapSidesShortCut,         &AudiogramSettings::VoiceOverShortCut,
    &AudiogramSettings::SignalModeShortCut,        &AudiogramSettings::NoMaskingShortCut,
    &AudiogramSettings::ManualMaskingShortCut,     &AudiogramSettings::DistancedMaskingShortCut,
    &AudiogramSettings::CalculatedMaskingShortCut, &AudiogramSettings::PMToggleShortCut,
    &AudiogramSettings::FMToggleShortCut,          &AudiogramSettings::SignalUpShortCut,
    &AudiogramSettings::SignalDownShortCut,        &AudiogramSettings::SignalLeftShortCut,
    &AudiogramSettings::SignalRightShortCut,       &AudiogramSettings::SignalActivateShortCut,
    &AudiogramSettings::SignalInterruptShortCut,   &AudiogramSettings::SignalDeactivateShortCut,
    &AudiogramSettings::MaskingUpShortCut,         &AudiogramSettings::MaskingDownShortCut,
};

QGroupBox *group(const QString &caption, QWidget *parent)
{
    return new QGroupBox(caption, parent);
}

} // namespace

// The text of the warning box that checkDuplicate shows.
const QString AudiogramPropertiesForm::kDuplicateMessage =
    QStringLiteral("Dieser HotKey ist bereits belegt.");

// Fits when the left edge is not past the screen's right edge, the right edge is past 0, the top
// is not past the bottom and the top is above 0: with width 400, left -350 fits (right edge 50)
// and left -400 does not; a top of 0 never fits.
bool storedPositionFits(int left, int top, int width, int screenWidth, int screenHeight)
{
    return left <= screenWidth && left + width > 0 && top <= screenHeight && top > 0;
}

// The tab order here is what ActivePageIndex stores; OK and "Abbrechen" end the dialog through
// accept and reject, both of which pass through done.
AudiogramPropertiesForm::AudiogramPropertiesForm(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("AudiogramPropertiesForm"));
    setWindowTitle(QStringLiteral("Audiogramm Eigenschaften"));
    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("pgcAudiogramProperties"));
    m_pages->addTab(makeAudiogramPage(), QStringLiteral("Audiogramm"));
    m_pages->addTab(makeHotKeyPage(), QStringLiteral("Hot Keys"));
    m_pages->addTab(makeTestPage(), QStringLiteral("Test"));
    m_pages->addTab(makeControlKeyPage(), QStringLiteral("Kontrolltasten"));

    m_btnOK = new QPushButton(QStringLiteral("OK"), this);
    m_btnOK->setObjectName(QStringLiteral("btnOK"));
    m_btnOK->setDefault(true);
    m_btnCancel = new QPushButton(QStringLiteral("Abbrechen"), this);
    m_btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(m_btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_btnOK);
    buttons->addWidget(m_btnCancel);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_pages);
    layout->addLayout(buttons);
}

AudiogramPropertiesForm::~AudiogramPropertiesForm() = default;

QWidget *AudiogramPropertiesForm::makeAudiogramPage()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);

    QGroupBox *display = group(QStringLiteral(" &Darstellung der Untersuchung "), page);
    auto *displayLayout = new QVBoxLayout(display);
    m_cbUnheardMasking = new QCheckBox(QStringLiteral("ungehörte Vertäubung darstellen"), display);
    m_cbVoiceOver = new QCheckBox(QStringLiteral("mögliches Übersprechen darstellen"), display);
    m_cbUnheardMarker = new QCheckBox(QStringLiteral("ungehörte Marker darstellen"), display);
    for (QCheckBox *box : {m_cbUnheardMasking, m_cbVoiceOver, m_cbUnheardMarker})
        displayLayout->addWidget(box);
    layout->addWidget(display);

    QGroupBox *behaviour = group(QStringLiteral(" &Verhalten des Audiogramms "), page);
    auto *behaviourLayout = new QVBoxLayout(behaviour);
    m_cb30dB = new QCheckBox(QStringLiteral("30 dB Rückschritt bei Frequenzwechsel"), behaviour);
    m_cbFirstClickActivation =
        new QCheckBox(QStringLiteral("Frequenzaktivierung bei erstem Linksklick"), behaviour);
    m_cbFirstClickDeactivation =
        new QCheckBox(QStringLiteral("Diagrammdeaktivierung bei erstem Rechtsklick"), behaviour);
    for (QCheckBox *box : {m_cb30dB, m_cbFirstClickActivation, m_cbFirstClickDeactivation})
        behaviourLayout->addWidget(box);

    // The cut-off box sits inside the behaviour group, below its three check boxes.
    QGroupBox *cutOff = group(QStringLiteral(" automatische &Signalabschaltung bei "), behaviour);
    auto *cutOffLayout = new QGridLayout(cutOff);
    m_tbrMaxAutomaticLevel = new QSlider(Qt::Horizontal, cutOff);
    m_tbrMaxAutomaticLevel->setObjectName(QStringLiteral("tbrMaxAutomaticLevel"));
    m_tbrMaxAutomaticLevel->setRange(AudiogramSettings::kMinAutomaticLevel,
                                     AudiogramSettings::kMaxAutomaticLevel);
    m_tbrMaxAutomaticLevel->setPageStep(5);
    m_tbrMaxAutomaticLevel->setTickInterval(10);
    m_tbrMaxAutomaticLevel->setTickPosition(QSlider::TicksBelow);
    m_lblMaxAutomaticLevel = new QLabel(cutOff);
    m_lblMaxAutomaticLevel->setObjectName(QStringLiteral("lblMaxAutomaticLevel"));
    m_lblMaxAutomaticLevel->setAlignment(Qt::AlignCenter);
    cutOffLayout->addWidget(new QLabel(QStringLiteral("50 dB"), cutOff), 0, 0);
    cutOffLayout->addWidget(m_tbrMaxAutomaticLevel, 0, 1);
    cutOffLayout->addWidget(new QLabel(QStringLiteral("110 dB"), cutOff), 0, 2);
    cutOffLayout->addWidget(m_lblMaxAutomaticLevel, 1, 1);
    // The label follows each slider change; showSettings sets it as well for a value that causes
    // no change.
    connect(m_tbrMaxAutomaticLevel, &QSlider::valueChanged, this, [this](int value) {
        m_lblMaxAutomaticLevel->setText(QString::asprintf("%d dB", value));
    });
    behaviourLayout->addWidget(cutOff);
    layout->addWidget(behaviour);
    layout->addStretch();
    return page;
}

// Control keys drop modifiers, hot keys keep them; every edit is stored in m_keys at its field
// number, and the hot key and control key pages between them create all 18, which showSettings and
// readSettings then use.
ShortcutEdit *AudiogramPropertiesForm::makeKey(int field, bool controlKey)
{
    auto *edit = new ShortcutEdit(controlKey ? ShortcutEdit::Modifiers::Dropped
                                             : ShortcutEdit::Modifiers::Allowed);
    edit->setObjectName(QStringLiteral("keyField%1").arg(field));
    // The field number goes with each focus loss, so keyLeft knows which key to check.
    connect(edit, &ShortcutEdit::focusLeft, this,
            [this, field](Qt::FocusReason reason) { keyLeft(field, reason); });
    m_keys[size_t(field)] = edit;
    return edit;
}

QWidget *AudiogramPropertiesForm::makeHotKeyPage()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    auto *singles = new QFormLayout;
    // The label is made the field's buddy, so its & letter moves the focus to the key field.
    const auto labelled = [&](QFormLayout *form, const QString &caption, QWidget *field) {
        auto *label = new QLabel(caption);
        label->setBuddy(field);
        form->addRow(label, field);
    };
    labelled(singles, QStringLiteral("&Seitenumschaltung"), makeKey(kfSwapSides, false));
    labelled(singles, QStringLiteral("&Übersprechen (an/aus)"), makeKey(kfVoiceOver, false));
    labelled(singles, QStringLiteral("Signal&gabe (auto/manuell)"), makeKey(kfSignalMode, false));
    layout->addLayout(singles);

    QGroupBox *masking = group(QStringLiteral(" &Vertäubungsart "), page);
    auto *maskingForm = new QFormLayout(masking);
    labelled(maskingForm, QStringLiteral("keine"), makeKey(kfNoMasking, false));
    labelled(maskingForm, QStringLiteral("manuell"), makeKey(kfManualMasking, false));
    labelled(maskingForm, QStringLiteral("gleitend"), makeKey(kfDistancedMasking, false));
    labelled(maskingForm, QStringLiteral("rechnend"), makeKey(kfCalculatedMasking, false));
    layout->addWidget(masking);

    auto *modulation = new QHBoxLayout;
    QGroupBox *pm = group(QStringLiteral(" &Pulsmodulation "), page);
    auto *pmLayout = new QVBoxLayout(pm);
    auto *pmForm = new QFormLayout;
    labelled(pmForm, QStringLiteral("An/Aus"), makeKey(kfPMToggle, false));
    pmLayout->addLayout(pmForm);
    m_rgPMFrequency = new RadioGroup(QStringLiteral(" Frequenz "),
                                     {QStringLiteral("2 Hz"), QStringLiteral("4 Hz")}, pm);
    m_rgPMFrequency->setObjectName(QStringLiteral("rgPMFrequency"));
    pmLayout->addWidget(m_rgPMFrequency);
    modulation->addWidget(pm);

    QGroupBox *fm = group(QStringLiteral(" &Frequenzmodulation "), page);
    auto *fmLayout = new QVBoxLayout(fm);
    auto *fmForm = new QFormLayout;
    labelled(fmForm, QStringLiteral("An/Aus"), makeKey(kfFMToggle, false));
    fmLayout->addLayout(fmForm);
    auto *fmGroups = new QHBoxLayout;
    m_rgFMDeviation = new RadioGroup(QStringLiteral(" Abweichung "),
                                     {QStringLiteral("5 %"), QStringLiteral("10 %")}, fm);
    m_rgFMDeviation->setObjectName(QStringLiteral("rgFMDeviation"));
    m_rgFMFrequency = new RadioGroup(
        QStringLiteral(" Frequenz "),
        {QStringLiteral("2 Hz"), QStringLiteral("4 Hz"), QStringLiteral("8 Hz")}, fm);
    m_rgFMFrequency->setObjectName(QStringLiteral("rgFMFrequency"));
    fmGroups->addWidget(m_rgFMDeviation);
    fmGroups->addWidget(m_rgFMFrequency);
    fmLayout->addLayout(fmGroups);
    modulation->addWidget(fm);
    layout->addLayout(modulation);
    layout->addStretch();
    return page;
}

QWidget *AudiogramPropertiesForm::makeTestPage()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    QGroupBox *frequencies = group(QStringLiteral(" &Frequenzen für automatische Tests "), page);
    auto *grid = new QGridLayout(frequencies);
    // Boxes fill a grid of six rows column by column: n = 7, "2 kHz", goes to row 0 of column 1.
    for (int n = 1; n <= kFrequencyBoxes; ++n) {
        auto *box = new QCheckBox(QString::fromLatin1(kFrequencyCaptions[n - 1]), frequencies);
        box->setObjectName(QStringLiteral("cbFrequency%1").arg(n));
        grid->addWidget(box, (n - 1) % 6, (n - 1) / 6);
        m_frequencies[size_t(n - 1)] = box;
    }
    layout->addWidget(frequencies);
    auto *row = new QHBoxLayout;
    m_rgMaxTestLevel = new RadioGroup(
        QStringLiteral(" &maximaler Pegel für automatische Tests "),
        {QStringLiteral("70 dB"), QStringLiteral("90 dB"), QStringLiteral("110 dB")}, page);
    m_rgMaxTestLevel->setObjectName(QStringLiteral("rgMaxTestLevel"));
    m_rgSISIAcceptInterval = new RadioGroup(
        QStringLiteral(" &SISI Akzeptintervall "),
        {QStringLiteral("1.0 sec"), QStringLiteral("1.5 sec"), QStringLiteral("2.0 sec")}, page);
    m_rgSISIAcceptInterval->setObjectName(QStringLiteral("rgSISIAcceptInterval"));
    row->addWidget(m_rgMaxTestLevel);
    row->addWidget(m_rgSISIAcceptInterval);
    layout->addLayout(row);
    layout->addStretch();
    return page;
}

QWidget *AudiogramPropertiesForm::makeControlKeyPage()
{
    auto *page = new QWidget;
    auto *layout = new QHBoxLayout(page);
    const auto labelled = [](QFormLayout *form, const QString &caption, QWidget *field) {
        auto *label = new QLabel(caption);
        label->setBuddy(field);
        form->addRow(label, field);
    };
    QGroupBox *masking = group(QStringLiteral(" &Vertäubung "), page);
    auto *maskingForm = new QFormLayout(masking);
    labelled(maskingForm, QStringLiteral("Pegel -"), makeKey(kfMaskingUp, true));
    labelled(maskingForm, QStringLiteral("Pegel +"), makeKey(kfMaskingDown, true));
    QGroupBox *signal = group(QStringLiteral(" &Signal "), page);
    auto *signalForm = new QFormLayout(signal);
    labelled(signalForm, QStringLiteral("Pegel -"), makeKey(kfSignalUp, true));
    labelled(signalForm, QStringLiteral("Pegel +"), makeKey(kfSignalDown, true));
    labelled(signalForm, QStringLiteral("Frequenz -"), makeKey(kfSignalLeft, true));
    labelled(signalForm, QStringLiteral("Frequenz +"), makeKey(kfSignalRight, true));
    // The keys that stand for the mouse buttons, named after them.
    labelled(signalForm, QStringLiteral("Aktivieren"), makeKey(kfSignalActivate, true));
    labelled(signalForm, QStringLiteral("Unterbrechen"), makeKey(kfSignalInterrupt, true));
    labelled(signalForm, QStringLiteral("Deaktivieren"), makeKey(kfSignalDeactivate, true));
    // m_keys is already filled for these fields by the makeKey calls above.
    m_keys[kfSignalActivate]->setToolTip(QStringLiteral("wie die linke Maustaste"));
    m_keys[kfSignalInterrupt]->setToolTip(QStringLiteral("wie die mittlere Maustaste"));
    m_keys[kfSignalDeactivate]->setToolTip(QStringLiteral("wie die rechte Maustaste"));
    layout->addWidget(masking, 0, Qt::AlignTop);
    layout->addWidget(signal, 0, Qt::AlignTop);
    return page;
}

void AudiogramPropertiesForm::showSettings(const AudiogramSettings &s)
{
    // Box n is checked from bit n-1; box 5 is then forced on and disabled, so readSettings always
    // sets bit 4 whatever was stored.
    for (int n = 1; n <= kFrequencyBoxes; ++n)
        frequencyBox(n)->setChecked((s.AutoTestFrequencies >> (n - 1)) & 1u);
    frequencyBox(kAlwaysTested)->setChecked(true);
    frequencyBox(kAlwaysTested)->setEnabled(false);
    m_rgMaxTestLevel->setItemIndex(s.MaxTestLevelIndex);
    m_rgSISIAcceptInterval->setItemIndex(s.SISIAcceptIntervalIndex);
    m_cbVoiceOver->setChecked(s.VoiceOverDetection);
    m_cbUnheardMasking->setChecked(s.UnheardMaskingVisible);
    m_cbUnheardMarker->setChecked(s.UnheardMarkerVisible);
    m_cb30dB->setChecked(s.Use30dBStepDown);
    m_cbFirstClickActivation->setChecked(s.FirstClickActivation);
    m_cbFirstClickDeactivation->setChecked(s.FirstClickDeactivation);
    m_tbrMaxAutomaticLevel->setValue(s.MaxAutomaticLevel); // limited by the track bar
    // Set here too: a track bar already at the value reports no change.
    m_lblMaxAutomaticLevel->setText(QString::asprintf("%d dB", m_tbrMaxAutomaticLevel->value()));
    m_rgPMFrequency->setItemIndex(s.PMFrequencyIndex);
    m_rgFMDeviation->setItemIndex(s.FMDeviationIndex);
    m_rgFMFrequency->setItemIndex(s.FMFrequencyIndex);
    for (int field = 0; field < kKeyFieldCount; ++field)
        m_keys[size_t(field)]->setShortcut(s.*kKeyMembers[field]);
    // A stored page index outside the tabs is clamped: 7 with four tabs opens page 3.
    m_pages->setCurrentIndex(std::clamp(int(s.ActivePageIndex), 0, m_pages->count() - 1));

    // The size is settled first so that frameGeometry gives the real width for the fit test below.
    adjustSize();
    const QScreen *screen = QGuiApplication::primaryScreen();
    // Without a primary screen a 1024 by 768 area is assumed.
    const QRect area = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    if (storedPositionFits(s.Left, s.Top, frameGeometry().width(), area.width(), area.height()))
        move(s.Left, s.Top);
    else
        move(area.center() - rect().center());
}

void AudiogramPropertiesForm::readSettings(AudiogramSettings &s) const
{
    // The mask is rebuilt from zero, so a bit of an unchecked box is cleared.
    s.AutoTestFrequencies = 0;
    for (int n = 1; n <= kFrequencyBoxes; ++n)
        if (frequencyBox(n)->isChecked())
            s.AutoTestFrequencies |= 1u << (n - 1);
    s.MaxTestLevelIndex = m_rgMaxTestLevel->itemIndex();
    s.SISIAcceptIntervalIndex = m_rgSISIAcceptInterval->itemIndex();
    s.VoiceOverDetection = m_cbVoiceOver->isChecked();
    s.UnheardMaskingVisible = m_cbUnheardMasking->isChecked();
    s.UnheardMarkerVisible = m_cbUnheardMarker->isChecked();
    s.Use30dBStepDown = m_cb30dB->isChecked();
    s.FirstClickActivation = m_cbFirstClickActivation->isChecked();
    s.FirstClickDeactivation = m_cbFirstClickDeactivation->isChecked();
    s.MaxAutomaticLevel = m_tbrMaxAutomaticLevel->value();
    s.PMFrequencyIndex = m_rgPMFrequency->itemIndex();
    s.FMDeviationIndex = m_rgFMDeviation->itemIndex();
    s.FMFrequencyIndex = m_rgFMFrequency->itemIndex();
    for (int field = 0; field < kKeyFieldCount; ++field)
        s.*kKeyMembers[field] = m_keys[size_t(field)]->shortcut();
    s.ActivePageIndex = m_pages->currentIndex();
    // The position is stored so showSettings can open the dialog there next time, if it still
    // fits.
    s.Left = pos().x();
    s.Top = pos().y();
}

// m_closing is set before the dialog closes so that focus leaving a key field during closing
// starts no check; it is never reset, since editAudiogramSettings uses each dialog once.
void AudiogramPropertiesForm::done(int result)
{
    m_closing = true;
    QDialog::done(result);
}

void AudiogramPropertiesForm::keyLeft(int field, Qt::FocusReason reason)
{
    // Only when the examiner moves on (Tab, a click elsewhere): not when a
    // box of our own or another window takes the focus, and not on the way
    // to "Abbrechen", which changes nothing anyway.
    if (m_checking || m_closing)
        return;
    // Focus lost for any other reason starts no check.
    if (reason != Qt::TabFocusReason && reason != Qt::BacktabFocusReason &&
        reason != Qt::MouseFocusReason)
        return;
    if (QApplication::focusWidget() == m_btnCancel)
        return;
    // After the focus change has finished: a box opened from inside it
    // would fight it for the focus.
    QTimer::singleShot(0, this, [this, field] { checkDuplicate(field); });
}

void AudiogramPropertiesForm::checkDuplicate(int field)
{
    // Checked again when the timer fires, because the dialog may have closed, another box may be
    // open or the focus may have moved to "Abbrechen" in the meantime.
    if (m_checking || m_closing || !isVisible() || QApplication::focusWidget() == m_btnCancel)
        return;
    const uint16_t word = m_keys[size_t(field)]->shortcut();
    // An empty field (0) is never a duplicate.
    if (word == 0)
        return;
    // The fixed keys are checked first, then every other field; the loop stops at the first match.
    bool taken =
        std::find(std::begin(kFixedKeys), std::end(kFixedKeys), word) != std::end(kFixedKeys);
    for (int other = 0; other < kKeyFieldCount && !taken; ++other)
        taken = other != field && m_keys[size_t(other)]->shortcut() == word;
    if (!taken)
        return;
    // While the box is open, m_checking stops focus changes it causes from starting a second
    // check.
    m_checking = true;
    QMessageBox box(QMessageBox::Warning, windowTitle(), kDuplicateMessage,
                    QMessageBox::Ok | QMessageBox::Ignore, this);
    // "Ignore" leaves the duplicate in place, and readSettings stores it as it is.
    const int answer = box.exec();
    m_checking = false;
    // The check itself ran after the focus change had finished, so the field
    // can take the focus back now; while the box is closing that makes it the
    // one the dialog gives the focus to when it is active again.
    if (answer == QMessageBox::Ok)
        m_keys[size_t(field)]->setFocus(Qt::OtherFocusReason);
}

// The settings change only when the dialog is accepted; the dialog result is returned either way.
int editAudiogramSettings(AudiogramSettings &settings, QWidget *parent)
{
    AudiogramPropertiesForm form(parent);
    form.showSettings(settings);
    const int result = form.exec();
    if (result == QDialog::Accepted)
        form.readSettings(settings);
    return result;
}

} // namespace lyr
