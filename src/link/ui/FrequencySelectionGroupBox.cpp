/*
 * Shows a discrete track bar for picking a frequency from a given list, with a label that repeats
 * the chosen value in hertz. The track bar's valueChange runs frequencyChanged, which rewrites the
 * label before raising change(), so a listener reading the label or frequency() sees the new
 * value. Each resize recomputes geometry and font with frequencySelectionLayout without the level
 * row; the level subclass overrides layoutControls to place its extra controls.
 */
#include "FrequencySelectionGroupBox.h"

#include "ControlGeometry.h"
#include "DiscreteTrackBar.h"

#include <QLabel>

namespace lyr {

FrequencySelectionGroupBox::FrequencySelectionGroupBox(QWidget *parent)
    : QGroupBox(parent)
    , m_frequencyTrackBar(new DiscreteTrackBar(this))
    , m_frequencyLabel(new QLabel(this))
{
    setFont(QFont(controlFontFamily()));
    m_frequencyTrackBar->setObjectName(QStringLiteral("tbrFrequency"));
    m_frequencyTrackBar->setPageSize(1);
    m_frequencyLabel->setObjectName(QStringLiteral("lblFrequency"));
    connect(m_frequencyTrackBar, &DiscreteTrackBar::valueChange, this,
            &FrequencySelectionGroupBox::frequencyChanged);
}

FrequencySelectionGroupBox::~FrequencySelectionGroupBox() = default;

void FrequencySelectionGroupBox::setFrequencies(const QList<int32_t> &values)
{
    m_frequencyTrackBar->setValues(values);
    // After every new list the choice starts at 1000, so callers need not pick a value themselves.
    m_frequencyTrackBar->setValue(1000);
}

int FrequencySelectionGroupBox::frequency() const
{
    return m_frequencyTrackBar->value();
}

void FrequencySelectionGroupBox::setFrequencyRange(int low, int high)
{
    m_frequencyTrackBar->setSelectionStart(low);
    m_frequencyTrackBar->setSelectionEnd(high);
}

void FrequencySelectionGroupBox::resizeEvent(QResizeEvent *event)
{
    QGroupBox::resizeEvent(event);
    layoutControls();
}

void FrequencySelectionGroupBox::layoutControls()
{
    const FrequencySelectionLayout layout =
        frequencySelectionLayout(width(), height(), /*withLevel=*/false);
    // The font follows the cell height the layout computes, so the text grows and shrinks with the
    // box.
    const QFont font = fontForCellHeight(controlFontFamily(), layout.fontCellHeight);
    setFont(font);
    m_frequencyLabel->setGeometry(layout.frequencyLabel);
    m_frequencyTrackBar->setGeometry(layout.frequencyTrackBar);
}

void FrequencySelectionGroupBox::frequencyChanged()
{
    m_frequencyLabel->setText(QStringLiteral("Frequenz: %1 Hz").arg(frequency()));
    Q_EMIT change();
}

} // namespace lyr
