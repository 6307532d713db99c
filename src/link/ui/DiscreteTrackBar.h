#pragma once

#include <QList>
#include <QWidget>
#include <cstdint>

class QSlider;

namespace lyr {

/// A track bar that either gives its position as value (continuous, as after
/// construction) or steps through a list of values: position i stands for
/// values()[i]. A selection range, when start < end, keeps the position
/// inside it. Every change of the position, by the user or by a setter, ends
/// in exactly one valueChange() with the position already kept in range.
class DiscreteTrackBar : public QWidget
{
    Q_OBJECT
public:
    explicit DiscreteTrackBar(QWidget *parent = nullptr);
    ~DiscreteTrackBar() override;

    bool continuous() const { return m_continuous; }
    // Copies the list; the range becomes 0..count - 1; discrete from now on.
    void setValues(const QList<int32_t> &values);
    QList<int32_t> values() const { return m_values; }
    // Continuous from now on.
    void setMinimum(int value);
    void setMaximum(int value);
    int minimum() const;
    int maximum() const;

    // Continuous: the position. Discrete: the position of the value, or 0
    // when the list does not hold it.
    void setValue(int value);
    int value() const;

    // Continuous: the value is the position. Discrete: the position of the
    // value, and only when the list holds it. Then clampToSelection().
    void setSelectionStart(int value);
    void setSelectionEnd(int value);
    int selectionStart() const { return m_selectionStart; } // a position
    int selectionEnd() const { return m_selectionEnd; }
    // When selection start < selection end, moves the position into it.
    void clampToSelection();

    int position() const;
    // Moves the handle as the user would.
    void setPosition(int position);
    void setPageSize(int size);
    void setLineSize(int size);
    void setTickInterval(int interval);

    QSlider *slider() const { return m_slider; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void valueChange();

private:
    void positionChanged();

    QSlider *m_slider;
    bool m_continuous = true;
    QList<int32_t> m_values;
    int m_selectionStart = 0;
    int m_selectionEnd = 0;
    bool m_changing = false;
};

} // namespace lyr
