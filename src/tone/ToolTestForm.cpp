/*
 * Provides the base of the small stay-on-top windows for supplementary tone tests, plus the
 * ear-and-frequency part that SISI and Lüscher build on. ToolTestForm handles window events:
 * losing activation calls formDeactivate, the first close runs shutDown and saves the position,
 * and the first show restores it. EarTestForm holds an index into the test defaults, the test ear
 * and the base level. Frequency steps, ear changes and level edits all end in setDefaultLevel or
 * applyLevel, which limit the level and send it to the audiometer. ResponseButtonObserver turns
 * patient-button events into a lamp state and one callback per press.
 */
#include "ToolTestForm.h"

#include "link/Audiometer.h"
#include "platform/ui/Guarded.h"
#include "settings/TestFormPosition.h"
#include "tone/SisiTestTable.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <algorithm>

namespace lyr {

int defaultBaseLevel(const TestDefault &d, int ear, Transducer transducer, int maxLevel,
                     int minimum, int maximum)
{
    // Transducers not listed below keep kNoThreshold and so start at 0 dB. ear & 1 picks the right
    // (0) or left (1) slot.
    int16_t threshold = TestDefault::kNoThreshold;
    switch (transducer) {
    case tdAC1:
    case tdAC2:
    case tdAC3:
    case tdFFLateral:
    case tdFFFrontal:
    case tdAC4:
        threshold = d.air[size_t(ear & 1)];
        break;
    case tdBCForehead:
    case tdBCMastoid:
        threshold = d.bone[size_t(ear & 1)];
        break;
    default:
        break;
    }
    // Example: an air threshold of 35 dB gives 55, which a transducer maximum of 50 lowers to 50
    // before the control's range applies. std::clamp needs minimum not above maximum.
    const int level = threshold == TestDefault::kNoThreshold ? 0 : threshold + 20;
    return std::clamp(std::min(level, maxLevel), minimum, maximum);
}

// --- ResponseButtonObserver ----------------------------------------------------------

ResponseButtonObserver::ResponseButtonObserver(PatButtonPanel *panel,
                                               std::function<void(int)> pressed)
    : PatButtonObserver(panel)
    , m_lamp(panel)
    , m_pressed(std::move(pressed))
{}

void ResponseButtonObserver::show(int channel, AudiometerEvent kind)
{
    // Only patient-button events for channel 0 or 1 are handled, and only once the observer is
    // attached to an audiometer.
    if (kind != aePatientButton || !owner() || channel < 0 || channel > 1)
        return;
    // The lamp shows the button that changed; only a press counts, so a
    // held button is one answer.
    const bool down = owner()->patientButton(channel);
    if (m_lamp)
        m_lamp->setPressed(down);
    // Edge detection per channel: events reading down, down, up, down report presses at the first
    // and fourth only.
    const bool press = down && !m_down[size_t(channel)];
    m_down[size_t(channel)] = down;
    if (press && m_pressed)
        m_pressed(channel);
}

// --- ToolTestForm --------------------------------------------------------------------

ToolTestForm::ToolTestForm(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint)
{
    // The window is deleted after it closes, so pointers to it must not be used once closed() has
    // been emitted.
    setAttribute(Qt::WA_DeleteOnClose);
}

ToolTestForm::~ToolTestForm() = default;

void ToolTestForm::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Only losing activation while visible calls formDeactivate; gaining activation, or a change
    // on a hidden window, does nothing.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow() && isVisible())
        guarded([&] { formDeactivate(); });
}

void ToolTestForm::closeEvent(QCloseEvent *event)
{
    // The flag makes shutDown and the position save run on the first close event only, while
    // closed() is emitted on every one.
    if (!m_shutDown) {
        m_shutDown = true;
        guarded([&] { shutDown(); });
        guarded([&] { SaveTestFormPosition(*this); });
    }
    QWidget::closeEvent(event);
    emit closed();
}

void ToolTestForm::showEvent(QShowEvent *event)
{
    // The saved position is applied only at the first show, so a later re-show keeps wherever the
    // window was moved. RestoreTestFormPosition gets the current position and size and may change
    // left and top.
    if (!m_positioned) {
        m_positioned = true;
        int left = x(), top = y();
        RestoreTestFormPosition(left, top, width(), height());
        move(left, top);
    }
    QWidget::showEvent(event);
}

QFrame *ToolTestForm::makeLamp(const char *name)
{
    auto *lamp = new QFrame(this);
    lamp->setObjectName(QLatin1String(name));
    lamp->setFrameShape(QFrame::Panel);
    lamp->setFrameShadow(QFrame::Sunken);
    lamp->setAutoFillBackground(true);
    lamp->setFixedSize(25, 25);
    setLamp(lamp, false);
    return lamp;
}

