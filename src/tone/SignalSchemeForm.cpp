/*
 * Base dialog for editing a test's signal scheme, with a test area on top, a name combo box and
 * hotkey field below it, and buttons to save, delete, accept and cancel. initialise creates the
 * registry that every button handler uses and loads the current scheme into the fields, so it must
 * run before the dialog is shown. Store failures inside handlers pass through guarded and become
 * error messages. The dialog position is saved on every close through done and restored at the end
 * of initialise.
 */
#include "SignalSchemeForm.h"

#include "HotKeyEdit.h"
#include "platform/SettingsStore.h"
#include "platform/ui/MessageDialog.h"
#include "tone/SignalScheme.h"
#include "tone/SignalSchemeRegistry.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace lyr {

namespace {

// The name field of the scheme box. Leaving it or pressing Return must not
// count as choosing a scheme from the list (which would replace the settings
// shown by the stored ones, e.g. just before they are saved under that name),
// so editingFinished is kept from the combo box.
class SchemeNameEdit : public QLineEdit
{
public:
    using QLineEdit::QLineEdit;

protected:
    void focusOutEvent(QFocusEvent *event) override
    {
        // Signals are blocked only for the base call; the blocker lifts when it goes out of scope.
        const QSignalBlocker quiet(this);
        QLineEdit::focusOutEvent(event);
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        // Both Return keys are covered. Other keys pass unblocked, so typing still reaches the
        // combo box.
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            const QSignalBlocker quiet(this);
            QLineEdit::keyPressEvent(event);
            return;
        }
        QLineEdit::keyPressEvent(event);
    }
};

// The dialog position is kept under its own key below the registry root.
const QString kStateKey = kRegistryRoot + QStringLiteral("\\SchemeFormState");

} // namespace

SignalSchemeForm::SignalSchemeForm(QWidget *parent)
    : QDialog(parent)
    , m_testArea(new QWidget(this))
    , m_cmbScheme(new QComboBox(this))
    , m_hkScheme(new HotKeyEdit(this))
    , m_btnSaveScheme(new QPushButton(QStringLiteral("Schema speichern "), this))
    , m_btnDeleteScheme(new QPushButton(QStringLiteral("Schema löschen"), this))
    , m_btnOK(new QPushButton(QStringLiteral("OK"), this))
    , m_btnCancel(new QPushButton(QStringLiteral("Abbrechen"), this))
{
    setWindowTitle(QStringLiteral("Signal"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, true);
    m_cmbScheme->setObjectName(QStringLiteral("cmbScheme"));
    m_hkScheme->setObjectName(QStringLiteral("hkScheme"));
    m_btnSaveScheme->setObjectName(QStringLiteral("btnSaveScheme"));
    m_btnDeleteScheme->setObjectName(QStringLiteral("btnDeleteScheme"));
    m_btnOK->setObjectName(QStringLiteral("btnOK"));
    m_btnCancel->setObjectName(QStringLiteral("btnCancel"));

    m_cmbScheme->setEditable(true);
    m_cmbScheme->setLineEdit(new SchemeNameEdit(m_cmbScheme));
    // Without a completer, a typed prefix of a stored name is not expanded to it. NoInsert keeps
    // typed names out of the list until they are saved.
    m_cmbScheme->setCompleter(nullptr);
    m_cmbScheme->setInsertPolicy(QComboBox::NoInsert);
    m_cmbScheme->setMinimumContentsLength(16);
    m_btnOK->setDefault(true);

    auto *schemeLabel = new QLabel(QStringLiteral("S&chema:"), this);
    schemeLabel->setBuddy(m_cmbScheme);
    auto *hotkeyLabel = new QLabel(QStringLiteral("&Hotkey"), this);
    hotkeyLabel->setBuddy(m_hkScheme);

    auto *names = new QGridLayout;
    names->addWidget(schemeLabel, 0, 0);
    names->addWidget(m_cmbScheme, 0, 1);
    names->addWidget(hotkeyLabel, 0, 2);
    names->addWidget(m_hkScheme, 0, 3);
    names->setColumnStretch(1, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_btnSaveScheme);
    buttons->addWidget(m_btnDeleteScheme);
    buttons->addStretch(1);
    buttons->addWidget(m_btnOK);
    buttons->addWidget(m_btnCancel);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_testArea);
    layout->addLayout(names);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize); // a fixed dialog border

    // activated fires only when the user picks a list item, not on setEditText, so reloadNames
    // does not reload a scheme.
    connect(m_cmbScheme, &QComboBox::activated, this, &SignalSchemeForm::cmbSchemeActivated);
    connect(m_btnSaveScheme, &QPushButton::clicked, this, &SignalSchemeForm::btnSaveSchemeClick);
    connect(m_btnDeleteScheme, &QPushButton::clicked, this,
            &SignalSchemeForm::btnDeleteSchemeClick);
    connect(m_btnOK, &QPushButton::clicked, this, &SignalSchemeForm::accept);
    connect(m_btnCancel, &QPushButton::clicked, this, &SignalSchemeForm::reject);
}

