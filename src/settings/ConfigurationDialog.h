#pragma once

#include "settings/Configuration.h"

#include <QDialog>
#include <array>
#include <memory>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QTabWidget;

namespace lyr {

class Audiometer;
class CDData;
class CdAudioDevice;

/// The dialog "Konfiguration": five pages for the VU calibration of the
/// external sound sources, database behaviour, GDT exchange, the equipment
/// and further paths and level steps. It works on its own controls; the
/// record changes only through copyBack() after OK.
///
/// The calibration page drives the audiometer while the dialog is open
/// (pre-selectors and VU values stay as set when it closes) and plays the
/// calibration noise of an identified CD in a loop. Closing, by OK or not,
/// keeps the input levels of that CD under "\PSLevel" and closes the CD.
class ConfigurationForm : public QDialog
{
    Q_OBJECT
public:
    enum Page { pgCalibration, pgDatabase, pgGDT, pgEquipment, pgMiscellaneous, kPageCount };

    explicit ConfigurationForm(QWidget *parent = nullptr);
    ~ConfigurationForm() override;

    // The audiometer the calibration page drives; may be null.
    void setAudiometer(Audiometer *audiometer) { m_audiometer = audiometer; }
    // The CD audio device of the calibration page, opened here; by default
    // the configured one, made on first use.
    void setCdDevice(std::unique_ptr<CdAudioDevice> device);

    void fill(const Configuration &configuration);
    void copyBack(Configuration &configuration) const;

    // The CD identified on the calibration page, or null.
    const CDData *heldCD() const { return m_heldCD.get(); }
    int currentSource() const { return m_currentSource; }

    void done(int result) override;

    // --- controls --------------------------------------------------------------
    QTabWidget *pages() const { return m_pages; }
    QGroupBox *rgVUSignalSource() const { return m_rgVUSignalSource; }
    QRadioButton *sourceButton(int source) const { return m_sourceButtons[source]; }
    QPushButton *btnStartCDTrack() const { return m_btnStartCDTrack; }
    QSlider *tbrRightVUMeter() const { return m_tbrVUMeter[0]; }
    QSlider *tbrLeftVUMeter() const { return m_tbrVUMeter[1]; }
    QLabel *vuLabel(int channel) const { return m_lblVUMeter[channel]; }
    QSlider *tbrUpdatePeriod() const { return m_tbrUpdatePeriod; }
    QLabel *lblUpdatePeriod() const { return m_lblUpdatePeriod; }
    QCheckBox *cbOldExamForComparison() const { return m_cbOldExamForComparison; }
    QCheckBox *cbDeleteConfirmation() const { return m_cbDeleteConfirmation; }
    QRadioButton *ownerResolutionButton(int i) const { return m_ownerResolution[i]; }
    QLineEdit *edtGDTExportPath() const { return m_edtGDTExportPath; }
    QLineEdit *edtGDTImportPath() const { return m_edtGDTImportPath; }
    QCheckBox *cbGDTAddTagToFilename() const { return m_cbGDTAddTagToFilename; }
    QCheckBox *cbGDTReturnResults() const { return m_cbGDTReturnResults; }
    QLineEdit *gdtFilenameEdit(int i) const { return m_edtGDTFilename[i]; }
    // The transducer boxes in the order of the page (see kPhoneBits).
    QCheckBox *phoneBox(int i) const { return m_cbPhones[i]; }
    QCheckBox *cbUseCDDigital() const { return m_cbUseCDDigital; }
    QCheckBox *cbNoAudiometer() const { return m_cbNoAudiometer; }
    QComboBox *cmbSerialPort() const { return m_cmbSerialPort; }
    QSlider *tbrSignalLevelStep() const { return m_tbrLevelStep[0]; }
    QSlider *tbrMaskingLevelStep() const { return m_tbrLevelStep[1]; }
    QLabel *levelStepLabel(int i) const { return m_lblLevelStep[i]; }
    QLineEdit *edtExternalPath() const { return m_edtExternalPath; }
    // Freiburg, Mainz, Göttingen, Marburg, Adaptiv.
    QLineEdit *cdIndexEdit(int i) const { return m_edtCDIndex[i]; }
    QPushButton *cdIndexSearchButton(int i) const { return m_btnCDIndex[i]; }
    QPushButton *btnOK() const { return m_btnOK; }
    QPushButton *btnCancel() const { return m_btnCancel; }