void ToolTestForm::setLamp(QFrame *lamp, bool lime)
{
    QPalette p = lamp->palette();
    p.setColor(QPalette::Window, lime ? QColor(0x00, 0xFF, 0x00) : QColor(0xFF, 0x00, 0x00));
    lamp->setPalette(p);
    // The state is also kept as the dynamic property "lime", so it can be read without comparing
    // palette colours.
    lamp->setProperty("lime", lime);
}

QToolButton *ToolTestForm::arrowButton(const char *name, Qt::ArrowType arrow)
{
    auto *button = new QToolButton(this);
    button->setObjectName(QLatin1String(name));
    button->setArrowType(arrow);
    return button;
}

QWidget *ToolTestForm::withUnit(std::initializer_list<QWidget *> parts, const QString &unit)
{
    auto *box = new QWidget(this);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    // Adding the parts to the row layout reparents them to the box.
    for (QWidget *w : parts)
        row->addWidget(w);
    row->addWidget(new QLabel(unit, box));
    return box;
}

void ToolTestForm::endTalkOver()
{
    // Talk-over is ended only when the host reports it active and supplies a handler for ending
    // it.
    if (talkOver() && m_host.endTalkOver)
        m_host.endTalkOver();
}

bool ToolTestForm::guarded(const std::function<void()> &handler)
{
    return runGuarded(this, handler);
}

void ToolTestForm::switchOutputsOff()
{
    if (!m_audiometer)
        return;
    // Whichever channels the audiometer currently assigns to signal and masking are switched off;
    // without an audiometer nothing happens.
    m_audiometer->setOutput(m_audiometer->signalChannel(), false);
    m_audiometer->setOutput(m_audiometer->maskingChannel(), false);
}

// --- EarTestForm ---------------------------------------------------------------------

EarTestForm::EarTestForm(int minLevel, QWidget *parent)
    : ToolTestForm(parent)
    , m_minLevel(minLevel)
{
    m_frequencyEdit = new QLineEdit(this);
    m_frequencyEdit->setObjectName(QStringLiteral("FrequencyEdit"));
    m_frequencyEdit->setReadOnly(true);
    m_frequencyUp = arrowButton("FrequencyUp", Qt::UpArrow);
    m_frequencyDown = arrowButton("FrequencyDown", Qt::DownArrow);
    m_levelEdit = new QSpinBox(this);
    m_levelEdit->setObjectName(QStringLiteral("LevelEdit"));
    // Levels run from the minimum this form was built with up to 130 dB; applyLevel narrows them
    // further to the transducer's maximum.
    m_levelEdit->setRange(minLevel, 130);
    // A typed level counts when it is complete, not digit by digit.
    m_levelEdit->setKeyboardTracking(false);
    m_earButton = new QPushButton(QStringLiteral("R"), this);
    m_earButton->setObjectName(QStringLiteral("EarButton"));
    m_panel = new PatButtonPanel(this);
    m_panel->setObjectName(QStringLiteral("PatButtonPanel"));
    m_panel->setFixedSize(25, 53);
    // Patient presses reach buttonPressed through guarded, like every control handler connected
    // below.
    m_panel->setObserver(std::make_unique<ResponseButtonObserver>(
        m_panel, [this](int channel) { guarded([&] { buttonPressed(channel); }); }));

    connect(m_frequencyUp, &QToolButton::clicked, this,
            [this] { guarded([&] { stepFrequency(true); }); });
    connect(m_frequencyDown, &QToolButton::clicked, this,
            [this] { guarded([&] { stepFrequency(false); }); });
    connect(m_levelEdit, &QSpinBox::valueChanged, this,
            [this](int value) { guarded([&] { applyLevel(value); }); });
    connect(m_earButton, &QPushButton::clicked, this, [this] { guarded([&] { toggleEar(); }); });
}

QGridLayout *EarTestForm::layoutControls(std::initializer_list<QWidget *> increment)
{
    auto *grid = new QGridLayout(this);
    const auto label = [this](const QString &text, QWidget *buddy) {
        auto *l = new QLabel(text, this);
        l->setBuddy(buddy);
        return l;
    };
    grid->addWidget(label(QStringLiteral("&Frequenz:"), m_frequencyEdit), 0, 0);
    grid->addWidget(withUnit({m_frequencyEdit, m_frequencyUp, m_frequencyDown},
                             QStringLiteral("Hz")),
                    0, 1);
    grid->addWidget(label(QStringLiteral("Basis&pegel:"), m_levelEdit), 1, 0);
    grid->addWidget(withUnit({m_levelEdit}, QStringLiteral("dB")), 1, 1);
    // The increment list must not be empty, because its first control becomes the caption's buddy.
    grid->addWidget(label(QStringLiteral("&Inkrement:"), *increment.begin()), 2, 0);
    grid->addWidget(withUnit(increment, QStringLiteral("dB")), 2, 1);
    grid->addWidget(m_earButton, 0, 2);
    grid->addWidget(m_panel, 1, 2, 2, 1);
    return grid;
}