SignalSchemeForm::~SignalSchemeForm() = default;

void SignalSchemeForm::setEquippedPhones(TransducerSet phones)
{
    m_equippedPhones = phones;
}

void SignalSchemeForm::showError(const QString &message)
{
    showErrorText(this, message, QStringLiteral("Fehler"));
}

void SignalSchemeForm::guarded(const std::function<void()> &action)
{
    // A failing settings store is shown, never thrown out of an event handler.
    try {
        // Only std::exception is caught here.
        action();
    } catch (const std::exception &e) {
        showError(QString::fromUtf8(e.what()));
    }
}

void SignalSchemeForm::initialise()
{
    // This runs outside guarded, so a failure to create the registry propagates to the caller.
    m_registry = registryClass();
    guarded([&] {
        const QString current = m_registry->readCurrentName();
        std::unique_ptr<SignalScheme> scheme = schemeClass();
        m_registry->readScheme(current, *scheme);
        showScheme(*scheme);
        // The names are loaded after the scheme so that the edit text ends up showing the current
        // name.
        reloadNames(current);
        m_hkScheme->setHotKey(m_registry->readShortcut(current));
    });
    // Sizing first gives restorePosition the final frame size for its bounds check.
    adjustSize();
    restorePosition();
}

void SignalSchemeForm::reloadNames(const QString &text)
{
    // setEditText runs after the items are added, so the field shows the given text rather than
    // the first item.
    m_cmbScheme->clear();
    m_cmbScheme->addItems(m_registry->schemeNames());
    m_cmbScheme->setEditText(text);
}

void SignalSchemeForm::cmbSchemeActivated(int index)
{
    // The name comes from the chosen list item, not from the edit text.
    const QString name = m_cmbScheme->itemText(index);
    guarded([&] {
        std::unique_ptr<SignalScheme> scheme = schemeClass();
        m_registry->readScheme(name, *scheme);
        m_hkScheme->setHotKey(m_registry->readShortcut(name));
        showScheme(*scheme);
    });
}

void SignalSchemeForm::btnSaveSchemeClick()
{
    // A combination the rules refuse is never stored.
    const QString message = checkCombination();
    if (!message.isEmpty()) {
        showError(message);
        return;
    }
    QString name = m_cmbScheme->currentText();
    // An empty name is saved under the name for unnamed schemes.
    if (name.isEmpty())
        name = SignalSchemeRegistry::unnamedScheme();
    // The suffix is matched case-insensitively.
    if (name.endsWith(SignalSchemeRegistry::shortcutSuffix(), Qt::CaseInsensitive)) {
        // The value would collide with the hotkey of another scheme.
        showError(QStringLiteral("Der Name eines Schemas darf nicht auf \"%1\" enden.")
                      .arg(SignalSchemeRegistry::shortcutSuffix()));
        return;
    }
    guarded([&] {
        const std::unique_ptr<SignalScheme> scheme = createScheme();
        m_registry->writeScheme(name, *scheme);
        m_registry->writeShortcut(name, m_hkScheme->hotKey());
        // Reloading adds a new name to the list and keeps it in the field.
        reloadNames(name);
    });
}

