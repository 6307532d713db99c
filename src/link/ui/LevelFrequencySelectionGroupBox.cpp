/*
 * Adds to the frequency selector a level track bar from -10 to 120, moving in pages of 5, with its
 * own label. Level changes run from the track bar's valueChange through levelChanged, which
 * updates the label and emits levelChange(). While setLevelRange moves the bounds, m_settingRange
 * mutes those notifications, and afterwards exactly one report follows.
 */
#include "LevelFrequencySelectionGroupBox.h"

#include "ControlGeometry.h"
#include "DiscreteTrackBar.h"

#include <QLabel>

namespace lyr {

LevelFrequencySelectionGroupBox::LevelFrequencySelectionGroupBox(QWidget *parent)
    : FrequencySelectionGroupBox(parent)
    , m_levelTrackBar(new DiscreteTrackBar(this))
    , m_levelLabel(new QLabel(this))
{
    m_levelTrackBar->setObjectName(QStringLiteral("tbrLevel"));
    m_levelTrackBar->setMinimum(-10);
    m_levelTrackBar->setMaximum(120);
    m_levelTrackBar->setPageSize(5);
    m_levelTrackBar->setTickInterval(5);
    m_levelLabel->setObjectName(QStringLiteral("lblLevel"));
    connect(m_levelTrackBar, &DiscreteTrackBar::valueChange, this,
            &LevelFrequencySelectionGroupBox::levelChanged);
}

LevelFrequencySelectionGroupBox::~LevelFrequencySelectionGroupBox() = default;

int LevelFrequencySelectionGroupBox::level() const
{
    return m_levelTrackBar->value();
}

void LevelFrequencySelectionGroupBox::setLevelRange(int low, int high)
{
    // A level moved into the new range is reported once, with the range.
    m_settingRange = true;
    m_levelTrackBar->setSelectionStart(low);
    m_levelTrackBar->setSelectionEnd(high);
    m_settingRange = false;
    // The flag is cleared before this call; otherwise levelChanged would return early and the
    // label would keep its old text.
    levelChanged();
}

void LevelFrequencySelectionGroupBox::layoutControls()
{
    // The base call places the frequency controls and sets the font; only the level rectangles are
    // taken from the layout computed here with the level row.
    FrequencySelectionGroupBox::layoutControls();
    const FrequencySelectionLayout layout =
        frequencySelectionLayout(width(), height(), /*withLevel=*/true);
    m_levelLabel->setGeometry(layout.levelLabel);
    m_levelTrackBar->setGeometry(layout.levelTrackBar);
}

void LevelFrequencySelectionGroupBox::levelChanged()
{
    if (m_settingRange)
        return;
    m_levelLabel->setText(QStringLiteral("Pegel: %1 dB").arg(level()));
    Q_EMIT levelChange();
}

} // namespace lyr
