#pragma once

#include "speech/CDData.h"

#include <QByteArray>
#include <QString>
#include <memory>

namespace lyr::test {

// A small index with one list of every kind the format distinguishes: a
// number list, an adaptive list (one item without a step table), a dichotic
// list and a noise track.
std::unique_ptr<CDData> sampleIndex();

// Writes bytes to a file and returns its path.
QString writeFile(const QString &path, const QByteArray &bytes);

} // namespace lyr::test
