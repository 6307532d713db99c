#pragma once

#include "tone/AudiogramSettings.h"

#include <QDialog>
#include <array>

class QCheckBox;
class QLabel;
class QPushButton;
class QSlider;
class QTabWidget;

namespace lyr {

class RadioGroup;
class ShortcutEdit;

/// The dialog of the audiogram settings ("Audiogramm Eigenschaften"): what
/// the diagrams show and how they behave, the keys of the window's actions
/// and of the diagrams, the toggles' modulation and the frequencies and
/// limits of automatic tests. It shows a settings record and reads it back;
/// storing and applying are its caller's.
class AudiogramPropertiesForm : public QDialog
{
    Q_OBJECT
public:
    // The eighteen key fields, in the order of the settings record.
    enum KeyField {
        kfSwapSides,
        kfVoiceOver,
        kfSignalMode,
        kfNoMasking,
        kfManualMasking,
        kfDistancedMasking,
        kfCalculatedMasking,
        kfPMToggle,
        kfFMToggle,
        kfSignalUp,
        kfSignalDown,
        kfSignalLeft,
        kfSignalRight,
        kfSignalActivate,
        kfSignalInterrupt,
        kfSignalDeactivate,
        kfMaskingUp,
        kfMaskingDown,
        kKeyFieldCount
    };
    static constexpr int kFrequencyBoxes = 18;

    explicit AudiogramPropertiesForm(QWidget *parent = nullptr);
    ~AudiogramPropertiesForm() override;

    // Shows the record: check boxes, radio groups, track bar, keys, page and
    // position (centred when the stored one is off the screen).
    void showSettings(const AudiogramSettings &settings);
    // Reads the controls back into the record, with page and position.
    void readSettings(AudiogramSettings &settings) const;

    // --- controls, for tests -----------------------------------------------------
    QTabWidget *pages() const { return m_pages; }
    QCheckBox *frequencyBox(int n) const { return m_frequencies[size_t(n - 1)]; } // 1..18
    QCheckBox *cbUnheardMasking() const { return m_cbUnheardMasking; }
    QCheckBox *cbVoiceOver() const { return m_cbVoiceOver; }
    QCheckBox *cbUnheardMarker() const { return m_cbUnheardMarker; }
    QCheckBox *cb30dBStepDown() const { return m_cb30dB; }
    QCheckBox *cbFirstClickActivation() const { return m_cbFirstClickActivation; }
    QCheckBox *cbFirstClickDeactivation() const { return m_cbFirstClickDeactivation; }
    QSlider *tbrMaxAutomaticLevel() const { return m_tbrMaxAutomaticLevel; }
    QLabel *lblMaxAutomaticLevel() const { return m_lblMaxAutomaticLevel; }
    RadioGroup *rgMaxTestLevel() const { return m_rgMaxTestLevel; }
    RadioGroup *rgSISIAcceptInterval() const { return m_rgSISIAcceptInterval; }
    RadioGroup *rgPMFrequency() const { return m_rgPMFrequency; }
    RadioGroup *rgFMDeviation() const { return m_rgFMDeviation; }
    RadioGroup *rgFMFrequency() const { return m_rgFMFrequency; }
    ShortcutEdit *keyField(int field) const { return m_keys[size_t(field)]; }
    QPushButton *btnOK() const { return m_btnOK; }
    QPushButton *btnCancel() const { return m_btnCancel; }

    static const QString kDuplicateMessage; // "Dieser HotKey ist bereits belegt."

protected:
    void done(int result) override;

private:
    QWidget *makeAudiogramPage();
    QWidget *makeHotKeyPage();
    QWidget *makeTestPage();
    QWidget *makeControlKeyPage();
    ShortcutEdit *makeKey(int field, bool controlKey);
    void keyLeft(int field, Qt::FocusReason reason);
    void checkDuplicate(int field);

    QTabWidget *m_pages = nullptr;
    std::array<QCheckBox *, kFrequencyBoxes> m_frequencies{};
    QCheckBox *m_cbUnheardMasking = nullptr;
    QCheckBox *m_cbVoiceOver = nullptr;
    QCheckBox *m_cbUnheardMarker = nullptr;
    QCheckBox *m_cb30dB = nullptr;
    QCheckBox *m_cbFirstClickActivation = nullptr;
    QCheckBox *m_cbFirstClickDeactivation = nullptr;
    QSlider *m_tbrMaxAutomaticLevel = nullptr;
    QLabel *m_lblMaxAutomaticLevel = nullptr;
    RadioGroup *m_rgMaxTestLevel = nullptr;
    RadioGroup *m_rgSISIAcceptInterval = nullptr;
    RadioGroup *m_rgPMFrequency = nullptr;
    RadioGroup *m_rgFMDeviation = nullptr;
    RadioGroup *m_rgFMFrequency = nullptr;
    std::array<ShortcutEdit *, kKeyFieldCount> m_keys{};
    QPushButton *m_btnOK = nullptr;
    QPushButton *m_btnCancel = nullptr;
    bool m_checking = false;
    bool m_closing = false;
};

// Shows the settings in the dialog, runs it and, on OK, reads them back.
// Returns the dialog's result; the settings are unchanged after Cancel.
int editAudiogramSettings(AudiogramSettings &settings, QWidget *parent = nullptr);

// Whether a stored dialog position is used or the dialog is centred: Left
// at most the screen's width, Left + width above 0, Top at most the screen's
// height and Top above 0 (a fresh Top of 0 centres).
bool storedPositionFits(int left, int top, int width, int screenWidth, int screenHeight);

} // namespace lyr
