/*
 * Builds and runs the configuration dialog: fill() copies a Configuration record into the
 * controls, the user edits them, and copyBack() writes them back only after OK, as
 * editConfiguration() does. The calibration page keeps a working copy of the VU values of all four
 * sources in m_vuValues. Switching the source stores the sliders into the outgoing slot, sets the
 * audiometer's pre-selectors and then pushes the incoming pair to the sliders and the device. For
 * source 0 it identifies the inserted CD, whose input levels are saved back whenever it is left.
 * Handlers that reach the CD, the audiometer or file dialogs run through guarded(). done() sets
 * m_closing once, which also stops the noise loop and the CD index checks.
 */
#include "ConfigurationDialog.h"

#include "link/Audiometer.h"
#include "platform/MessageFormat.h"
#include "platform/Rounding.h"
#include "platform/cdaudio/CdAudioDevice.h"
#include "platform/ui/Guarded.h"
#include "platform/ui/MessageDialog.h"
#include "speech/CDIndexLoader.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QSlider>
#include <QTabWidget>
#include <QVBoxLayout>

namespace lyr {

namespace {

// Caption of source button 0 while no CD is identified. sourceClicked() puts it back when the
// inserted disc is unknown; it matches the first caption given in createCalibrationPage().
const QString kUnknownCD = QStringLiteral("unbekannte CD");

} // namespace

ConfigurationForm::ConfigurationForm(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("ConfigurationForm"));
    setWindowTitle(QStringLiteral("Konfiguration"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::WindowContextHelpButtonHint);

    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("pcConfiguration"));
    // The tab order must follow the Page enum, because fill() bounds ActivePage by kPageCount and
    // copyBack() stores currentIndex() as it is.
    m_pages->addTab(createCalibrationPage(), QStringLiteral("Kalibrierung"));
    m_pages->addTab(createDatabasePage(), QStringLiteral("Datenbank"));
    m_pages->addTab(createGDTPage(), QStringLiteral("GDT"));
    m_pages->addTab(createEquipmentPage(), QStringLiteral("Ausstattung"));
    m_pages->addTab(createMiscellaneousPage(), QStringLiteral("Verschiedenes"));
    // Connected after the tabs exist, so adding the first tab does not call pageChanged(); later,
    // every change of tab stops the CD.
    connect(m_pages, &QTabWidget::currentChanged, this,
            [this] { guarded([&] { pageChanged(); }); });

    auto *buttons = new QDialogButtonBox(this);
    // OK is the default button. The search and start buttons turn autoDefault off, so Enter in an
    // edit accepts the dialog.
    m_btnOK = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    m_btnOK->setObjectName(QStringLiteral("btnOK"));
    m_btnOK->setDefault(true);
    m_btnCancel = buttons->addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole);
    m_btnCancel->setObjectName(QStringLiteral("btnCancel"));
    // Cancelling must not first check the CD index edit that loses the focus.
    m_btnCancel->setFocusPolicy(Qt::NoFocus);
    // Both accept() and reject() end in the overridden done(), which keeps the CD levels and
    // closes the CD on either way out.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_pages);
    layout->addWidget(buttons);
    // A fixed dialog frame: as large as the pages need, not resizable.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

// Disconnecting first means a notice arriving while the members are torn down cannot call
// cdNotified() and restart the noise.
ConfigurationForm::~ConfigurationForm()
{
    // The CD must not go on playing when the dialog is destroyed unclosed.
    if (m_cdDevice)
        disconnect(m_cdDevice.get(), nullptr, this, nullptr);
}

// Replaces the device. The old one is disconnected before the unique_ptr releases it, so its
// notices no longer reach this form. A null device leaves the form without one, and cdDevice()
// makes the configured one on the next use.
void ConfigurationForm::setCdDevice(std::unique_ptr<CdAudioDevice> device)
{
    if (m_cdDevice)
        disconnect(m_cdDevice.get(), nullptr, this, nullptr);
    m_cdDevice = std::move(device);
    if (!m_cdDevice)
        return;
    // Each notice goes through guarded() to cdNotified(), which restarts the noise track while the
    // loop may run.
    connect(m_cdDevice.get(), &CdAudioDevice::notified, this,
            [this](int flags) { guarded([&] { cdNotified(flags); }); });
    // Open for notices; a drive without a disc answers when one comes.
    m_cdDevice->open();
}

