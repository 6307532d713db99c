#pragma once

#include "records/DatabaseCopy.h"

#include <QJsonObject>

namespace lyr::admin {

// Progress of a copy on standard error: one line per table and step, or one
// line rewritten in place on a terminal.
CopyProgress copyProgressOnTerminal();

// The result of a copy as JSON: counts and digests of both sides, whether
// they agree, and the exams whose records cannot be read (copied as they
// are). Each damaged record is also named on standard error.
QJsonObject copyReportJson(const CopyReport &report);

} // namespace lyr::admin
