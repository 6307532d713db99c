#pragma once

#include <QMessageBox>
#include <QString>
#include <QStringList>

class QWidget;

namespace lyr {

// The kinds of the program's messages; each has its German caption.
enum class MessageType { Warning, Error, Information, Confirmation };

// "Warnung", "Fehler", "Information", "Bestätigen".
QString messageCaption(MessageType type);

// A question or notice for the user, shown by showMessage().
struct Message
{
    MessageType type = MessageType::Information;
    // The message itself. "\r\n" line ends are shown as line breaks.
    QString text;
    // A second paragraph: what the user can do about it, or the technical
    // text of a device or the system beside the German sentence.
    QString details;
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    // Empty: the type's German caption.
    QString caption;
    // Lets tests and the log tell the program's messages apart.
    QString objectName;
};

// Shows the message modally and answers the button the user chose (Escape
// and closing the box answer the escape button Qt picks: No or Cancel when
// there is one). The buttons carry German texts whether or not Qt's own
// translation is installed.
QMessageBox::StandardButton showMessage(QWidget *parent, const Message &message);

// An error the user can only acknowledge: the text in a box with "OK" under
// the caption given (empty: "Fehler").
void showErrorText(QWidget *parent, const QString &text, const QString &caption = QString());

// The German text of a standard button ("&Ja", "&Nein", "OK", "Abbrechen", ...).
QString germanButtonText(QMessageBox::StandardButton button);

} // namespace lyr
