// The five pages of the configuration dialog: their controls, captions and
// connections. What the controls do is in ConfigurationDialog.cpp.

#include "ConfigurationDialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>

namespace lyr {

namespace {

// Caption shared by every search button.
const QString kSearch = QStringLiteral("Suchen ...");

// A horizontal slider with ticks below. Its range makes setValue() clamp out-of-range stored
// values, which fill() relies on.
QSlider *trackBar(QWidget *parent, const QString &name, int minimum, int maximum)
{
    auto *slider = new QSlider(Qt::Horizontal, parent);
    slider->setObjectName(name);
    slider->setRange(minimum, maximum);
    slider->setTickPosition(QSlider::TicksBelow);
    return slider;
}

// The buddy makes the label's "&" mnemonic focus the control. The label has no parent until a
// layout places it.
QLabel *label(const QString &text, QWidget *buddy = nullptr)
{
    auto *result = new QLabel(text);
    if (buddy)
        result->setBuddy(buddy);
    return result;
}

// autoDefault is off, so Enter in a neighbouring edit triggers OK rather than this button.
QPushButton *searchButton(const QString &name)
{
    auto *button = new QPushButton(kSearch);
    button->setObjectName(name);
    button->setAutoDefault(false);
    return button;
}

// Plain edits named for lookup; the page layout becomes their parent.
QLineEdit *lineEdit(const QString &name)
{
    auto *edit = new QLineEdit;
    edit->setObjectName(name);
    return edit;
}

} // namespace

// Source buttons get ids 0..3, equal to VUSource and to the index into m_vuValues and VUValues.
QWidget *ConfigurationForm::createCalibrationPage()
{
    auto *page = new QWidget;
    auto *layout = new QHBoxLayout(page);

    m_rgVUSignalSource = new QGroupBox(QStringLiteral("&Quelle"));
    m_rgVUSignalSource->setObjectName(QStringLiteral("rgVUSignalSource"));
    auto *sources = new QVBoxLayout(m_rgVUSignalSource);
    // The group is owned by the form as a QObject and keeps the four buttons exclusive.
    m_sourceGroup = new QButtonGroup(this);
    const QString captions[4] = {QStringLiteral("unbekannte CD"), QStringLiteral("externe CD"),
                                 QStringLiteral("zusätzlicher Eingang (AUX)"),
                                 QStringLiteral("Mikrofon (MIC)")};
    for (int i = 0; i < 4; ++i) {
        m_sourceButtons[i] = new QRadioButton(captions[i]);
        m_sourceButtons[i]->setObjectName(QStringLiteral("rbVUSource%1").arg(i));
        m_sourceGroup->addButton(m_sourceButtons[i], i);
        sources->addWidget(m_sourceButtons[i]);
    }
    sources->addStretch();
    // The start button stays disabled until sourceClicked() identifies a CD on source 0.
    m_btnStartCDTrack = new QPushButton(QStringLiteral("&Starte CCITT- Rauschen"));
    m_btnStartCDTrack->setObjectName(QStringLiteral("btnStartCDTrack"));
    m_btnStartCDTrack->setAutoDefault(false);
    m_btnStartCDTrack->setEnabled(false);
    sources->addWidget(m_btnStartCDTrack);
    layout->addWidget(m_rgVUSignalSource, 1);

    auto *meters = new QGroupBox(QStringLiteral("&VU Einstellung"));
    meters->setObjectName(QStringLiteral("gbVUMeterValues"));
    auto *grid = new QGridLayout(meters);
    const QString names[2] = {QStringLiteral("Right"), QStringLiteral("Left")};
    const QString captionsVU[2] = {QStringLiteral("VU &Rechts"), QStringLiteral("VU &Links")};
    for (int ch = 0; ch < 2; ++ch) {
        // The range 0..4095 matches the stored VU values. A single step of 41 is about 1% and a
        // page step or tick of 409 about 10%, since 409 / 4095 is 9.99%.
        m_tbrVUMeter[ch] = trackBar(meters, QStringLiteral("tbr%1VUMeter").arg(names[ch]), 0, 4095);
        m_tbrVUMeter[ch]->setSingleStep(41);
        m_tbrVUMeter[ch]->setPageStep(409);
        m_tbrVUMeter[ch]->setTickInterval(409);
        m_tbrVUMeter[ch]->setMinimumWidth(220);
        m_lblVUMeter[ch] = new QLabel(QStringLiteral("0%"));
        m_lblVUMeter[ch]->setObjectName(QStringLiteral("lbl%1VUMeter").arg(names[ch]));
        // Room for "100%" so the layout does not move while dragging.
        m_lblVUMeter[ch]->setMinimumWidth(
            m_lblVUMeter[ch]->fontMetrics().horizontalAdvance(QStringLiteral("100%")));
        m_lblVUMeter[ch]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Each channel takes two grid rows: its caption spans row 2*ch, and the slider and percent
        // share row 2*ch+1. Channel 1 uses rows 2 and 3; row 4 takes the spare height.
        grid->addWidget(label(captionsVU[ch], m_tbrVUMeter[ch]), 2 * ch, 0, 1, 2);
        grid->addWidget(m_tbrVUMeter[ch], 2 * ch + 1, 0);
        grid->addWidget(m_lblVUMeter[ch], 2 * ch + 1, 1);
        // valueChanged fires for drags and for setValue() alike, so changes made by fill() and
        // setVUMeters() reach the audiometer too.
        connect(m_tbrVUMeter[ch], &QSlider::valueChanged, this,
                [this, ch] { guarded([&] { vuMeterChanged(ch); }); });
    }
    grid->setRowStretch(4, 1);
    layout->addWidget(meters, 1);

    // idClicked comes only from clicks, not from setChecked(), which is why fill() calls
    // sourceClicked() itself.
    connect(m_sourceGroup, &QButtonGroup::idClicked, this,
            [this](int id) { guarded([&] { sourceClicked(id); }); });
    connect(m_btnStartCDTrack, &QPushButton::clicked, this,
            [this] { guarded([&] { btnStartCDTrackClick(); }); });
    return page;
}

QWidget *ConfigurationForm::createDatabasePage()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);

    auto *period = new QGroupBox(QStringLiteral(" &Zeitraum für nachträgliche Bearbeitung "));
    period->setObjectName(QStringLiteral("gbUpdatePeriod"));
    auto *grid = new QGridLayout(period);
    // Positions 0..4 are the five update-period stops that Configuration maps to days.
    m_tbrUpdatePeriod = trackBar(period, QStringLiteral("tbrUpdatePeriod"), 0, 4);
    m_tbrUpdatePeriod->setPageStep(1);
    m_lblUpdatePeriod = new QLabel;
    m_lblUpdatePeriod->setObjectName(QStringLiteral("lblUpdatePeriod"));
    m_lblUpdatePeriod->setAlignment(Qt::AlignCenter);
    grid->addWidget(new QLabel(QStringLiteral("kürzer")), 0, 0);
    grid->addWidget(m_tbrUpdatePeriod, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("länger")), 0, 2);
    grid->addWidget(m_lblUpdatePeriod, 1, 1);
    layout->addWidget(period);
    // The label follows each position, including during a drag.
    connect(m_tbrUpdatePeriod, &QSlider::valueChanged, this, [this](int position) {
        m_lblUpdatePeriod->setText(Configuration::updatePeriodLabel(position));
    });

    auto *behaviour = new QGroupBox(QStringLiteral(" &Verhaltensmerkmale "));
    behaviour->setObjectName(QStringLiteral("gbBehaviour"));
    auto *column = new QVBoxLayout(behaviour);
    m_cbOldExamForComparison =
        new QCheckBox(QStringLiteral("alte Datensätze als &Vergleich laden"));
    m_cbOldExamForComparison->setObjectName(QStringLiteral("cbOldExamForComparison"));
    m_cbDeleteConfirmation =
        new QCheckBox(QStringLiteral("&Löschen von Datensätzen explizit bestätigen"));
    m_cbDeleteConfirmation->setObjectName(QStringLiteral("cbDeleteConfirmation"));
    column->addWidget(m_cbOldExamForComparison);
    column->addWidget(m_cbDeleteConfirmation);

    auto *owner = new QGroupBox(QStringLiteral("&neue Untersuchungen mit ungenanntem Probanden"));
    owner->setObjectName(QStringLiteral("rgOwnerResolution"));
    auto *items = new QVBoxLayout(owner);
    // Ids 0..3 equal the OwnerResolution values, so copyBack() stores checkedId() unchanged.
    m_ownerResolutionGroup = new QButtonGroup(this);
    const QString captions[4] = {QStringLiteral("einem neuen Probanden zuordnen"),
                                 QStringLiteral("einem bereits erfassten Probanden zuordnen"),
                                 QStringLiteral("nicht speichern"),
                                 QStringLiteral("jeweils nachfragen")};
    for (int i = 0; i < 4; ++i) {
        m_ownerResolution[i] = new QRadioButton(captions[i]);
        m_ownerResolution[i]->setObjectName(QStringLiteral("rbOwnerResolution%1").arg(i));
        m_ownerResolutionGroup->addButton(m_ownerResolution[i], i);
        items->addWidget(m_ownerResolution[i]);
    }
    column->addWidget(owner);
    layout->addWidget(behaviour);
    layout->addStretch();
    return page;
}

