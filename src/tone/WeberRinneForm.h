#pragma once

#include "tone/ToolTestForm.h"

#include <array>

class QComboBox;

namespace lyr {

class RadioGroup;
class WeberRinneTableWidget;

/// The Weber and Rinne findings and the speech distances, entered by the
/// examiner. The sound button presents the tuning-fork tone on the bone
/// conductor (forehead, 500 Hz, 40 dB) while it is down; "Übernehmen" puts
/// the findings into the audiogram window's table.
class WeberRinneForm : public ToolTestForm
{
    Q_OBJECT
public:
    explicit WeberRinneForm(QWidget *parent = nullptr);

    void setTable(WeberRinneTableWidget *table);
    void formDeactivate() override;
    void take();

    RadioGroup *weberGroup() const { return m_weber; }
    RadioGroup *rinneGroup(int ear) const { return m_rinne[size_t(ear & 1)]; }
    // 0 whispered right, 1 whispered left, 2 conversational right, 3 left.
    QComboBox *distanceCombo(int i) const { return m_distances[size_t(i & 3)]; }
    QPushButton *soundButton() const { return m_sound; }
    QPushButton *takeButton() const { return m_take; }

protected:
    void shutDown() override;

private:
    void sound(bool on);

    RadioGroup *m_weber = nullptr;
    std::array<RadioGroup *, 2> m_rinne{};
    std::array<QComboBox *, 4> m_distances{};
    QPushButton *m_sound = nullptr;
    QPushButton *m_take = nullptr;
    WeberRinneTableWidget *m_table = nullptr;
};

} // namespace lyr
