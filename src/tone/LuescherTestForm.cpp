#include "LuescherTestForm.h"

#include "link/Audiometer.h"
#include "tone/SisiTestTable.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <algorithm>

namespace lyr {

namespace {

constexpr uint16_t kTenths[kLuescherSizeCount] = {1, 2, 4, 6, 8, 10, 12, 15, 20, 30, 40, 50};
constexpr uint8_t kIncrementDuration = 25;
constexpr int kTickMs = 250; // half of the increment period

void setLamp(QFrame *lamp, bool lime)
{
    QPalette p = lamp->palette();
    p.setColor(QPalette::Window, lime ? QColor(0x00, 0xFF, 0x00) : QColor(0xFF, 0x00, 0x00));
    lamp->setPalette(p);
    lamp->setProperty("lime", lime);
}

} // namespace

QString luescherSizeText(int index)
{
    const uint16_t t = luescherSizeTenths(index);
    return QStringLiteral("%1.%2").arg(t / 10).arg(t % 10);
}

uint16_t luescherSizeTenths(int index)
{
    return kTenths[std::clamp(index, 0, kLuescherSizeCount - 1)];
}

LuescherTestForm::LuescherTestForm(QWidget *parent)
    : EarTestForm(-20, parent)
{
    setObjectName(QStringLiteral("LuescherTestForm"));
    setWindowTitle(QStringLiteral("Lüscher Test"));
    m_timer.setInterval(kTickMs);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, [this] { guarded([&] { tick(); }); });

    m_incrementEdit = new QLineEdit(this);
    m_incrementEdit->setObjectName(QStringLiteral("IncrementEdit"));
    m_incrementEdit->setReadOnly(true);
    m_incrementUp = new QToolButton(this);
    m_incrementUp->setObjectName(QStringLiteral("IncrementUp"));
    m_incrementUp->setArrowType(Qt::UpArrow);
    m_incrementDown = new QToolButton(this);
    m_incrementDown->setObjectName(QStringLiteral("IncrementDown"));
    m_incrementDown->setArrowType(Qt::DownArrow);
    m_start = new QPushButton(QStringLiteral("Start"), this);
    m_start->setObjectName(QStringLiteral("StartButton"));
    m_stop = new QPushButton(QStringLiteral("Stop"), this);
    m_stop->setObjectName(QStringLiteral("StopButton"));
    m_stop->setEnabled(false);
    m_take = new QPushButton(QStringLiteral("Übernehmen"), this);
    m_take->setObjectName(QStringLiteral("TakeButton"));
    m_incrementPanel = new QFrame(this);
    m_incrementPanel->setObjectName(QStringLiteral("IncrementPanel"));
    m_incrementPanel->setFrameShape(QFrame::Panel);
    m_incrementPanel->setFrameShadow(QFrame::Sunken);
    m_incrementPanel->setAutoFillBackground(true);
    m_incrementPanel->setFixedSize(25, 25);
    setLamp(m_incrementPanel, false);
    m_panel->setFixedSize(25, 53);
    showSize();

    auto *grid = new QGridLayout(this);
    const auto label = [this](const QString &text, QWidget *buddy) {
        auto *l = new QLabel(text, this);
        l->setBuddy(buddy);
        return l;
    };
    const auto row = [this](std::initializer_list<QWidget *> parts, const QString &unit) {
        auto *box = new QWidget(this);
        auto *h = new QHBoxLayout(box);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(2);
        for (QWidget *w : parts)
            h->addWidget(w);
        h->addWidget(new QLabel(unit, box));
        return box;
    };
    grid->addWidget(label(QStringLiteral("&Frequenz:"), m_frequencyEdit), 0, 0);
    grid->addWidget(row({m_frequencyEdit, m_frequencyUp, m_frequencyDown}, QStringLiteral("Hz")),
                    0, 1);
    grid->addWidget(label(QStringLiteral("Basis&pegel:"), m_levelEdit), 1, 0);
    grid->addWidget(row({m_levelEdit}, QStringLiteral("dB")), 1, 1);
    grid->addWidget(label(QStringLiteral("&Inkrement:"), m_incrementEdit), 2, 0);
    grid->addWidget(row({m_incrementEdit, m_incrementUp, m_incrementDown}, QStringLiteral("dB")),
                    2, 1);
    grid->addWidget(m_earButton, 0, 2);
    grid->addWidget(m_panel, 1, 2, 2, 1);
    grid->addWidget(m_incrementPanel, 0, 3);
    auto *buttons = new QVBoxLayout;
    for (QPushButton *b : {m_start, m_stop, m_take})
        buttons->addWidget(b);
    grid->addLayout(buttons, 0, 4, 3, 1);