QWidget *ConfigurationForm::createGDTPage()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);

    // Rows of caption, folder edit and search button for export and import.
    auto *paths = new QGridLayout;
    m_edtGDTExportPath = lineEdit(QStringLiteral("edtGDTExportPath"));
    m_edtGDTImportPath = lineEdit(QStringLiteral("edtGDTImportPath"));
    auto *btnExport = searchButton(QStringLiteral("btnGDTExportPath"));
    auto *btnImport = searchButton(QStringLiteral("btnGDTImportPath"));
    paths->addWidget(label(QStringLiteral("GDT-&Exportpfad"), m_edtGDTExportPath), 0, 0);
    paths->addWidget(m_edtGDTExportPath, 0, 1);
    paths->addWidget(btnExport, 0, 2);
    paths->addWidget(label(QStringLiteral("GDT-&Importpfad"), m_edtGDTImportPath), 1, 0);
    paths->addWidget(m_edtGDTImportPath, 1, 1);
    paths->addWidget(btnImport, 1, 2);
    layout->addLayout(paths);
    // Each search button fills its own edit through the folder dialog, using the caption given
    // here.
    connect(btnExport, &QPushButton::clicked, this, [this] {
        guarded([&] { btnFolderClick(m_edtGDTExportPath, QStringLiteral("GDT-Exportpfad")); });
    });
    connect(btnImport, &QPushButton::clicked, this, [this] {
        guarded([&] { btnFolderClick(m_edtGDTImportPath, QStringLiteral("GDT-Importpfad")); });
    });

    m_cbGDTAddTagToFilename = new QCheckBox(QStringLiteral("E&xportdateinamen individualisieren"));
    m_cbGDTAddTagToFilename->setObjectName(QStringLiteral("cbGDTAddTagToFilename"));
    layout->addWidget(m_cbGDTAddTagToFilename);
    m_cbGDTReturnResults = new QCheckBox(
        QStringLiteral("E&rgebnisse nach dem Speichern an die Praxissoftware senden"));
    m_cbGDTReturnResults->setObjectName(QStringLiteral("cbGDTReturnResults"));
    // The tooltip explains that results go to the export folder.
    m_cbGDTReturnResults->setToolTip(
        QStringLiteral("Schreibt jede gespeicherte Untersuchung eines von der Praxissoftware "
                       "übergebenen Probanden als GDT-Ergebnisdatei in den Exportpfad"));
    layout->addWidget(m_cbGDTReturnResults);

    auto *names = new QGroupBox(QStringLiteral(" &GDT Dateinamen "));
    names->setObjectName(QStringLiteral("gbGDTFilenames"));
    auto *grid = new QGridLayout(names);
    // The order of captions, field names and edits must match the arrays in fill() and copyBack().
    const QString captions[8] = {QStringLiteral("&Patient"),
                                 QStringLiteral("&Audiogramm"),
                                 QStringLiteral("&Fowler"),
                                 QStringLiteral("&Carhart"),
                                 QStringLiteral("&Gleitfrequenz-Békésy"),
                                 QStringLiteral("Festfrequenz-&Békésy"),
                                 QStringLiteral("&Sprachaudiogramm"),
                                 QStringLiteral("&Dichotischer Test")};
    // These parts serve only to build object names such as "edtGDTPatientFilename".
    const char *fields[8] = {"Patient",    "Audiogram",   "Fowler",          "Carhart",
                             "FreqBekesy", "FixedBekesy", "Speechaudiogram", "Dichotic"};
    for (int i = 0; i < 8; ++i) {
        m_edtGDTFilename[i] =
            lineEdit(QStringLiteral("edtGDT%1Filename").arg(QLatin1String(fields[i])));
        // Two columns of label and edit.
        const int row = i % 4;
        // Entries 0..3 go to columns 0 and 1 and entries 4..7 to columns 2 and 3. For example, i =
        // 5 (Festfrequenz-Békésy) lands in row 1, columns 2 and 3.
        const int column = 2 * (i / 4);
        grid->addWidget(label(captions[i], m_edtGDTFilename[i]), row, column);
        grid->addWidget(m_edtGDTFilename[i], row, column + 1);
    }
    layout->addWidget(names);
    layout->addStretch();
    return page;
}