    // Bits of "EquippedPhones" per box: AC 1, AC 2, AC 3, AC 4, bone
    // conduction (both bone transducers), free field lateral, frontal, diffuse.
    static constexpr std::array<uint16_t, 8> kPhoneBits = {0x0002, 0x0004, 0x0008, 0x0200,
                                                           0x0030, 0x0040, 0x0080, 0x0100};
    static constexpr int kFreeFieldLateral = 5;
    static constexpr int kFreeFieldDiffuse = 7;

private:
    QWidget *createCalibrationPage();
    QWidget *createDatabasePage();
    QWidget *createGDTPage();
    QWidget *createEquipmentPage();
    QWidget *createMiscellaneousPage();

    // Handlers.
    void vuMeterChanged(int channel);
    void sourceClicked(int source);
    void btnStartCDTrackClick();
    void cdNotified(int flags);
    void pageChanged();
    void cdIndexEditingFinished(int index);
    void btnCDIndexClick(int index);
    void btnFolderClick(QLineEdit *edit, const QString &caption);
    void btnExternalPathClick();
    void freeFieldClicked();

    void setVUMeters(const std::array<uint16_t, 2> &values);
    void setPreselectors(const std::array<Preselector, 2> &pair);
    void keepCDInputLevels();
    void stopCD();
    CdAudioDevice *cdDevice();
    // Clears the edit and tells the user when its text names no CD index.
    void checkCDIndexEdit(QLineEdit *edit);
    void guarded(const std::function<void()> &handler);

    Audiometer *m_audiometer = nullptr;
    std::unique_ptr<CdAudioDevice> m_cdDevice;
    std::unique_ptr<CDData> m_heldCD;
    std::array<std::array<uint16_t, 2>, 4> m_vuValues{}; // the working copy
    int m_currentSource = 0;
    bool m_closing = false;
    bool m_checkingCDIndex = false;

    QTabWidget *m_pages = nullptr;
    QGroupBox *m_rgVUSignalSource = nullptr;
    QButtonGroup *m_sourceGroup = nullptr;
    std::array<QRadioButton *, 4> m_sourceButtons{};
    QPushButton *m_btnStartCDTrack = nullptr;
    std::array<QSlider *, 2> m_tbrVUMeter{};
    std::array<QLabel *, 2> m_lblVUMeter{};
    QSlider *m_tbrUpdatePeriod = nullptr;
    QLabel *m_lblUpdatePeriod = nullptr;
    QCheckBox *m_cbOldExamForComparison = nullptr;
    QCheckBox *m_cbDeleteConfirmation = nullptr;
    QButtonGroup *m_ownerResolutionGroup = nullptr;
    std::array<QRadioButton *, 4> m_ownerResolution{};
    QLineEdit *m_edtGDTExportPath = nullptr;
    QLineEdit *m_edtGDTImportPath = nullptr;
    QCheckBox *m_cbGDTAddTagToFilename = nullptr;
    QCheckBox *m_cbGDTReturnResults = nullptr;
    std::array<QLineEdit *, 8> m_edtGDTFilename{};
    std::array<QCheckBox *, 8> m_cbPhones{};
    QCheckBox *m_cbUseCDDigital = nullptr;
    QCheckBox *m_cbNoAudiometer = nullptr;
    QComboBox *m_cmbSerialPort = nullptr;
    std::array<QSlider *, 2> m_tbrLevelStep{};
    std::array<QLabel *, 2> m_lblLevelStep{};
    QLineEdit *m_edtExternalPath = nullptr;
    std::array<QLineEdit *, 5> m_edtCDIndex{};
    std::array<QPushButton *, 5> m_btnCDIndex{};
    QPushButton *m_btnOK = nullptr;
    QPushButton *m_btnCancel = nullptr;
};

/// Runs the dialog on the record: filled from it, shown modally, copied back
/// only on OK. Returns the dialog's result.
int editConfiguration(Configuration &configuration, Audiometer *audiometer,
                      QWidget *parent = nullptr);

} // namespace lyr
