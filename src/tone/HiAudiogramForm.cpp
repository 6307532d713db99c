/*
 * Builds the high-frequency audiogram window as the common AudiogramForm, given a factory that
 * makes LyrHiAudiogramWidget diagrams, with its own object name and title.
 */
#include "HiAudiogramForm.h"

#include "tone/LyrAudiogramWidget.h"

namespace lyr {

namespace {

LyrAudiogramWidget *makeHiAudiogram(uint8_t side, QWidget *parent)
{
    return new LyrHiAudiogramWidget(side, parent);
}

} // namespace

HiAudiogramForm::HiAudiogramForm(QWidget *owner)
    : AudiogramForm(&makeHiAudiogram, owner)
{
    setObjectName(QStringLiteral("HiAudiogramForm"));
    setWindowTitle(QStringLiteral("Hochtonaudiogramm"));
}

} // namespace lyr