// Box i of this page stands for kPhoneBits[i], which fill() and copyBack() use.
QWidget *ConfigurationForm::createEquipmentPage()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);

    auto *phones = new QGroupBox(QStringLiteral(" &Hörer "));
    phones->setObjectName(QStringLiteral("gbPhones"));
    auto *grid = new QGridLayout(phones);
    const QString captions[8] = {QStringLiteral("Luftleitung &1 (Beyer DT 48)"),
                                 QStringLiteral("Luftleitung &2 (Sennheiser HDA 200)"),
                                 QStringLiteral("Luftleitung &3 (EARTone)"),
                                 QStringLiteral("Luftleitung &4"),
                                 QStringLiteral("&Knochenleitung"),
                                 QStringLiteral("Freifeld &lateral"),
                                 QStringLiteral("Freifeld &frontal"),
                                 QStringLiteral("Freifeld &diffus")};
    // These names build object names such as "cbFreeFieldDiffuse".
    const char *names[8] = {"AC1",
                            "AC2",
                            "AC3",
                            "AC4",
                            "BoneConduction",
                            "FreeFieldLateral",
                            "FreeFieldFrontal",
                            "FreeFieldDiffuse"};
    for (int i = 0; i < 8; ++i) {
        m_cbPhones[i] = new QCheckBox(captions[i]);
        m_cbPhones[i]->setObjectName(QStringLiteral("cb%1").arg(QLatin1String(names[i])));
        // Air conduction on the left, bone conduction and free field on the right.
        grid->addWidget(m_cbPhones[i], i < 4 ? i : i - 4, i < 4 ? 0 : 1);
    }
    // Only the lateral and diffuse boxes affect each other; toggled also fires for changes made by
    // fill().
    for (int i : {kFreeFieldLateral, kFreeFieldDiffuse})
        connect(m_cbPhones[i], &QCheckBox::toggled, this, &ConfigurationForm::freeFieldClicked);
    layout->addWidget(phones);

    m_cbUseCDDigital = new QCheckBox(QStringLiteral("&CD-ROM am Eingang CD Digital"));
    m_cbUseCDDigital->setObjectName(QStringLiteral("cbUseCDDigital"));
    layout->addWidget(m_cbUseCDDigital);

    auto *port = new QGroupBox(QStringLiteral(" &Audiometeranschluss "));
    port->setObjectName(QStringLiteral("gbAudiometerPort"));
    auto *row = new QHBoxLayout(port);
    m_cbNoAudiometer = new QCheckBox(QStringLiteral("kein Audiometer"));
    m_cbNoAudiometer->setObjectName(QStringLiteral("cbNoAudiometer"));
    m_cmbSerialPort = new QComboBox;
    m_cmbSerialPort->setObjectName(QStringLiteral("cmbSerialPort"));
    // Port names of this system may be long ("ttyUSB10", "/dev/serial/by-id/...")
    // and pseudo-terminals are not listed: any name may be typed, none is cut.
    m_cmbSerialPort->setEditable(true);
    // Typed names are not added to the list, which holds only the ports the system reports.
    m_cmbSerialPort->setInsertPolicy(QComboBox::NoInsert);
    // The combo is wide enough for about twelve characters, such as "ttyUSB10", whatever the list
    // holds.
    m_cmbSerialPort->setMinimumContentsLength(12);
    m_cmbSerialPort->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    row->addWidget(m_cbNoAudiometer);
    row->addSpacing(16);
    row->addWidget(label(QStringLiteral("serieller Port:"), m_cmbSerialPort));
    row->addWidget(m_cmbSerialPort, 1);
    // The port can be chosen only while "kein Audiometer" is unchecked; fill() sets the starting
    // state itself.
    connect(m_cbNoAudiometer, &QCheckBox::toggled, m_cmbSerialPort,
            [this](bool none) { m_cmbSerialPort->setEnabled(!none); });
    layout->addWidget(port);
    layout->addStretch();
    return page;
}