void EarTestForm::setAudiometer(Audiometer *audiometer)
{
    ToolTestForm::setAudiometer(audiometer);
    if (!audiometer)
        return;
    // Attaching only when the observer does not already belong to this audiometer keeps a repeated
    // setAudiometer from attaching it twice.
    if (m_panel->observer()->owner() != audiometer)
        audiometer->attach(m_panel->observer());
    audiometer->setSignalChannel(0);
}

void EarTestForm::setTables(SisiTestTable *right, SisiTestTable *left)
{
    m_tables = {right, left};
}

int EarTestForm::frequency() const
{
    // An index beyond the defaults, as with an empty list, gives frequency 0.
    return m_index < int(m_defaults.size()) ? m_defaults[size_t(m_index)].frequency : 0;
}

int EarTestForm::baseLevel() const
{
    return m_levelEdit->value();
}

void EarTestForm::setTestDefaults(const TestDefaults &defaults)
{
    m_defaults = defaults;
    m_index = 0;
    Audiometer *a = audiometer();
    // The first frequency the ear's transducer can present.
    while (a && m_index + 1 < int(m_defaults.size()) &&
           !a->isValidFrequency(m_ear, m_defaults[size_t(m_index)].frequency))
        ++m_index;
    // Every entry before the index failed the scan, so this downward step finds nothing lower. It
    // only shows and applies the chosen frequency and its default level. For example, with 125,
    // 250 and 500 Hz and no 125 Hz on the transducer, the index stays at 1.
    stepFrequency(false);
}

void EarTestForm::stepFrequency(bool up)
{
    Audiometer *a = audiometer();
    if (m_defaults.empty() || !a)
        return;
    const auto valid = [&](int i) { return a->isValidFrequency(m_ear, m_defaults[size_t(i)].frequency); };
    if (up) {
        // Stepping up is refused at or above the ear's highest frequency. Otherwise the next valid
        // entry is taken, and if there is none the index stays.
        if (frequency() < a->highestFrequency(m_ear)) {
            for (int i = m_index + 1; i < int(m_defaults.size()); ++i) {
                if (valid(i)) {
                    m_index = i;
                    break;
                }
            }
        }
    } else {
        for (int i = m_index - 1; i >= 0; --i) {
            if (valid(i)) {
                m_index = i;
                break;
            }
        }
    }
    // Even when the index does not move, the frequency is shown, sent to the audiometer, and the
    // base level is reset to its default.
    m_frequencyEdit->setText(QString::number(frequency()));
    a->setFrequency(m_ear, frequency());
    setDefaultLevel();
}

void EarTestForm::toggleEar()
{
    // Talk-over ends before the ear changes. The button caption, the lamp channel and the signal
    // channel then follow the new ear.
    endTalkOver();
    m_ear = 1 - m_ear;
    m_earButton->setText(m_ear == 0 ? QStringLiteral("R") : QStringLiteral("L"));
    m_panel->setChannel(uint8_t(m_ear));
    if (Audiometer *a = audiometer()) {
        a->setSignalChannel(m_ear);
        // A frequency the new ear's transducer cannot present is replaced by the nearest valid
        // lower one, if there is one.
        if (!m_defaults.empty() && !a->isValidFrequency(m_ear, frequency()))
            stepFrequency(false);
        else if (!m_defaults.empty())
            a->setFrequency(m_ear, frequency());
    }
    setDefaultLevel();
}

void EarTestForm::setDefaultLevel()
{
    Audiometer *a = audiometer();
    if (!a || m_defaults.empty())
        return;
    const int level = defaultBaseLevel(m_defaults[size_t(m_index)], m_ear, a->transducer(m_ear),
                                       a->maxLevel(m_ear), m_minLevel, 130);
    // setValue emits nothing when the value is unchanged, so applyLevel is called directly to
    // still send the level and run levelChanged.
    if (m_levelEdit->value() == level)
        applyLevel(level);
    else
        m_levelEdit->setValue(level); // applies it
}

int EarTestForm::limitLevel(int level) const
{
    Audiometer *a = audiometer();
    // Example: with a transducer maximum of 100 dB, an entry of 120 becomes 100. If the maximum
    // lies below the minimum, the minimum wins. Without an audiometer the entry passes unchanged.
    return a ? std::max(m_minLevel, std::min(level, a->maxLevel(m_ear))) : level;
}

void EarTestForm::applyLevel(int value)
{
    const int level = limitLevel(value);
    if (level != m_levelEdit->value()) {
        // Signals are blocked while the limited value is written back, so the spin box does not
        // call applyLevel again.
        const QSignalBlocker blocker(m_levelEdit);
        m_levelEdit->setValue(level);
    }
    if (Audiometer *a = audiometer())
        a->setLevel(m_ear, level);
    levelChanged();
}

} // namespace lyr