void SignalSchemeForm::btnDeleteSchemeClick()
{
    const QString name = m_cmbScheme->currentText();
    guarded([&] {
        if (!name.isEmpty())
            m_registry->deleteScheme(name);
        // After a delete the field is emptied. An empty name only reloads the list.
        reloadNames(QString());
    });
}

// If the field names a stored scheme whose bytes equal the settings shown, that scheme becomes
// current. Otherwise the settings and hotkey are written under the unnamed name, which becomes
// current. For example, an unchanged stored scheme becomes current and any unnamed entry is
// deleted, while one edited field makes the unnamed entry current.
void SignalSchemeForm::accept()
{
    const QString message = checkCombination();
    if (!message.isEmpty()) {
        showError(message);
        return;
    }
    bool stored = false;
    guarded([&] {
        const QString unnamed = SignalSchemeRegistry::unnamedScheme();
        const std::unique_ptr<SignalScheme> built = createScheme();
        QString name = m_registry->storedName(m_cmbScheme->currentText());
        bool same = false;
        if (!name.isEmpty()) {
            std::unique_ptr<SignalScheme> existing = schemeClass();
            m_registry->readScheme(name, *existing);
            // Equality is judged on the whole byte image, alignment bytes included.
            same = existing->bytes() == built->bytes();
        }
        if (name.isEmpty() || !same) {
            m_registry->writeScheme(unnamed, *built);
            m_registry->writeShortcut(unnamed, m_hkScheme->hotKey());
            name = unnamed;
        }
        m_registry->writeCurrentName(name);
        // The unnamed entry is kept only while it is the current one; the comparison ignores case.
        if (name.compare(unnamed, Qt::CaseInsensitive) != 0)
            m_registry->deleteScheme(unnamed);
        stored = true;
    });
    // When the store fails, the dialog stays open with the message shown.
    if (stored)
        QDialog::accept();
}

void SignalSchemeForm::done(int result)
{
    // done handles both OK and Cancel, so the position is saved either way. An OK refused by the
    // combination check never gets here.
    savePosition();
    QDialog::done(result);
}

void SignalSchemeForm::restorePosition()
{
    DefaultedRegistry reg;
    // A missing key or missing values leave the default placement.
    if (!reg.openKeyReadOnly(kStateKey))
        return;
    if (!reg.valueExists(QStringLiteral("Left")) || !reg.valueExists(QStringLiteral("Top")))
        return;
    const int left = reg.readIntegerDef(QStringLiteral("Left"), 0);
    const int top = reg.readIntegerDef(QStringLiteral("Top"), 0);
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QSize frame = frameGeometry().size();
    const QRect area = screen->geometry();
    // The position is restored only if the frame's far corner stays below the primary screen's
    // width and height. For example, left 1800 with a frame 300 wide on a 1920-wide screen gives
    // 2100, so it is skipped.
    if (left + frame.width() < area.width() && top + frame.height() < area.height())
        move(left, top);
}

void SignalSchemeForm::savePosition()
{
    // Only LyrError is caught; a failing store logs a warning and the dialog still closes.
    try {
        Registry reg;
        reg.openKey(kStateKey, true);
        reg.beginUpdate();
        reg.writeInteger(QStringLiteral("Left"), pos().x());
        reg.writeInteger(QStringLiteral("Top"), pos().y());
        reg.commitUpdate();
    } catch (const LyrError &e) {
        qWarning("Scheme dialog position not saved: %s", e.what());
    }
}

} // namespace lyr