    connect(m_incrementUp, &QToolButton::clicked, this, [this] { guarded([&] { stepSize(true); }); });
    connect(m_incrementDown, &QToolButton::clicked, this,
            [this] { guarded([&] { stepSize(false); }); });
    connect(m_start, &QPushButton::clicked, this, [this] { guarded([&] { start(); }); });
    connect(m_stop, &QPushButton::clicked, this, [this] { guarded([&] { stop(); }); });
    connect(m_take, &QPushButton::clicked, this, [this] { guarded([&] { take(); }); });
}

LuescherTestForm::~LuescherTestForm()
{
    m_timer.stop();
}

void LuescherTestForm::setTestDefaults(const TestDefaults &defaults)
{
    EarTestForm::setTestDefaults(defaults);
    m_sizeIndex = kLuescherSizeCount - 1;
    showSize();
    if (Audiometer *a = audiometer()) {
        a->setOutput(0, true);
        a->setOutput(1, false);
    }
}

void LuescherTestForm::formDeactivate()
{
    if (m_running)
        stop();
    if (!talkOver())
        switchOutputsOff();
}

void LuescherTestForm::shutDown()
{
    m_timer.stop();
    m_running = false;
    if (!talkOver())
        switchOutputsOff();
}

int LuescherTestForm::limitLevel(int level) const
{
    // A big jump upwards above 80 dB goes no further than 10 dB above the
    // level now sounding (or to 80 dB).
    if (Audiometer *a = audiometer()) {
        const int now = a->level(ear());
        if (level > 80 && level > now + 10)
            level = std::max(now + 10, 80);
    }
    return EarTestForm::limitLevel(level);
}

void LuescherTestForm::stepSize(bool up)
{
    m_sizeIndex = std::clamp(m_sizeIndex + (up ? 1 : -1), 0, kLuescherSizeCount - 1);
    showSize();
}

void LuescherTestForm::showSize()
{
    m_incrementEdit->setText(luescherSizeText(m_sizeIndex));
}

void LuescherTestForm::start()
{
    Audiometer *a = audiometer();
    if (!a)
        return;
    a->setOutput(a->signalChannel(), true);
    a->setOutput(a->maskingChannel(), false);
    m_running = true;
    m_inIncrement = false;
    m_timer.start();
    m_stop->setEnabled(true);
    m_start->setEnabled(false);
}

void LuescherTestForm::stop()
{
    m_running = false;
    m_timer.stop();
    m_inIncrement = false;
    setLamp(m_incrementPanel, false);
    switchOutputsOff();
    m_start->setEnabled(true);
    m_stop->setEnabled(false);
}

void LuescherTestForm::tick()
{
    if (!m_inIncrement) {
        if (!m_running) {
            m_timer.stop();
            return;
        }
        if (Audiometer *a = audiometer())
            a->increment(m_sizeIndex, kIncrementDuration);
        setLamp(m_incrementPanel, true);
        m_inIncrement = true;
    } else {
        setLamp(m_incrementPanel, false);
        m_inIncrement = false;
        if (!m_running)
            m_timer.stop();
    }
}

void LuescherTestForm::take()
{
    if (SisiTestTable *t = table())
        t->setLuescherResult(frequency(), baseLevel(), luescherSizeTenths(m_sizeIndex));
}

} // namespace lyr
