/*
 * Form for entering the Weber, Rinne and speech-distance findings. setTable copies the table's
 * current record into the radio groups and combo boxes; take reads them back into a new record and
 * hands it to the table, which marks itself changed. The Ton button drives the audiometer through
 * sound while checked; formDeactivate releases it, while shutDown releases it with signals blocked
 * and silences the device directly. Both button handlers run inside guarded.
 */
#include "WeberRinneForm.h"

#include "link/Audiometer.h"
#include "platform/Cp1252.h"
#include "tone/RadioGroup.h"
#include "tone/WeberRinneTableWidget.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QValidator>

namespace lyr {

namespace {

// The record keeps the distances as Windows-1252 short strings of up to 3
// characters: nothing else is typed.
class ShortStringValidator : public QValidator
{
public:
    using QValidator::QValidator;
    // Returns only Acceptable or Invalid, never Intermediate, so any edit that would produce more
    // than 3 characters or a character Windows-1252 cannot encode is refused outright.
    State validate(QString &input, int &) const override
    {
        return input.size() <= 3 && cp1252::canEncode(input) ? Acceptable : Invalid;
    }
};

} // namespace

WeberRinneForm::WeberRinneForm(QWidget *parent)
    : ToolTestForm(parent)
{
    setObjectName(QStringLiteral("WeberRinneForm"));
    setWindowTitle(QStringLiteral("Weber + Rinne"));
    m_weber = new RadioGroup(QStringLiteral(" &Weber "),
                             {QStringLiteral("k.Befund"), QStringLiteral("Rechts"),
                              QStringLiteral("Mitte"), QStringLiteral("Links")},
                             this);
    m_weber->setObjectName(QStringLiteral("WeberGroup"));
    const QStringList rinne = {QStringLiteral("k.Befund"), QStringLiteral("+"),
                               QStringLiteral("-")};
    m_rinne[0] = new RadioGroup(QStringLiteral("Rinne &Rechts"), rinne, this);
    m_rinne[0]->setObjectName(QStringLiteral("RinneRightGroup"));
    m_rinne[1] = new RadioGroup(QStringLiteral("Rinne &Links"), rinne, this);
    m_rinne[1]->setObjectName(QStringLiteral("RinneLeftGroup"));

    auto *speech = new QGroupBox(QStringLiteral(" &Sprachabstandsprüfung "), this);
    auto *speechGrid = new QGridLayout(speech);
    speechGrid->addWidget(new QLabel(QStringLiteral("Rechts"), speech), 0, 1);
    speechGrid->addWidget(new QLabel(QStringLiteral("Links"), speech), 0, 2);
    const QString rows[2] = {QStringLiteral("&Flüstersprache"), QStringLiteral("&Umgangssprache")};
    // The empty first item stands for no distance entered; the editable field also takes other
    // text of up to 3 characters.
    const QStringList items = {QString(),         QStringLiteral("1m"), QStringLiteral("2m"),
                               QStringLiteral("3m"), QStringLiteral("4m"), QStringLiteral("5m"),
                               QStringLiteral("6m"), QStringLiteral(">6m")};
    for (int r = 0; r < 2; ++r) {
        auto *title = new QLabel(rows[r], speech);
        speechGrid->addWidget(title, r + 1, 0);
        for (int ear = 0; ear < 2; ++ear) {
            auto *combo = new QComboBox(speech);
            // The index 2*r+ear matches distanceCombo: r 1, ear 0 gives DistanceCombo2,
            // conversational speech right.
            combo->setObjectName(QStringLiteral("DistanceCombo%1").arg(2 * r + ear));
            combo->setEditable(true);
            combo->addItems(items);
            // Together with the validator this keeps typed text within the record's 3 characters.
            combo->lineEdit()->setMaxLength(3);
            combo->setValidator(new ShortStringValidator(combo));
            // Typed text stays edit text only and is never added to the list, so the preset items
            // stay fixed.
            combo->setInsertPolicy(QComboBox::NoInsert);
            m_distances[size_t(2 * r + ear)] = combo;
            speechGrid->addWidget(combo, r + 1, ear + 1);
            // The row's mnemonic moves the focus to the right-ear box.
            if (ear == 0)
                title->setBuddy(combo);
        }
    }
    m_sound = new QPushButton(QStringLiteral("Ton"), this);
    m_sound->setObjectName(QStringLiteral("SoundButton"));
    m_sound->setCheckable(true);
    m_take = new QPushButton(QStringLiteral("Übernehmen"), this);
    m_take->setObjectName(QStringLiteral("TakeButton"));

    auto *grid = new QGridLayout(this);
    grid->addWidget(m_weber, 0, 0, 1, 2);
    grid->addWidget(m_rinne[0], 1, 0);
    grid->addWidget(m_rinne[1], 1, 1);
    grid->addWidget(speech, 2, 0, 1, 2);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_sound);
    buttons->addStretch();
    buttons->addWidget(m_take);
    grid->addLayout(buttons, 3, 0, 1, 2);