// Creates the configured device lazily, so a dialog that never shows source 0 does not open a CD
// drive.
CdAudioDevice *ConfigurationForm::cdDevice()
{
    if (!m_cdDevice)
        setCdDevice(CdAudioDevice::createConfigured());
    return m_cdDevice.get();
}

// --- filling and copying back ----------------------------------------------------

void ConfigurationForm::fill(const Configuration &c)
{
    // An out-of-range stored source is clamped, so a valid button is checked and VUValues is
    // indexed safely; for example 7 becomes 3 and -1 becomes 0.
    const int source = qBound(0, c.VUSource, 3);
    m_sourceButtons[source]->setChecked(true);
    // Setting the sliders fires vuMeterChanged(), which writes into m_vuValues under the previous
    // m_currentSource and sends the values to the audiometer. The working copy is replaced further
    // down anyway.
    m_tbrVUMeter[0]->setValue(c.VUValues[source][0]);
    m_tbrVUMeter[1]->setValue(c.VUValues[source][1]);

    // The label is set directly because valueChanged fires only on a real change; a period that
    // maps to position 0 would otherwise leave the label empty.
    m_tbrUpdatePeriod->setValue(Configuration::updatePeriodPosition(c.UpdatePeriod));
    m_lblUpdatePeriod->setText(
        Configuration::updatePeriodLabel(Configuration::updatePeriodPosition(c.UpdatePeriod)));

    m_edtGDTExportPath->setText(c.GDTExportPath);
    m_edtGDTImportPath->setText(c.GDTImportPath);
    m_cbGDTAddTagToFilename->setChecked(c.GDTAddTagToFilename);
    m_cbGDTReturnResults->setChecked(c.GDTReturnResults);
    // This order must match the edits built in createGDTPage() and the pointer array in
    // copyBack().
    const QString names[8] = {c.GDTPatientFilename,         c.GDTAudiogramFilename,
                              c.GDTFowlerFilename,          c.GDTCarhartFilename,
                              c.GDTFreqBekesyFilename,      c.GDTFixedBekesyFilename,
                              c.GDTSpeechaudiogramFilename, c.GDTDichoticFilename};
    for (int i = 0; i < 8; ++i)
        m_edtGDTFilename[i]->setText(names[i]);
    m_cbOldExamForComparison->setChecked(c.OldExamForComparison);
    m_cbDeleteConfirmation->setChecked(c.DeleteConfirmation);
    // For an out-of-range value, no button is checked here. copyBack() then sees checkedId() -1
    // and keeps the record's value.
    if (c.OwnerResolution >= 0 && c.OwnerResolution < 4)
        m_ownerResolution[c.OwnerResolution]->setChecked(true);
    m_cbUseCDDigital->setChecked(c.UseCDDigital);

    m_cmbSerialPort->clear();
    // The port list is read anew on each fill. The first entry is the fallback selection, and the
    // stored name wins when it is listed.
    m_cmbSerialPort->addItems(Configuration::serialPortNames());
    m_cmbSerialPort->setCurrentIndex(m_cmbSerialPort->count() > 0 ? 0 : -1);
    const int port = m_cmbSerialPort->findText(c.SerialPortName);
    if (port >= 0)
        m_cmbSerialPort->setCurrentIndex(port);
    // The combo is editable, so a name the system does not list, such as "/dev/ttyACM0", is still
    // shown and copied back unchanged.
    if (m_cmbSerialPort->currentText() != c.SerialPortName)
        m_cmbSerialPort->setEditText(c.SerialPortName); // a port the system does not list
    m_cbNoAudiometer->setChecked(c.NoAudiometer);
    // Set directly because the toggled connection fires only on a change of state.
    m_cmbSerialPort->setEnabled(!c.NoAudiometer);

    for (int i = 0; i < 8; ++i)
        m_cbPhones[i]->setChecked((c.EquippedPhones & kPhoneBits[i]) != 0);
    // Called explicitly, since toggled does not fire for boxes whose state did not change.
    freeFieldClicked();

    m_tbrLevelStep[0]->setValue(c.SignalLevelStep);
    m_tbrLevelStep[1]->setValue(c.MaskingLevelStep);
    // The labels are taken from the sliders, whose 1..5 range clamps the stored steps; a stored 0
    // shows "1 dB".
    for (int i = 0; i < 2; ++i)
        m_lblLevelStep[i]->setText(QStringLiteral("%1 dB").arg(m_tbrLevelStep[i]->value()));
    m_edtExternalPath->setText(c.ExternalPath);
    const QString indexes[5] = {c.FreiburgPath, c.MainzPath, c.GoettingenPath, c.MarburgPath,
                                c.AdaptivePath};
    for (int i = 0; i < 5; ++i)
        m_edtCDIndex[i]->setText(indexes[i]);

    // The full working copy overrides whatever the slider signals above wrote into it.
    for (int s = 0; s < 4; ++s)
        m_vuValues[s] = c.VUValues[s];
    // m_currentSource is set first, so sourceClicked() stores the sliders, already holding this
    // source's pair, into its own slot. It then identifies the CD for source 0, sets the
    // pre-selectors and resends both VU values.
    m_currentSource = source;
    guarded([&] { sourceClicked(source); });

    // The stored page is clamped to 0..4.
    m_pages->setCurrentIndex(qBound(0, c.ActivePage, int(kPageCount) - 1));
}

