#include "HiAudiogramForm.h"

#include "tone/LyrStaticAudiogramWidget.h"

namespace lyr {

namespace {

LyrStaticAudiogramWidget *makeHiAudiogram(uint8_t side, QWidget *parent)
{
    return new LyrStaticHiAudiogramWidget(side, parent);
}

} // namespace

HiAudiogramForm::HiAudiogramForm(QWidget *owner)
    : AudiogramForm(&makeHiAudiogram, owner)
{
    setObjectName(QStringLiteral("HiAudiogramForm"));
    setWindowTitle(QStringLiteral("Hochtonaudiogramm"));
}

} // namespace lyr
