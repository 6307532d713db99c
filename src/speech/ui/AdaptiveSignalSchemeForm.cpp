/*
 * Edits an adaptive signal scheme inside the test area of the base scheme form. Radio groups pick
 * the condition, lists pick the signal phone and the two sources, sliders set the start and
 * masking levels, and two radio buttons choose the side. Every change of condition or signal phone
 * goes through setAdaptiveTestType, which derives the masking phone, greys the phones the
 * condition does not allow and enables or disables the side buttons. showScheme loads a scheme
 * into the controls and createScheme reads them back, with kPhoneCodes and kSourceCodes
 * translating between list rows and stored codes.
 */
#include "AdaptiveSignalSchemeForm.h"

#include "speech/AdaptiveSignalScheme.h"
#include "tone/SignalSchemeRegistry.h"

#include <QBrush>
#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>

namespace lyr {

namespace {

// Marks a phone that is not allowed; isGrey tests only that a foreground brush is present, not its
// colour.
const QColor kGrey(0x80, 0x80, 0x80);

// Row i of the signal phone list stands for kPhoneCodes[i], and row i of both source lists for
// kSourceCodes[i]; the item lists must keep this order.
constexpr int kPhoneCodes[5] = {tdAC1, tdAC2, tdAC3, tdFFLateral, tdFFFrontal};
constexpr int kSourceCodes[5] = {psCDROMRight, psCDRight, psCDLeft, psAUXRight, psAUXLeft};

const QStringList kSources = {
    QStringLiteral("CD ROM"),
    QStringLiteral("externe CD (Rechts)"),
    QStringLiteral("externe CD (Links)"),
    QStringLiteral("Zusatzeingang (Aux) (Rechts)"),
    QStringLiteral("Zusatzeingang (Aux) (Links)"),
};

// Row of a code in the table, or -1 for a code not listed, which setCurrentIndex shows as no item.
int itemOf(const int (&codes)[5], int code)
{
    const auto *at = std::find(std::begin(codes), std::end(codes), code);
    return at == std::end(codes) ? -1 : int(at - std::begin(codes));
}

QSlider *levelSlider(QWidget *parent)
{
    auto *slider = new QSlider(Qt::Horizontal, parent);
    // Levels run from 10 to 90 dB in page steps of 5; the slider clamps a stored level outside
    // that range.
    slider->setRange(10, 90);
    slider->setPageStep(5);
    slider->setTickInterval(10);
    slider->setTickPosition(QSlider::TicksBelow);
    return slider;
}

} // namespace

AdaptiveSignalSchemeForm::AdaptiveSignalSchemeForm(QWidget *parent)
    : SignalSchemeForm(parent)
    , m_rbMonaural(new QRadioButton(QStringLiteral("in Ruhe"), testArea()))
    , m_rbILD(new QRadioButton(QStringLiteral("ILD"), testArea()))
    , m_rbBILD(new QRadioButton(QStringLiteral("BILD"), testArea()))
    , m_pnlILD(new QWidget(testArea()))
    , m_pnlBILD(new QWidget(testArea()))
    , m_rbILDM90(new QRadioButton(QStringLiteral("-90°"), m_pnlILD))
    , m_rbILD0(new QRadioButton(QStringLiteral("0°"), m_pnlILD))
    , m_rbILDP90(new QRadioButton(QStringLiteral("+90°"), m_pnlILD))
    , m_rbBILDM90(new QRadioButton(QStringLiteral("-90°"), m_pnlBILD))
    , m_rbBILDP90(new QRadioButton(QStringLiteral("+90°"), m_pnlBILD))
    , m_cmbSignalPhone(new QComboBox(testArea()))
    , m_cmbSignalPreSelector(new QComboBox(testArea()))
    , m_tbrSignalLevel(levelSlider(testArea()))
    , m_lblSignalLevel(new QLabel(testArea()))
    , m_rbSignalRight(new QRadioButton(QStringLiteral("Rechts"), testArea()))
    , m_rbSignalLeft(new QRadioButton(QStringLiteral("Links"), testArea()))
    , m_lblMaskingPhoneValue(new QLabel(testArea()))
    , m_cmbMaskingPreSelector(new QComboBox(testArea()))
    , m_tbrMaskingLevel(levelSlider(testArea()))
    , m_lblMaskingLevel(new QLabel(testArea()))
{
    setWindowTitle(QStringLiteral("Signal + Vertäubung"));
    const auto name = [](QWidget *w, const char *n) { w->setObjectName(QLatin1String(n)); };
    name(m_rbMonaural, "rbMonaural");
    name(m_rbILD, "rbILD");
    name(m_rbBILD, "rbBILD");
    name(m_pnlILD, "pnlILD");
    name(m_pnlBILD, "pnlBILD");
    name(m_rbILDM90, "rbILDM90");
    name(m_rbILD0, "rbILD0");
    name(m_rbILDP90, "rbILDP90");
    name(m_rbBILDM90, "rbBILDM90");
    name(m_rbBILDP90, "rbBILDP90");
    name(m_cmbSignalPhone, "cmbSignalPhone");
    name(m_cmbSignalPreSelector, "cmbSignalPreSelector");
    name(m_tbrSignalLevel, "tbrSignalLevel");
    name(m_rbSignalRight, "rbSignalRight");
    name(m_rbSignalLeft, "rbSignalLeft");
    name(m_lblMaskingPhoneValue, "lblMaskingPhoneValue");
    name(m_cmbMaskingPreSelector, "cmbMaskingPreSelector");
    name(m_tbrMaskingLevel, "tbrMaskingLevel");

    m_cmbSignalPhone->addItems({QStringLiteral("Luftleitung 1 (Beyer DT 48)"),
                                QStringLiteral("Luftleitung 2 (Sennheiser HDA 200)"),
                                QStringLiteral("Luftleitung 3 (EARTone)"),
                                QStringLiteral("Freifeld lateral"),
                                QStringLiteral("Freifeld frontal")});
    m_cmbSignalPreSelector->addItems(kSources);
    m_cmbMaskingPreSelector->addItems(kSources);

    // Three groups of radio buttons, each exclusive on its own.
    const auto group = [this](std::initializer_list<QRadioButton *> buttons) {
        auto *g = new QButtonGroup(this);
        for (QRadioButton *b : buttons)
            g->addButton(b);
    };
    // Four groups in all (condition, ILD angles, BILD angles and side), so a check in one never
    // clears another.
    group({m_rbMonaural, m_rbILD, m_rbBILD});
    group({m_rbILDM90, m_rbILD0, m_rbILDP90});
    group({m_rbBILDM90, m_rbBILDP90});
    group({m_rbSignalRight, m_rbSignalLeft});
    // Defaults: in quiet, ILD at 0°, BILD at +90° and the right side; the angle buttons keep their
    // choice while their panel is disabled.
    m_rbMonaural->setChecked(true);
    m_rbILD0->setChecked(true);
    m_rbBILDP90->setChecked(true);
    m_rbSignalRight->setChecked(true);

    auto *test = new QGroupBox(QStringLiteral(" Test "), testArea());
    auto *testGrid = new QGridLayout(test);
    const auto panel = [](QWidget *p, std::initializer_list<QRadioButton *> buttons) {
        auto *row = new QHBoxLayout(p);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(new QLabel(QStringLiteral("Vertäubung"), p));
        for (QRadioButton *b : buttons)
            row->addWidget(b);
        row->addStretch(1);
    };
    panel(m_pnlILD, {m_rbILDM90, m_rbILD0, m_rbILDP90});
    panel(m_pnlBILD, {m_rbBILDM90, m_rbBILDP90});
    testGrid->addWidget(m_rbMonaural, 0, 0);
    testGrid->addWidget(m_rbILD, 1, 0);
    testGrid->addWidget(m_pnlILD, 1, 1);
    testGrid->addWidget(m_rbBILD, 2, 0);
    testGrid->addWidget(m_pnlBILD, 2, 1);

    const auto levelRow = [this](QGridLayout *grid, int row, const QString &text, QSlider *slider,
                                 QLabel *value) {
        grid->addWidget(new QLabel(text, testArea()), row, 0);
        auto *line = new QHBoxLayout;
        line->addWidget(new QLabel(QStringLiteral("10dB"), testArea()));
        line->addWidget(slider, 1);
        line->addWidget(new QLabel(QStringLiteral("90dB"), testArea()));
        grid->addLayout(line, row, 1);
        grid->addWidget(value, row + 1, 1, Qt::AlignHCenter);
        // Each slider writes its value into its label, e.g. 45 shows as "45 dB".
        connect(slider, &QSlider::valueChanged, value,
                [value](int v) { value->setText(QStringLiteral("%1 dB").arg(v)); });
    };
    auto *signal = new QGroupBox(QStringLiteral(" &Signal "), testArea());
    auto *signalGrid = new QGridLayout(signal);
    signalGrid->addWidget(new QLabel(QStringLiteral("Kopfhörer/Lautsprecher"), testArea()), 0, 0);
    signalGrid->addWidget(m_cmbSignalPhone, 0, 1);
    signalGrid->addWidget(new QLabel(QStringLiteral("Signalart"), testArea()), 1, 0);
    signalGrid->addWidget(m_cmbSignalPreSelector, 1, 1);
    levelRow(signalGrid, 2, QStringLiteral("Startpegel"), m_tbrSignalLevel, m_lblSignalLevel);
    signalGrid->addWidget(new QLabel(QStringLiteral("Seite"), testArea()), 4, 0);
    auto *sides = new QHBoxLayout;
    sides->addWidget(m_rbSignalRight);
    sides->addWidget(m_rbSignalLeft);
    sides->addStretch(1);
    signalGrid->addLayout(sides, 4, 1);

    auto *masking = new QGroupBox(QStringLiteral(" &Vertäubung "), testArea());
    auto *maskingGrid = new QGridLayout(masking);
    maskingGrid->addWidget(new QLabel(QStringLiteral("Kopfhörer/Lautsprecher"), testArea()), 0, 0);
    maskingGrid->addWidget(m_lblMaskingPhoneValue, 0, 1);
    maskingGrid->addWidget(new QLabel(QStringLiteral("Signalart"), testArea()), 1, 0);
    maskingGrid->addWidget(m_cmbMaskingPreSelector, 1, 1);
    levelRow(maskingGrid, 2, QStringLiteral("Vertäubungspegel"), m_tbrMaskingLevel,
             m_lblMaskingLevel);
    maskingGrid->setRowStretch(4, 1);

    auto *columns = new QHBoxLayout;
    columns->addWidget(signal);
    columns->addWidget(masking);
    auto *all = new QVBoxLayout(testArea());
    all->setContentsMargins(0, 0, 0, 0);
    all->addWidget(test);
    all->addLayout(columns);

    // Row 1 is chosen before the phone-change connection exists, so m_signalPhone is not set from
    // it here.
    m_cmbSignalPhone->setCurrentIndex(1);
    m_tbrSignalLevel->setValue(60);
    m_tbrMaskingLevel->setValue(60);
    m_lblSignalLevel->setText(QStringLiteral("60 dB"));
    m_lblMaskingLevel->setText(QStringLiteral("60 dB"));

    for (QRadioButton *b : {m_rbMonaural, m_rbILD, m_rbBILD})
        connect(b, &QRadioButton::clicked, this, [this] { testTypeGroupClick(); });
    for (QRadioButton *b : {m_rbILDM90, m_rbILD0, m_rbILDP90, m_rbBILDM90, m_rbBILDP90})
        connect(b, &QRadioButton::clicked, this, [this, b] { testTypeClick(b); });
    connect(m_cmbSignalPhone, &QComboBox::currentIndexChanged, this,
            &AdaptiveSignalSchemeForm::signalPhoneChange);
    // Enables the angle panel for the default group and sets m_type from the defaults, which also
    // greys phones and fills the masking phone label.
    testTypeGroupClick();
    initialise();
}

bool AdaptiveSignalSchemeForm::isPhoneAllowed(int phone) const
{
    return adaptivePhoneAllowed(phone, m_type, equippedPhones());
}

bool AdaptiveSignalSchemeForm::isGrey(const QComboBox *combo, int item)
{
    // An item is grey exactly when setAdaptiveTestType stored a brush on it; allowed items get an
    // empty QVariant, which is invalid.
    return combo->itemData(item, Qt::ForegroundRole).isValid();
}

void AdaptiveSignalSchemeForm::setEquippedPhones(TransducerSet phones)
{
    SignalSchemeForm::setEquippedPhones(phones);
    // Re-running the current condition greys the phone list against the new equipment.
    setAdaptiveTestType(m_type);
}

void AdaptiveSignalSchemeForm::setAdaptiveTestType(uint8_t type)
{
    // The masking phone is derived from the condition and the signal phone, never chosen directly;
    // its label only shows it.
    m_maskingPhone = adaptiveMaskingPhone(type, m_signalPhone);
    m_type = type;
    for (int i = 0; i < m_cmbSignalPhone->count(); ++i)
        m_cmbSignalPhone->setItemData(
            i, isPhoneAllowed(kPhoneCodes[i]) ? QVariant() : QVariant(QBrush(kGrey)),
            Qt::ForegroundRole);
    m_lblMaskingPhoneValue->setText(TransducerName(m_maskingPhone));
    // Side buttons are enabled only for condition codes below atILDMinus90 and only with an air
    // conduction phone or the lateral free field; frontal free field disables them.
    const bool sides =
        type < atILDMinus90 && (m_signalPhone == tdAC1 || m_signalPhone == tdAC2 ||
                                m_signalPhone == tdAC3 || m_signalPhone == tdFFLateral);
    m_rbSignalRight->setEnabled(sides);
    m_rbSignalLeft->setEnabled(sides);
}

void AdaptiveSignalSchemeForm::testTypeGroupClick()
{
    for (QRadioButton *b : {m_rbILDM90, m_rbILD0, m_rbILDP90})
        b->setEnabled(m_rbILD->isChecked());
    for (QRadioButton *b : {m_rbBILDM90, m_rbBILDP90})
        b->setEnabled(m_rbBILD->isChecked());
    // The checked angle button of the chosen group decides the condition; e.g. ILD with +90°
    // checked gives atILDPlus90. With no group checked, m_type stays as it was.
    if (m_rbMonaural->isChecked())
        setAdaptiveTestType(atQuiet);
    else if (m_rbILD->isChecked())
        setAdaptiveTestType(m_rbILDM90->isChecked()   ? atILDMinus90
                            : m_rbILDP90->isChecked() ? atILDPlus90
                                                      : atILD0);
    else if (m_rbBILD->isChecked())
        setAdaptiveTestType(m_rbBILDM90->isChecked() ? atBILDMinus90 : atBILDPlus90);
}

void AdaptiveSignalSchemeForm::testTypeClick(QRadioButton *b)
{
    // Any button not matched earlier falls through to atBILDPlus90.
    const uint8_t type = b == m_rbILDM90    ? atILDMinus90
                         : b == m_rbILD0    ? atILD0
                         : b == m_rbILDP90  ? atILDPlus90
                         : b == m_rbBILDM90 ? atBILDMinus90
                                            : atBILDPlus90;
    setAdaptiveTestType(type);
}

void AdaptiveSignalSchemeForm::signalPhoneChange(int item)
{
    // A row outside 0 to 4, such as -1 for an empty list, keeps the previous phone but still
    // recomputes the masking phone and the grey items.
    if (item >= 0 && item < 5)
        m_signalPhone = uint8_t(kPhoneCodes[item]);
    setAdaptiveTestType(m_type);
}

QString AdaptiveSignalSchemeForm::checkCombination() const
{
    return adaptiveCheckCombination(m_signalPhone, m_type, equippedPhones());
}

std::unique_ptr<SignalScheme> AdaptiveSignalSchemeForm::schemeClass() const
{
    return std::make_unique<AdaptiveSignalScheme>();
}

std::unique_ptr<SignalSchemeRegistry> AdaptiveSignalSchemeForm::registryClass() const
{
    return std::make_unique<AdaptiveSignalSchemeRegistry>();
}

void AdaptiveSignalSchemeForm::showScheme(const SignalScheme &base)
{
    const auto *s = dynamic_cast<const AdaptiveSignalScheme *>(&base);
    // A scheme of another kind leaves the form unchanged.
    if (!s)
        return;
    m_signalPhone = s->signalPhone;
    // This value holds only until testTypeGroupClick below derives the masking phone again from
    // the condition and the signal phone.
    m_maskingPhone = s->maskingPhone;
    {
        // The list shows the scheme's code; its change rule must not run on
        // the way, or an unknown code would turn into the item's.
        const QSignalBlocker block(m_cmbSignalPhone);
        m_cmbSignalPhone->setCurrentIndex(itemOf(kPhoneCodes, s->signalPhone));
    }
    m_cmbSignalPreSelector->setCurrentIndex(itemOf(kSourceCodes, s->signalSource));
    m_cmbMaskingPreSelector->setCurrentIndex(itemOf(kSourceCodes, s->maskingSource));
    // A stored condition beyond the six shows as the condition in quiet.
    const uint8_t type = s->adaptiveTestType < kAdaptiveTestTypeCount ? s->adaptiveTestType : 0;
    (type == atQuiet ? m_rbMonaural : type <= atILDPlus90 ? m_rbILD : m_rbBILD)->setChecked(true);
    // The group button is checked first so that the right angle panel is enabled; the angle button
    // and testTypeClick then set the exact condition, which the group click alone would take from
    // whatever angle was checked before.
    testTypeGroupClick();
    QRadioButton *sub = type == atILD0          ? m_rbILD0
                        : type == atILDMinus90  ? m_rbILDM90
                        : type == atILDPlus90   ? m_rbILDP90
                        : type == atBILDMinus90 ? m_rbBILDM90
                        : type == atBILDPlus90  ? m_rbBILDP90
                                                : nullptr;
    if (sub) {
        sub->setChecked(true);
        testTypeClick(sub);
    }
    (s->side == 0 ? m_rbSignalRight : m_rbSignalLeft)->setChecked(true);
    m_tbrSignalLevel->setValue(s->startLevel);
    m_tbrMaskingLevel->setValue(s->maskingLevel);
}

std::unique_ptr<SignalScheme> AdaptiveSignalSchemeForm::createScheme() const
{
    auto s = std::make_unique<AdaptiveSignalScheme>();
    s->adaptiveTestType = m_type;
    s->signalPhone = m_signalPhone;
    s->maskingPhone = m_maskingPhone;
    const int signalItem = m_cmbSignalPreSelector->currentIndex();
    const int maskingItem = m_cmbMaskingPreSelector->currentIndex();
    // Clamping turns a list with no selection (-1) into row 0, so the source is stored as
    // psCDROMRight.
    s->signalSource = uint8_t(kSourceCodes[std::clamp(signalItem, 0, 4)]);
    s->maskingSource = uint8_t(kSourceCodes[std::clamp(maskingItem, 0, 4)]);
    // Right is stored as 0 and left as 1, the values showScheme reads back.
    s->side = m_rbSignalRight->isChecked() ? 0 : 1;
    s->startLevel = m_tbrSignalLevel->value();
    s->maskingLevel = m_tbrMaskingLevel->value();
    return s;
}

} // namespace lyr