void ConfigurationForm::copyBack(Configuration &c) const
{
    // checkedId() is -1 when no button is checked, which is stored as source 0.
    const int source = qMax(0, m_sourceGroup->checkedId());
    for (int s = 0; s < 4; ++s)
        c.VUValues[s] = m_vuValues[s];
    // The sliders are authoritative for the source on screen and overwrite its slot in the working
    // copy.
    c.VUValues[m_currentSource] = {uint16_t(m_tbrVUMeter[0]->value()),
                                   uint16_t(m_tbrVUMeter[1]->value())};
    c.VUSource = source;
    // The position maps back to days; a stored 1 is shown at the "1 Tag" position and comes back
    // as 2.
    c.UpdatePeriod = Configuration::updatePeriodValue(m_tbrUpdatePeriod->value());

    c.GDTExportPath = m_edtGDTExportPath->text();
    c.GDTImportPath = m_edtGDTImportPath->text();
    c.GDTAddTagToFilename = m_cbGDTAddTagToFilename->isChecked();
    c.GDTReturnResults = m_cbGDTReturnResults->isChecked();
    QString *names[8] = {&c.GDTPatientFilename,         &c.GDTAudiogramFilename,
                         &c.GDTFowlerFilename,          &c.GDTCarhartFilename,
                         &c.GDTFreqBekesyFilename,      &c.GDTFixedBekesyFilename,
                         &c.GDTSpeechaudiogramFilename, &c.GDTDichoticFilename};
    for (int i = 0; i < 8; ++i)
        *names[i] = m_edtGDTFilename[i]->text();
    c.OldExamForComparison = m_cbOldExamForComparison->isChecked();
    c.DeleteConfirmation = m_cbDeleteConfirmation->isChecked();
    if (m_ownerResolutionGroup->checkedId() >= 0)
        c.OwnerResolution = m_ownerResolutionGroup->checkedId();

    // The set is rebuilt from the boxes alone, so bits no box covers are dropped. The bone
    // conduction box sets both 0x10 and 0x20.
    TransducerSet phones = 0;
    for (int i = 0; i < 8; ++i) {
        if (m_cbPhones[i]->isChecked())
            phones |= kPhoneBits[i];
    }
    c.EquippedPhones = phones;
    c.NoAudiometer = m_cbNoAudiometer->isChecked();
    // The whole name: "ttyUSB10" cut to seven characters would be another port.
    c.SerialPortName = m_cmbSerialPort->currentText().trimmed();
    c.UseCDDigital = m_cbUseCDDigital->isChecked();
    c.SignalLevelStep = m_tbrLevelStep[0]->value();
    c.MaskingLevelStep = m_tbrLevelStep[1]->value();
    c.ExternalPath = m_edtExternalPath->text();
    QString *indexes[5] = {&c.FreiburgPath, &c.MainzPath, &c.GoettingenPath, &c.MarburgPath,
                           &c.AdaptivePath};
    for (int i = 0; i < 5; ++i)
        *indexes[i] = m_edtCDIndex[i]->text();
    // The current tab is stored so the dialog reopens on the same page.
    c.ActivePage = m_pages->currentIndex();
    // A folder chosen in the dialog comes without the final separator.
    c.normalizeGDTPaths();
}

