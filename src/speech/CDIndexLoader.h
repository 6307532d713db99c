#pragma once

#include "CDData.h"
#include "platform/cdaudio/CdAudioDevice.h"

#include <QString>
#include <QStringList>
#include <memory>

namespace lyr {

// A built-in index that is not there (a name no index has).
LYR_DECLARE_ERROR(EResNotFound, LyrError);

// The names of the built-in indexes in the order in which an inserted CD is
// looked up: "CD_AUDIOSTAX", "CD_DICHOTIC", "CD_FREIBURG", "CD_GOETTINGEN",
// "CD_MAINZ", "CD_MARBURG", "CD_WUERZBURG", "CD_OLSA".
QStringList BuiltInCDIndexNames();

// Enters or replaces the file that stands in for a built-in index (names
// compare exactly); an empty file name brings the built-in index back.
// Process-wide and safe to call from any thread.
void SetCDIndexFile(const QString &name, const QString &fileName);
QString CDIndexFile(const QString &name);

// The index of the given name, with its input levels: from the file entered
// for it, or from the built-in data when none is entered or the file cannot be
// opened. A file without the magic gives an empty index. A file that ends
// early raises EReadError naming the file; an unknown name without a file
// raises EResNotFound.
std::unique_ptr<CDData> GetCDIndex(const QString &name);

// The index in a file with its input levels; nullptr when the file cannot be
// opened, lacks the magic or ends early.
std::unique_ptr<CDData> GetCDIndexFromFile(const QString &fileName);

// The identity of the disc in the device, empty without a disc or on any error.
QString GetCDIdentity(CdAudioDevice &device);

// The index (see GetCDIndex) of the disc in the device: the first in the
// order of BuiltInCDIndexNames() whose identity equals the disc's exactly.
// Two built-in indexes share one identity, so that disc is the Göttingen CD.
// nullptr for an empty identity or an unknown disc; an index that cannot be
// loaded is passed over.
std::unique_ptr<CDData> IdentifyInsertedCD(CdAudioDevice &device);
// The same for the configured device ("CDDevice").
std::unique_ptr<CDData> IdentifyInsertedCD();

// Plays one item from its start to its end; frames of the end above 74 are
// sent as 74. A device opened automatically cannot notify, so it is then
// opened and asked once more. Nothing happens without an item. The result is
// for the caller's information only: failed plays are not shown to the user.
CdResult PlayCDRange(CdAudioDevice &device, const CDIndexEntry *entry, CdNotify notify);

} // namespace lyr
