#pragma once

#include "CDData.h"

#include <QByteArray>
#include <QJsonObject>
#include <memory>

namespace lyr {

// The readable form of a CD index, used by the service tool and for the
// sources of the built-in indexes:
//   {"identity", "title",
//    "tracks": [{"name", "start", "end", "trackType", "testType", "signalChannel",
//                "secondChannel", "itemPercent", "progressStart", "progressTarget",
//                "recordLimit", "entries": [{"text", "start", "end", "stepTable": [...]}]}],
//    "testTracks": [indexes into "tracks"]}
// Positions are "mm:ss:ff", enumerations their numbers.

enum class JsonLayout {
    Compact,  // one line
    Readable, // a line per track header and per item
};

QJsonObject cdIndexToJson(const CDData &data);
// The same object as text, keys in the order above.
QByteArray cdIndexToJsonText(const CDData &data, JsonLayout layout);

// Builds an index from its readable form. "testTracks" is ignored (the track
// types decide). Throws ECDIndexFormat naming the first field that is missing
// or out of range.
std::unique_ptr<CDData> cdIndexFromJson(const QJsonObject &object);
std::unique_ptr<CDData> cdIndexFromJsonText(const QByteArray &text);

} // namespace lyr