// --- calibration page --------------------------------------------------------------

void ConfigurationForm::vuMeterChanged(int channel)
{
    // The label shows the position as a rounded percent of 4095: 2048 gives 50.01, which shows as
    // "50%", and 4095 shows as "100%". The value then goes to the audiometer, if any, and to the
    // slot of the current source.
    const int position = m_tbrVUMeter[channel]->value();
    m_lblVUMeter[channel]->setText(
        QStringLiteral("%1%").arg(roundHalfEven(position / 4095.0 * 100.0)));
    if (m_audiometer)
        m_audiometer->sendVUValue(channel, uint16_t(position));
    m_vuValues[m_currentSource][channel] = uint16_t(position);
}

// setValue() emits valueChanged only when the value differs. For an unchanged bar,
// vuMeterChanged() is called directly, so both channels always reach the device.
void ConfigurationForm::setVUMeters(const std::array<uint16_t, 2> &values)
{
    // The device gets both values even when a bar does not move: the new
    // pre-selectors came with the model's own VU values.
    for (int ch = 0; ch < 2; ++ch) {
        if (m_tbrVUMeter[ch]->value() != values[ch])
            m_tbrVUMeter[ch]->setValue(values[ch]);
        else
            vuMeterChanged(ch);
    }
}

// Without an audiometer, nothing is sent. Channel 0 (right) is set before channel 1 (left).
void ConfigurationForm::setPreselectors(const std::array<Preselector, 2> &pair)
{
    if (!m_audiometer)
        return;
    m_audiometer->setPreselector(0, pair[0]);
    m_audiometer->setPreselector(1, pair[1]);
}

// Copies the source-0 working values into the held CD record, with channel 0 as right, and saves
// them. Without a held CD, nothing is written.
void ConfigurationForm::keepCDInputLevels()
{
    if (!m_heldCD)
        return;
    m_heldCD->rightInputLevel = m_vuValues[0][0];
    m_heldCD->leftInputLevel = m_vuValues[0][1];
    m_heldCD->saveInputLevels();
}

void ConfigurationForm::stopCD()
{
    if (m_cdDevice)
        m_cdDevice->stop();
}

