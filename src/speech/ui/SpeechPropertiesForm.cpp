/*
 * Edits the six speech-diagram control keys in a dialog of SingleKeyEdit fields, one per key,
 * split into a signal group of four and a masking group of two. Each field turns a key press into
 * a virtual-key code and reports when it loses the focus. The dialog then checks, one event-loop
 * turn later, whether another field holds the same code. hotkeys() lays the fields' codes and the
 * dialog's position over the keys it was given, and accept writes that result before closing.
 */
#include "SpeechPropertiesForm.h"

#include "speech/VirtualKey.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace lyr {

SingleKeyEdit::SingleKeyEdit(QWidget *parent)
    : QLineEdit(parent)
{
    setReadOnly(true);
    setAlignment(Qt::AlignCenter);
}

void SingleKeyEdit::setVirtualKey(int vk)
{
    // Negative codes are stored as 0, the "no key" value that Backspace sets and that the
    // duplicate check skips.
    m_key = vk > 0 ? vk : 0;
    setText(virtualKeyName(m_key));
}

bool SingleKeyEdit::event(QEvent *event)
{
    // Tab and arrows belong to the field while it listens for a key, except
    // Tab, which still moves on.
    if (event->type() == QEvent::ShortcutOverride) {
        event->accept();
        return true;
    }
    return QLineEdit::event(event);
}

void SingleKeyEdit::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    // Emitted after the base handling, so the focus has already moved on when the dialog queues
    // its duplicate check.
    Q_EMIT left();
}

void SingleKeyEdit::keyPressEvent(QKeyEvent *event)
{
    // Tab and Backtab go to the base so they move the focus instead of becoming the field's key.
    if (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    // Only a plain Backspace clears; with a modifier it goes through virtualKeyOf like any other
    // key.
    if (event->key() == Qt::Key_Backspace && event->modifiers() == Qt::NoModifier) {
        setVirtualKey(0);
        Q_EMIT keyChosen(0);
        return;
    }
    const int vk = virtualKeyOf(event->key(), event->modifiers());
    // A key that virtualKeyOf cannot map leaves the field and its code unchanged and emits
    // nothing.
    if (vk == kNoVirtualKey)
        return;
    setVirtualKey(vk);
    Q_EMIT keyChosen(vk);
}

SpeechPropertiesForm::SpeechPropertiesForm(const SpeechHotkeys &keys, QWidget *parent)
    : QDialog(parent)
    , m_keys(keys)
{
    setWindowTitle(QStringLiteral("Sprachaudiogramm Eigenschaften"));
    auto *tabs = new QTabWidget(this);
    auto *page = new QWidget;
    tabs->addTab(page, QStringLiteral("Kontrolltasten"));
    // The three arrays share one order, which is also the order of m_edits and of hotkeys(): items
    // 0 to 3 go to the signal group, 4 and 5 to the masking group.
    const uint16_t values[6] = {keys.signalUp,    keys.signalDown, keys.signalLeft,
                                keys.signalRight, keys.maskingUp,  keys.maskingDown};
    const char *labels[6] = {"Pegel -",       "Pegel +", "Verständnis -",
                             "Verständnis +", "Pegel -", "Pegel +"};
    const char *names[6] = {"hkSignalUp",    "hkSignalDown", "hkSignalLeft",
                            "hkSignalRight", "hkMaskingUp",  "hkMaskingDown"};
    auto *signal = new QGroupBox(QStringLiteral(" &Signal "), page);
    auto *masking = new QGroupBox(QStringLiteral(" &Vertäubung "), page);
    auto *signalForm = new QFormLayout(signal);
    auto *maskingForm = new QFormLayout(masking);
    for (int i = 0; i < 6; ++i) {
        auto *edit = new SingleKeyEdit(page);
        edit->setObjectName(QLatin1String(names[i]));
        edit->setVirtualKey(values[i]);
        (i < 4 ? signalForm : maskingForm)->addRow(QString::fromUtf8(labels[i]), edit);
        m_edits[size_t(i)] = edit;
        // Checked when the field is left; the question must not run inside
        // the focus change itself.
        connect(edit, &SingleKeyEdit::left, this,
                [this, i] { QTimer::singleShot(0, this, [this, i] { checkDuplicate(i); }); });
    }
    auto *pageLayout = new QVBoxLayout(page);
    pageLayout->addWidget(signal);
    pageLayout->addWidget(masking);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Abbrechen"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
    layout->addWidget(buttons);

    // The stored place only where the dialog can be seen.
    adjustSize();
    const QScreen *screen = QGuiApplication::primaryScreen();
    // Without a primary screen a 1024 by 768 area is assumed.
    const QRect area = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    const QPoint at = keys.position;
    // Example: a stored x of -50 with a 300-pixel-wide dialog still passes (-50 + 300 = 250 > 0),
    // while a y of 0 or less centres the dialog.
    if (at.x() <= area.width() && at.x() + width() > 0 && at.y() > 0 && at.y() <= area.height())
        move(at);
    else
        move(area.center() - rect().center());
}

void SpeechPropertiesForm::checkDuplicate(int index)
{
    // Checks queued by the focus changes that the message box itself causes run inside its exec
    // loop; the flag drops them so the question is not asked again while the box is open.
    if (m_checking)
        return;
    const int vk = m_edits[size_t(index)]->virtualKey();
    // A cleared field never counts as a duplicate, so any number of fields may be empty.
    if (vk == 0)
        return;
    bool taken = false;
    // Example: if fields 1 and 4 hold the same code, checking index 4 finds field 1 and warns, and
    // checking index 1 would find field 4.
    for (int i = 0; i < 6; ++i)
        taken = taken || (i != index && m_edits[size_t(i)]->virtualKey() == vk);
    if (!taken)
        return;
    m_checking = true;
    QMessageBox box(QMessageBox::Warning, windowTitle(),
                    QStringLiteral("Dieser HotKey ist bereits belegt."),
                    QMessageBox::Ok | QMessageBox::Ignore, this);
    box.button(QMessageBox::Ignore)->setText(QStringLiteral("Ignorieren"));
    // With Ignore both fields keep the same code, and hotkeys() then returns it for both keys.
    if (box.exec() == QMessageBox::Ok) {
        // Once the dialog is active again, which gives the focus back to the
        // field it last had.
        SingleKeyEdit *edit = m_edits[size_t(index)];
        QTimer::singleShot(0, edit, [edit] { edit->setFocus(); });
        edit->setFocus();
    }
    m_checking = false;
}

SpeechHotkeys SpeechPropertiesForm::hotkeys() const
{
    // Starting from the keys passed in keeps every member other than the six codes and the
    // position as it was.
    SpeechHotkeys keys = m_keys;
    keys.signalUp = uint16_t(m_edits[0]->virtualKey());
    keys.signalDown = uint16_t(m_edits[1]->virtualKey());
    keys.signalLeft = uint16_t(m_edits[2]->virtualKey());
    keys.signalRight = uint16_t(m_edits[3]->virtualKey());
    keys.maskingUp = uint16_t(m_edits[4]->virtualKey());
    keys.maskingDown = uint16_t(m_edits[5]->virtualKey());
    keys.position = pos();
    return keys;
}

void SpeechPropertiesForm::accept()
{
    hotkeys().write();
    QDialog::accept();
}

} // namespace lyr
