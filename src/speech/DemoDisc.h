#pragma once

#include "CDData.h"
#include "platform/cdaudio/VirtualDisc.h"

#include <QString>

namespace lyr {

// A demo disc failed: the speech synthesiser is missing or failed, or the
// folder cannot be written.
LYR_DECLARE_ERROR(EDemoDisc, LyrError);

struct DemoDiscOptions
{
    QString synthesizer = QStringLiteral("espeak-ng");
    QString voice = QStringLiteral("de");
    int parallel = 4; // synthesiser processes at a time
};

// Writes a virtual disc for an index into `folder`: the disc's identity,
// title and tracks, every test, announcement and dichotic item spoken by the
// synthesiser on the index's channels (a dichotic item's two parts on the
// signal and the second channel, competing noise on the second channel of
// other lists), noise tracks as noise, sine tracks as tones of the item's
// frequency, sounds as warble tones, third-octave noise or a sweep, and
// calibration lists as a 1 kHz tone. Identical texts share one recording.
// Where a CD channel's sound goes on a virtual disc (none and both: both).
VirtualDiscClip::Channels channelsOf(CDChannel channel);

void MakeDemoDisc(const CDData &index, const QString &folder,
                  const DemoDiscOptions &options = DemoDiscOptions());

// A fingerprint of what MakeDemoDisc would write for the index, kept in the
// disc's folder so that unchanged discs need not be made again.
QByteArray DemoDiscFingerprint(const CDData &index);
bool IsDemoDiscCurrent(const CDData &index, const QString &folder);

} // namespace lyr