void ConfigurationForm::sourceClicked(int source)
{
    // Ids outside 0..3 are ignored before the working copy is touched.
    if (source < 0 || source > 3)
        return;
    // The outgoing source keeps its slider values before the switch.
    m_vuValues[m_currentSource] = {uint16_t(m_tbrVUMeter[0]->value()),
                                   uint16_t(m_tbrVUMeter[1]->value())};
    m_currentSource = source;

    if (source != 0) {
        // The start button is enabled only while a CD is held on source 0, so levels are saved
        // only when leaving that state.
        if (m_btnStartCDTrack->isEnabled())
            keepCDInputLevels();
        m_btnStartCDTrack->setEnabled(false);
        stopCD();
    } else {
        // Only a disc with a new identity, or none, replaces the held record. The levels of the
        // one left behind are saved first, so a re-identified same disc keeps its record.
        std::unique_ptr<CDData> inserted = IdentifyInsertedCD(*cdDevice());
        const bool same = inserted && m_heldCD && inserted->identity == m_heldCD->identity;
        if (!same) {
            keepCDInputLevels();
            m_heldCD = std::move(inserted);
        }
        if (m_heldCD) {
            // The held CD's stored levels become the source-0 working values, with right first,
            // and its title names the button.
            m_vuValues[0] = {m_heldCD->rightInputLevel, m_heldCD->leftInputLevel};
            m_sourceButtons[0]->setText(m_heldCD->title);
        } else {
            m_sourceButtons[0]->setText(kUnknownCD);
        }
        m_btnStartCDTrack->setEnabled(m_heldCD != nullptr);
    }

    // The pre-selectors are set before the VU values, so the values reach the newly chosen inputs.
    // For example, source 0 with the digital input gives (1, 2).
    setPreselectors(Configuration::preselectorsFor(source, m_cbUseCDDigital->isChecked()));
    setVUMeters(m_vuValues[source]);
}

void ConfigurationForm::btnStartCDTrackClick()
{
    if (!m_heldCD)
        return;
    const CDTrack *noise = nullptr;
    // Takes the first track of type noise. A CD without one plays nothing and changes nothing.
    for (int i = 0; i < m_heldCD->trackCount() && !noise; ++i) {
        if (m_heldCD->track(i)->trackType == CDTrackType::trNoise)
            noise = m_heldCD->track(i);
    }
    if (!noise)
        return;
    const bool digital = m_cbUseCDDigital->isChecked();
    Preselector p = psNone;
    // A right or left noise channel picks the digital or analogue CD input; any other channel
    // keeps psNone. Both audiometer channels get the same pre-selector.
    if (noise->signalChannel == CDChannel::ccRightChannel)
        p = digital ? psCDROMRight : psCDRight;
    else if (noise->signalChannel == CDChannel::ccLeftChannel)
        p = digital ? psCDROMLeft : psCDLeft;
    setPreselectors({p, p});
    // The current slider values are sent again for the new pre-selectors.
    if (m_audiometer) {
        m_audiometer->sendVUValue(0, uint16_t(m_tbrVUMeter[0]->value()));
        m_audiometer->sendVUValue(1, uint16_t(m_tbrVUMeter[1]->value()));
    }
    // The track's noise item; a track without items is played as a whole.
    CDIndexEntry whole;
    whole.startTime = noise->startTime;
    whole.endTime = noise->endTime;
    const CDIndexEntry *item = noise->entry(0) ? noise->entry(0) : &whole;
    // Playing with notification makes the device report the end, so cdNotified() can loop the
    // noise.
    PlayCDRange(*cdDevice(), item, CdNotify::With);
}

void ConfigurationForm::cdNotified(int flags)
{
    // The noise plays in a loop while it may be started.
    if ((flags & CdNotifySuccessful) && m_btnStartCDTrack->isEnabled() && !m_closing)
        btnStartCDTrackClick();
}

void ConfigurationForm::pageChanged()
{
    // Any tab change stops the CD, even back to the calibration page; the noise only starts again
    // from the button.
    stopCD();
}

// --- other pages ---------------------------------------------------------------------

void ConfigurationForm::freeFieldClicked()
{
    // Lateral and diffuse free field cannot be fitted together.
    m_cbPhones[kFreeFieldDiffuse]->setEnabled(!m_cbPhones[kFreeFieldLateral]->isChecked());
    // Each of the two boxes is disabled while the other is checked; with neither checked, both are
    // enabled.
    m_cbPhones[kFreeFieldLateral]->setEnabled(!m_cbPhones[kFreeFieldDiffuse]->isChecked());
}

