/*
 * Packs a type, text and object name into a Message and shows it with showMessage; every other
 * field of Message keeps its default.
 */
#include "Notice.h"

namespace lyr {

void showNotice(QWidget *parent, MessageType type, const QString &text, const QString &objectName)
{
    Message m;
    m.type = type;
    m.text = text;
    m.objectName = objectName;
    showMessage(parent, m);
}

} // namespace lyr
