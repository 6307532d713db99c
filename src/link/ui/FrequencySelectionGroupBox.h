#pragma once

#include <QGroupBox>
#include <QList>
#include <cstdint>

class QLabel;

namespace lyr {

class DiscreteTrackBar;

/// A group box to choose a test frequency from a list: a discrete track bar
/// and a label "Frequenz: <f> Hz". change() follows every frequency change.
class FrequencySelectionGroupBox : public QGroupBox
{
    Q_OBJECT
public:
    explicit FrequencySelectionGroupBox(QWidget *parent = nullptr);
    ~FrequencySelectionGroupBox() override;

    // The frequencies to step through; 1000 Hz is chosen.
    void setFrequencies(const QList<int32_t> &values);
    int frequency() const;
    // Keeps the choice within low..high (both must be in the list).
    void setFrequencyRange(int low, int high);

    DiscreteTrackBar *frequencyTrackBar() const { return m_frequencyTrackBar; }
    QLabel *frequencyLabel() const { return m_frequencyLabel; }

Q_SIGNALS:
    void change();

protected:
    void resizeEvent(QResizeEvent *event) override;
    // Places the controls for the current size.
    virtual void layoutControls();

private:
    void frequencyChanged();

    DiscreteTrackBar *m_frequencyTrackBar;
    QLabel *m_frequencyLabel;
};

} // namespace lyr
