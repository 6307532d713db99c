/*
 * Builds the parts that test windows share and sets the audiometer's microphone calibration and
 * talk-over. createBevel and createSpeedRow only create Qt objects parented to the given widgets,
 * so those widgets own them. The two audiometer helpers do nothing when no audiometer is given.
 */
#include "TestFormParts.h"

#include "link/Audiometer.h"
#include "settings/Configuration.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QToolButton>

namespace lyr::testForm {

QFrame *createBevel(QWidget *parent)
{
    auto *bevel = new QFrame(parent);
    bevel->setObjectName(QStringLiteral("Bevel1"));
    bevel->setFrameShape(QFrame::Box);
    bevel->setFrameShadow(QFrame::Sunken);
    return bevel;
}

SpeedRow createSpeedRow(QWidget *owner, std::initializer_list<SpeedKey> keys)
{
    SpeedRow row;
    row.panel = new QWidget(owner);
    row.panel->setObjectName(QStringLiteral("BottomPanel"));
    auto *layout = new QHBoxLayout(row.panel);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    for (const SpeedKey &k : keys) {
        auto *action = new QAction(QString::fromUtf8(k.caption), owner);
        action->setObjectName(QLatin1String(k.actionName));
        // The status tip is the hint's text after the first '|'. For example, "|schaltet das
        // Mikrofon" gives "schaltet das Mikrofon", and a hint without '|' gives an empty tip.
        action->setStatusTip(QString::fromUtf8(k.hint).section(QLatin1Char('|'), 1));
        action->setShortcut(QKeySequence(k.key));
        action->setShortcutContext(Qt::WidgetShortcut);
        action->setCheckable(k.toggle);
        auto *button = new QToolButton(row.panel);
        button->setObjectName(QLatin1String(k.buttonName));
        button->setDefaultAction(action);
        button->setAutoRaise(true);
        button->setFocusPolicy(Qt::NoFocus);
        // The width grows past 96 for a longer caption, but the height stays at 22.
        button->setFixedSize(qMax(96, button->sizeHint().width()), 22);
        layout->addWidget(button);
        row.actions.push_back(action);
        row.buttons.push_back(button);
    }
    // The trailing stretch keeps the buttons packed at the left of the panel.
    layout->addStretch();
    return row;
}

void applyMicrophoneVU(Audiometer *audiometer, const Configuration &configuration)
{
    // The two VU values are packed into one 32-bit word, the first in the low 16 bits. For
    // example, 100 and 200 give 100 | 200 << 16 = 13107300.
    if (audiometer)
        audiometer->setVUTable(psMicrophone, uint32_t(configuration.VUValues[3][0]) |
                                                 uint32_t(configuration.VUValues[3][1]) << 16);
}

void switchTalkOver(Audiometer *audiometer, bool on, int level, AudiometerState &saved)
{
    if (!audiometer)
        return;
    // The level is always passed on, but setTalkOver is called only to switch on or while
    // talk-over is on, so switching off twice leaves saved untouched.
    audiometer->setTalkOverLevel(level);
    if (on || audiometer->talkOver())
        audiometer->setTalkOver(on, saved);
}

} // namespace lyr::testForm