QWidget *ConfigurationForm::createMiscellaneousPage()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);

    auto *steps = new QGroupBox(QStringLiteral(" Schrittweite des Pegels "));
    steps->setObjectName(QStringLiteral("gbLevelSteps"));
    auto *grid = new QGridLayout(steps);
    const QString captions[2] = {QStringLiteral(" &Signal "), QStringLiteral(" &Vertäubung ")};
    const QString names[2] = {QStringLiteral("Signal"), QStringLiteral("Masking")};
    for (int i = 0; i < 2; ++i) {
        // Level steps range from 1 to 5 dB, the range stored in SignalLevelStep and
        // MaskingLevelStep.
        m_tbrLevelStep[i] = trackBar(steps, QStringLiteral("tbr%1LevelStep").arg(names[i]), 1, 5);
        m_tbrLevelStep[i]->setPageStep(1);
        // The initial "5 dB" is replaced by fill() with the stored step.
        m_lblLevelStep[i] = new QLabel(QStringLiteral("5 dB"));
        m_lblLevelStep[i]->setObjectName(QStringLiteral("lbl%1LevelStep").arg(names[i]));
        grid->addWidget(label(captions[i], m_tbrLevelStep[i]), i, 0);
        grid->addWidget(m_tbrLevelStep[i], i, 1);
        grid->addWidget(m_lblLevelStep[i], i, 2);
        // Each label shows its slider's value in dB as it moves.
        connect(m_tbrLevelStep[i], &QSlider::valueChanged, this, [this, i](int value) {
            m_lblLevelStep[i]->setText(QStringLiteral("%1 dB").arg(value));
        });
    }
    // The sliders take the spare width.
    grid->setColumnStretch(1, 1);
    layout->addWidget(steps);

    auto *external = new QHBoxLayout;
    m_edtExternalPath = lineEdit(QStringLiteral("edtExternalPath"));
    auto *btnExternal = searchButton(QStringLiteral("btnExternalPath"));
    external->addWidget(label(QStringLiteral("&Hörfeld:"), m_edtExternalPath));
    external->addWidget(m_edtExternalPath, 1);
    external->addWidget(btnExternal);
    layout->addLayout(external);
    // The search button opens a file dialog for the hearing-field program.
    connect(btnExternal, &QPushButton::clicked, this,
            [this] { guarded([&] { btnExternalPathClick(); }); });

    auto *indexes = new QGroupBox(QStringLiteral(" alternativer CD-Index  "));
    indexes->setObjectName(QStringLiteral("gbCDIndexes"));
    auto *rows = new QGridLayout(indexes);
    const QString indexCaptions[5] = {QStringLiteral("Freiburg"), QStringLiteral("Mainz"),
                                      QStringLiteral("Göttingen"), QStringLiteral("Marburg"),
                                      QStringLiteral("Adaptiv")};
    // This order (Freiburg, Mainz, Göttingen, Marburg, Adaptiv) must match the arrays in fill()
    // and copyBack().
    const char *indexNames[5] = {"Freiburg", "Mainz", "Goettingen", "Marburg", "Adaptive"};
    for (int i = 0; i < 5; ++i) {
        m_edtCDIndex[i] = lineEdit(QStringLiteral("edt%1Path").arg(QLatin1String(indexNames[i])));
        m_btnCDIndex[i] =
            searchButton(QStringLiteral("btn%1Path").arg(QLatin1String(indexNames[i])));
        rows->addWidget(label(indexCaptions[i], m_edtCDIndex[i]), i, 0);
        rows->addWidget(m_edtCDIndex[i], i, 1);
        rows->addWidget(m_btnCDIndex[i], i, 2);
        // editingFinished comes on Return or loss of focus, and each time the edit is checked for
        // a valid CD index.
        connect(m_edtCDIndex[i], &QLineEdit::editingFinished, this,
                [this, i] { guarded([&] { cdIndexEditingFinished(i); }); });
        // Chosen files are checked at once by btnCDIndexClick().
        connect(m_btnCDIndex[i], &QPushButton::clicked, this,
                [this, i] { guarded([&] { btnCDIndexClick(i); }); });
    }
    rows->setColumnStretch(1, 1);
    layout->addWidget(indexes);
    layout->addStretch();
    return page;
}

} // namespace lyr