void ConfigurationForm::checkCDIndexEdit(QLineEdit *edit)
{
    // No check runs while closing, or while the message box of a previous check is open.
    if (m_closing || m_checkingCDIndex)
        return;
    const QString fileName = edit->text();
    // An empty edit is accepted, and so is any file that loads as a CD index.
    if (fileName.isEmpty() || GetCDIndexFromFile(fileName))
        return;
    // The message box takes the focus, which ends the editing once more.
    const QScopedValueRollback guard(m_checkingCDIndex, true);
    // The edit is cleared before the message, so the editingFinished raised by the focus change
    // finds it empty.
    edit->clear();
    Message m;
    m.type = MessageType::Error;
    m.text = formatMessage(QStringLiteral("%s ist kein CD-Index."), {fileName});
    m.objectName = QStringLiteral("NoCDIndexMessage");
    showMessage(this, m);
}

void ConfigurationForm::cdIndexEditingFinished(int index)
{
    checkCDIndexEdit(m_edtCDIndex[index]);
}

void ConfigurationForm::btnCDIndexClick(int index)
{
    QLineEdit *edit = m_edtCDIndex[index];
    // The dialog opens in the folder of the current text and preselects the file when there is
    // one.
    QFileDialog dialog(this, QStringLiteral("Öffnen"), QFileInfo(edit->text()).path());
    dialog.setObjectName(QStringLiteral("CDIndexFileDialog"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    // Index files come from Windows as often as not: "*.CDX" too.
    dialog.setNameFilter(QStringLiteral("CD-Index (*.cdx *.CDX)"));
    if (!edit->text().isEmpty())
        dialog.selectFile(edit->text());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    edit->setText(dialog.selectedFiles().constFirst());
    // setText() does not emit editingFinished, so the chosen file is checked here at once.
    checkCDIndexEdit(edit);
}

void ConfigurationForm::btnFolderClick(QLineEdit *edit, const QString &caption)
{
    QFileDialog dialog(this, caption, edit->text());
    dialog.setObjectName(QStringLiteral("FolderDialog"));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    QString folder = dialog.selectedFiles().constFirst();
    // Appending "/" keeps chosen folders in the same form that normalizeGDTPaths() gives typed
    // ones.
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    edit->setText(folder);
}

void ConfigurationForm::btnExternalPathClick()
{
    QFileDialog dialog(this, QStringLiteral("Öffnen"), QFileInfo(m_edtExternalPath->text()).path());
    dialog.setObjectName(QStringLiteral("ProgramFileDialog"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    // Programs are the files that may be run; their names say nothing here.
    dialog.setNameFilter(QStringLiteral("Programme (*)"));
    // Only directories, for navigation, and executable files are listed; hidden entries are not.
    dialog.setFilter(QDir::AllDirs | QDir::Files | QDir::Executable | QDir::NoDotAndDotDot);
    if (!m_edtExternalPath->text().isEmpty())
        dialog.selectFile(m_edtExternalPath->text());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    m_edtExternalPath->setText(dialog.selectedFiles().constFirst());
}

// --- closing ---------------------------------------------------------------------------

void ConfigurationForm::done(int result)
{
    // The closing work runs once, even if done() is reached again; QDialog::done() is always
    // called.
    if (!m_closing) {
        m_closing = true;
        // Whatever the way out, the input levels of the CD are kept and the
        // CD falls silent.
        guarded([&] { keepCDInputLevels(); });
        if (m_cdDevice) {
            m_cdDevice->stop();
            m_cdDevice->close();
        }
    }
    QDialog::done(result);
}

void ConfigurationForm::guarded(const std::function<void()> &handler)
{
    // Every guarded handler goes through this form as the context of runGuarded().
    runGuarded(this, handler);
}

int editConfiguration(Configuration &configuration, Audiometer *audiometer, QWidget *parent)
{
    ConfigurationForm form(parent);
    // The audiometer is set before fill(), so fill's call of sourceClicked() already drives it.
    form.setAudiometer(audiometer);
    form.fill(configuration);
    const int result = form.exec();
    // Cancel leaves the record untouched, although the audiometer settings and the CD levels were
    // already changed.
    if (result == QDialog::Accepted)
        form.copyBack(configuration);
    return result;
}

} // namespace lyr
