/*
 * Builds and runs a modal QMessageBox from a Message. The icon and caption come from the type
 * unless a caption is given. Text and details become plain text with CRLF turned into LF, and
 * German labels replace the standard button texts. showErrorText wraps an error text with OK into
 * such a Message.
 */
#include "MessageDialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>

namespace lyr {

QString messageCaption(MessageType type)
{
    switch (type) {
    case MessageType::Warning:
        return QStringLiteral("Warnung");
    case MessageType::Error:
        return QStringLiteral("Fehler");
    case MessageType::Information:
        return QStringLiteral("Information");
    case MessageType::Confirmation:
        return QStringLiteral("Bestätigen");
    }
    // A value outside the enum gives an empty caption.
    return QString();
}

QString germanButtonText(QMessageBox::StandardButton button)
{
    switch (button) {
    case QMessageBox::Ok:
        return QStringLiteral("OK");
    case QMessageBox::Cancel:
        return QStringLiteral("Abbrechen");
    case QMessageBox::Yes:
        return QStringLiteral("&Ja");
    case QMessageBox::No:
        return QStringLiteral("&Nein");
    case QMessageBox::YesToAll:
        return QStringLiteral("Ja, &alle");
    case QMessageBox::NoToAll:
        return QStringLiteral("N&ein, keine");
    case QMessageBox::Abort:
        return QStringLiteral("Ab&brechen");
    case QMessageBox::Retry:
        return QStringLiteral("&Wiederholen");
    case QMessageBox::Ignore:
        return QStringLiteral("&Ignorieren");
    case QMessageBox::Close:
        return QStringLiteral("Schl&ießen");
    case QMessageBox::Help:
        return QStringLiteral("&Hilfe");
    case QMessageBox::Save:
        return QStringLiteral("&Speichern");
    case QMessageBox::Discard:
        return QStringLiteral("&Verwerfen");
    // An empty text tells showMessage to keep Qt's own label.
    default:
        return QString();
    }
}

namespace {

QMessageBox::Icon iconOf(MessageType type)
{
    switch (type) {
    case MessageType::Warning:
        return QMessageBox::Warning;
    case MessageType::Error:
        return QMessageBox::Critical;
    case MessageType::Information:
        return QMessageBox::Information;
    case MessageType::Confirmation:
        return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

QString lineBreaks(QString text)
{
    // Only CRLF pairs are replaced; a lone CR stays as it is.
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

} // namespace

QMessageBox::StandardButton showMessage(QWidget *parent, const Message &message)
{
    // An empty caption takes the type's German one; without a parent the active window is used.
    QMessageBox box(iconOf(message.type),
                    message.caption.isEmpty() ? messageCaption(message.type) : message.caption,
                    lineBreaks(message.text), message.buttons,
                    parent ? parent : QApplication::activeWindow());
    // Plain text, so "<" or "&" in a message shows literally.
    box.setTextFormat(Qt::PlainText);
    if (!message.objectName.isEmpty())
        box.setObjectName(message.objectName);
    if (!message.details.isEmpty()) {
        box.setInformativeText(lineBreaks(message.details));
        // A technical text is not markup, whatever it holds.
        if (auto *label = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel")))
            label->setTextFormat(Qt::PlainText);
    }
    if (message.defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(message.defaultButton);
    // Relabelled after the box has created its buttons; a button without a German text keeps Qt's.
    for (QAbstractButton *button : box.buttons()) {
        const QString german = germanButtonText(box.standardButton(button));
        if (!german.isEmpty())
            button->setText(german);
    }
    // exec() answers the chosen standard button as an int.
    return QMessageBox::StandardButton(box.exec());
}

void showErrorText(QWidget *parent, const QString &text, const QString &caption)
{
    Message m;
    m.type = MessageType::Error;
    m.text = text;
    m.caption = caption;
    showMessage(parent, m);
}

} // namespace lyr
