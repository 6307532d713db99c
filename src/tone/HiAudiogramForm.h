#pragma once

#include "tone/AudiogramForm.h"

namespace lyr {

/// The audiogram window for high frequencies (4 to 16 kHz): the same window
/// with high-frequency diagrams. It produces audiogram exams as well.
class HiAudiogramForm : public AudiogramForm
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit HiAudiogramForm(QWidget *owner = nullptr);
};

} // namespace lyr
