#pragma once

#include <QString>
#include <QStringList>

namespace lyr {

// Fills the message pattern in one pass from left to right: each "%s" (and
// "%d", for patterns that number things) takes the next argument, "%%" is a
// single "%". What an argument holds is never looked at again, so a name with
// "%1" or "%s" in it stays as it is typed. A placeholder without an argument
// is left in the text; surplus arguments are ignored.
QString formatMessage(const QString &pattern, const QStringList &arguments);

} // namespace lyr
