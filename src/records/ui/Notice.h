#pragma once

#include "platform/ui/MessageDialog.h"

namespace lyr {

// A message with its OK button only (a refusal, a failure); the object name
// lets tests and the log tell the program's messages apart.
void showNotice(QWidget *parent, MessageType type, const QString &text, const QString &objectName);

} // namespace lyr
