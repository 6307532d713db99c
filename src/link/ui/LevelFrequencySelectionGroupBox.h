#pragma once

#include "FrequencySelectionGroupBox.h"

namespace lyr {

/// The frequency selector with a second, continuous track bar for the level
/// (-10 to 120 dB in steps of 5) and a label "Pegel: <L> dB". levelChange()
/// follows every level change.
class LevelFrequencySelectionGroupBox : public FrequencySelectionGroupBox
{
    Q_OBJECT
public:
    explicit LevelFrequencySelectionGroupBox(QWidget *parent = nullptr);
    ~LevelFrequencySelectionGroupBox() override;

    int level() const;
    // Keeps the level within low..high; the label is refreshed and
    // levelChange() raised even when the level stays.
    void setLevelRange(int low, int high);

    DiscreteTrackBar *levelTrackBar() const { return m_levelTrackBar; }
    QLabel *levelLabel() const { return m_levelLabel; }

Q_SIGNALS:
    void levelChange();

protected:
    void layoutControls() override;

private:
    void levelChanged();

    DiscreteTrackBar *m_levelTrackBar;
    QLabel *m_levelLabel;
    bool m_settingRange = false;
};

} // namespace lyr