    // Toggled, not clicked: a button released by deactivation switches the
    // tone off as well.
    connect(m_sound, &QPushButton::toggled, this,
            [this](bool on) { guarded([&] { sound(on); }); });
    connect(m_take, &QPushButton::clicked, this, [this] { guarded([&] { take(); }); });
}

void WeberRinneForm::setTable(WeberRinneTableWidget *table)
{
    m_table = table;
    if (!table)
        return;
    const audiogram::WeberRinne &r = table->record();
    // An out-of-range stored value selects the first item (k.Befund) rather than nothing; a stored
    // weber of 7 selects index 0.
    m_weber->setItemIndex(r.weber >= 0 && r.weber <= 3 ? r.weber : 0);
    for (int ear = 0; ear < 2; ++ear)
        m_rinne[size_t(ear)]->setItemIndex(
            r.rinne[size_t(ear)] >= 0 && r.rinne[size_t(ear)] <= 2 ? r.rinne[size_t(ear)] : 0);
    for (int i = 0; i < 4; ++i)
        m_distances[size_t(i)]->setEditText(r.texts[size_t(i)]);
}

void WeberRinneForm::sound(bool on)
{
    // Without an audiometer the button still toggles but nothing sounds.
    Audiometer *a = audiometer();
    if (!a)
        return;
    // Everything is configured before any output is switched, and index 1 is switched off before
    // index 0 is set, so the tone only starts with these settings in place.
    a->setTransducer(0, tdBCForehead);
    a->setTransducer(1, tdNone);
    a->setSignalType(0, stSine);
    a->setSignalType(1, stNone);
    a->setFrequency(0, 500);
    a->setLevel(0, 40);
    a->setOutput(1, false);
    // The same call serves on and off: releasing the button switches index 0 off but leaves its
    // frequency and level as set here.
    a->setOutput(0, on);
}

void WeberRinneForm::take()
{
    if (!m_table)
        return;
    audiogram::WeberRinne r;
    // A negative index, i.e. no selection, is stored as 0, the same as k.Befund.
    r.weber = std::max(0, m_weber->itemIndex());
    for (int ear = 0; ear < 2; ++ear)
        r.rinne[size_t(ear)] = std::max(0, m_rinne[size_t(ear)]->itemIndex());
    for (int i = 0; i < 4; ++i)
        r.texts[size_t(i)] = m_distances[size_t(i)]->currentText().left(3);
    // The table marks itself changed, so these values are encoded afresh and written back by
    // storeBlock.
    m_table->takeRecord(r);
}

void WeberRinneForm::formDeactivate()
{
    // Unchecking emits toggled, which runs sound(false) through guarded.
    m_sound->setChecked(false);
}

void WeberRinneForm::shutDown()
{
    {
        // Blocked so the uncheck does not run sound through guarded; the device is silenced
        // directly below instead.
        const QSignalBlocker blocker(m_sound);
        m_sound->setChecked(false);
    }
    Audiometer *a = audiometer();
    if (!a)
        return;
    // Silence first, whatever fails after it.
    a->setOutput(0, false);
    a->setOutput(1, false);
    // Only after both outputs are off is the level of index 0 zeroed and its frequency set to the
    // one read from index 1.
    a->setLevel(0, 0);
    a->setFrequency(0, int(a->frequency(1)));
}

} // namespace lyr
