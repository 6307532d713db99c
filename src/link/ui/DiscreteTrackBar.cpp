/*
 * Wraps a horizontal QSlider in a widget whose value is either the slider position itself or the
 * list entry at that position, and keeps the position inside a selection range. Value and
 * selection setters translate values into positions, then clampToSelection moves the slider; every
 * slider value change goes through positionChanged, which clamps again and emits valueChange.
 * SelectionSlider reads the selection back from its owner to paint it.
 */
#include "DiscreteTrackBar.h"

#include <QPainter>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QVBoxLayout>

namespace lyr {

namespace {

// The slider with the selection range drawn as a bar beside the groove.
class SelectionSlider : public QSlider
{
public:
    explicit SelectionSlider(const DiscreteTrackBar *owner)
        : QSlider(Qt::Horizontal)
        , m_owner(owner)
    {}

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QSlider::paintEvent(event);
        const int start = m_owner->selectionStart();
        const int end = m_owner->selectionEnd();
        // An empty or reversed selection draws nothing, matching the rule that only start < end
        // limits the position.
        if (start >= end)
            return;
        QStyleOptionSlider option;
        initStyleOption(&option);
        const QRect groove =
            style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
        const QRect handle =
            style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
        // The handle centre travels over the groove width minus one handle width, so positions are
        // mapped onto that span and shifted by half a handle to line up with the handle's centre.
        const int span = groove.width() - handle.width();
        const auto x = [&](int position) {
            return groove.x() + handle.width() / 2 +
                   QStyle::sliderPositionFromValue(minimum(), maximum(), position, span);
        };
        QPainter painter(this);
        // The bar is two pixel rows just above the groove.
        painter.fillRect(
            QRect(QPoint(x(start), groove.top() - 3), QPoint(x(end), groove.top() - 2)),
            palette().color(QPalette::Highlight));
    }

private:
    const DiscreteTrackBar *m_owner;
};

} // namespace

DiscreteTrackBar::DiscreteTrackBar(QWidget *parent)
    : QWidget(parent)
    , m_slider(new SelectionSlider(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_slider);
    m_slider->setTickPosition(QSlider::TicksBelow);
    setFocusProxy(m_slider);
    connect(m_slider, &QSlider::valueChanged, this, &DiscreteTrackBar::positionChanged);
}

DiscreteTrackBar::~DiscreteTrackBar() = default;

void DiscreteTrackBar::setValues(const QList<int32_t> &values)
{
    m_values = values;
    m_continuous = false;
    // An empty list still gives the range 0..0, where value() returns 0; the selection positions
    // are left as they were.
    m_slider->setRange(0, qMax(0, int(values.size()) - 1));
}

void DiscreteTrackBar::setMinimum(int value)
{
    m_slider->setMinimum(value);
    m_continuous = true;
}

void DiscreteTrackBar::setMaximum(int value)
{
    m_slider->setMaximum(value);
    m_continuous = true;
}

int DiscreteTrackBar::minimum() const
{
    return m_slider->minimum();
}

int DiscreteTrackBar::maximum() const
{
    return m_slider->maximum();
}

void DiscreteTrackBar::setValue(int value)
{
    if (m_continuous)
        m_slider->setValue(value);
    else
        m_slider->setValue(qMax(0, int(m_values.indexOf(value))));
}

int DiscreteTrackBar::value() const
{
    const int position = m_slider->value();
    if (m_continuous)
        return position;
    return position >= 0 && position < m_values.size() ? m_values[position] : 0;
}

void DiscreteTrackBar::setSelectionStart(int value)
{
    if (m_continuous) {
        m_selectionStart = value;
    } else {
        const qsizetype index = m_values.indexOf(value);
        // A value not in the list leaves the selection and the position as they were.
        if (index < 0)
            return;
        m_selectionStart = int(index);
    }
    m_slider->update();
    clampToSelection();
}

void DiscreteTrackBar::setSelectionEnd(int value)
{
    if (m_continuous) {
        m_selectionEnd = value;
    } else {
        const qsizetype index = m_values.indexOf(value);
        if (index < 0)
            return;
        m_selectionEnd = int(index);
    }
    m_slider->update();
    clampToSelection();
}

void DiscreteTrackBar::clampToSelection()
{
    if (m_selectionStart >= m_selectionEnd)
        return;
    const int position = m_slider->value();
    // With selection 2..5 and position 7 the slider is set to 5; that change emits valueChanged,
    // which lands in positionChanged.
    const int clamped = qBound(m_selectionStart, position, m_selectionEnd);
    if (clamped != position)
        m_slider->setValue(clamped);
}

int DiscreteTrackBar::position() const
{
    return m_slider->value();
}

void DiscreteTrackBar::setPosition(int position)
{
    // Unlike setValue, the position is not translated from the value list.
    m_slider->setSliderPosition(position);
}

void DiscreteTrackBar::setPageSize(int size)
{
    m_slider->setPageStep(size);
}

void DiscreteTrackBar::setLineSize(int size)
{
    m_slider->setSingleStep(size);
}

void DiscreteTrackBar::setTickInterval(int interval)
{
    m_slider->setTickInterval(interval);
}

QSize DiscreteTrackBar::sizeHint() const
{
    return m_slider->sizeHint();
}

QSize DiscreteTrackBar::minimumSizeHint() const
{
    return m_slider->minimumSizeHint();
}

void DiscreteTrackBar::positionChanged()
{
    // Moving the position back into the selection changes it once more; that
    // inner change is part of this one and is not reported on its own.
    if (m_changing)
        return;
    // The flag is set only around the clamp, so the slider change it makes returns early above and
    // this call emits the single valueChange.
    m_changing = true;
    clampToSelection();
    m_changing = false;
    Q_EMIT valueChange();
}

} // namespace lyr
