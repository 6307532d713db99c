/*
 * Keeps a QMenu with one checkable item per scheme name the registry lists, and hangs it on a tool
 * button whose click opens the scheme dialog. Registry, scheme and dialog objects are created
 * fresh through the factories for every build or choice, so each one reads the store anew. rebuild
 * drops the old actions, including from the button's window where their hotkeys live, and creates
 * them again. choose, applyCurrent and openDialog read a scheme and pass it to the apply callback.
 * Store errors are caught: building and applyCurrent only log a warning, while user actions show a
 * message.
 */
#include "SchemeMenu.h"

#include "platform/ui/MessageDialog.h"
#include "tone/SignalScheme.h"
#include "tone/SignalSchemeForm.h"
#include "tone/SignalSchemeRegistry.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QMessageBox>
#include <QToolButton>

namespace lyr {

SchemeMenu::SchemeMenu(RegistryFactory registry, SchemeFactory scheme, DialogFactory dialog,
                       ApplyScheme apply, QObject *parent)
    : QObject(parent)
    , m_registry(std::move(registry))
    , m_scheme(std::move(scheme))
    , m_dialog(std::move(dialog))
    , m_apply(std::move(apply))
    , m_menu(new QMenu)
{
    rebuild();
}

SchemeMenu::~SchemeMenu()
{
    // m_button becomes null once the button is destroyed. If the button still exists and still
    // holds our menu, the menu is taken off it so it never keeps a deleted menu.
    if (m_button) {
        disconnect(m_click);
        if (m_button->menu() == m_menu)
            m_button->setMenu(nullptr);
        // Removing the actions from the window ends their hotkeys there.
        if (QWidget *window = m_button->window())
            for (QAction *a : m_menu->actions())
                window->removeAction(a);
    }
    delete m_menu;
}

void SchemeMenu::attachTo(QToolButton *button)
{
    if (m_button)
        disconnect(m_click);
    m_button = button;
    if (!button)
        return;
    // A different menu that was on the button is scheduled for deletion; our own menu is kept.
    if (QMenu *old = button->menu(); old && old != m_menu)
        old->deleteLater();
    button->setMenu(m_menu);
    button->setPopupMode(QToolButton::MenuButtonPopup);
    m_click = connect(button, &QToolButton::clicked, this, &SchemeMenu::openDialog);
    // Rebuilding adds the items to the new button's window so their hotkeys take effect there.
    rebuild();
}

void SchemeMenu::rebuild()
{
    QWidget *window = m_button ? m_button->window() : nullptr;
    for (QAction *a : m_menu->actions()) {
        if (window)
            window->removeAction(a);
        // Deletion is deferred so that an action still involved in the current event stays valid
        // until control returns to the event loop.
        a->deleteLater();
    }
    m_menu->clear();
    // The exclusive group is recreated together with the items. It is parented to the menu.
    delete m_group;
    m_group = new QActionGroup(m_menu);
    m_group->setExclusive(true);

    try {
        const std::unique_ptr<SignalSchemeRegistry> registry = m_registry();
        const QString current = registry->readCurrentName();
        QList<QKeySequence> taken;
        for (const QString &name : registry->schemeNames()) {
            QString caption = name;
            // Doubling each ampersand shows it literally instead of as a mnemonic; for example,
            // "A&B" becomes "A&&B". The action's data keeps the raw name.
            caption.replace(QLatin1Char('&'), QStringLiteral("&&"));
            QAction *action = m_menu->addAction(caption);
            action->setData(name);
            action->setCheckable(true);
            // The current name matches case-insensitively.
            action->setChecked(name.compare(current, Qt::CaseInsensitive) == 0);
            m_group->addAction(action);
            const QKeySequence key = registry->readShortcut(name);
            if (!key.isEmpty() && !taken.contains(key)) { // the first of equal keys wins
                action->setShortcut(key);
                action->setShortcutContext(Qt::WindowShortcut);
                taken << key;
            }
            connect(action, &QAction::triggered, this, [this, action] { choose(action); });
            if (window)
                window->addAction(action);
        }
    } catch (const std::exception &e) {
        // On failure, the menu stays empty or holds the items built so far.
        qWarning("Scheme menu not built: %s", e.what());
    }
}

QAction *SchemeMenu::actionFor(const QKeySequence &key) const
{
    // An empty key matches nothing, not even items without a shortcut. Menu order makes the first
    // match win.
    for (QAction *a : m_menu->actions())
        if (!key.isEmpty() && a->shortcut() == key)
            return a;
    return nullptr;
}

bool SchemeMenu::choose(const QString &name)
{
    for (QAction *a : m_menu->actions())
        if (a->data().toString().compare(name, Qt::CaseInsensitive) == 0) {
            choose(a);
            return true;
        }
    return false;
}

void SchemeMenu::choose(QAction *action)
{
    const QString name = action->data().toString();
    try {
        const std::unique_ptr<SignalSchemeRegistry> registry = m_registry();
        std::unique_ptr<SignalScheme> scheme = m_scheme();
        // The current name is written only after reading and applying have succeeded. An exception
        // skips the write, the check mark and the signal.
        registry->readScheme(name, *scheme);
        if (m_apply)
            m_apply(*scheme);
        registry->writeCurrentName(name);
        action->setChecked(true);
        Q_EMIT schemeChosen(name);
    } catch (const std::exception &e) {
        showErrorText(m_button ? m_button->window() : nullptr, QString::fromUtf8(e.what()),
                      QStringLiteral("Fehler"));
    }
}

bool SchemeMenu::applyCurrent()
{
    try {
        const std::unique_ptr<SignalSchemeRegistry> registry = m_registry();
        // storedName maps the name to its stored spelling and gives an empty result when no such
        // scheme exists.
        const QString name = registry->storedName(registry->readCurrentName());
        if (name.isEmpty())
            return false; // a deleted scheme would read as "kein Hörer", "kein Signal"
        std::unique_ptr<SignalScheme> scheme = m_scheme();
        registry->readScheme(name, *scheme);
        if (m_apply)
            m_apply(*scheme);
        return true;
    } catch (const std::exception &e) {
        qWarning("Current scheme not applied: %s", e.what());
        return false;
    }
}

// The dialog can save and delete schemes and change their hotkeys, so the menu is rebuilt
// afterwards.
void SchemeMenu::openDialog()
{
    try {
        // The dialog's parent is the button's window, or none when no button is attached.
        std::unique_ptr<SignalSchemeForm> dialog =
            m_dialog(m_button ? m_button->window() : nullptr);
        dialog->setEquippedPhones(m_equippedPhones);
        // Only OK applies a scheme, and only when an apply callback exists. The scheme is built
        // from the fields the dialog shows.
        if (dialog->exec() == QDialog::Accepted && m_apply) {
            const std::unique_ptr<SignalScheme> scheme = dialog->createScheme();
            m_apply(*scheme);
        }
    } catch (const std::exception &e) {
        showErrorText(m_button ? m_button->window() : nullptr, QString::fromUtf8(e.what()),
                      QStringLiteral("Fehler"));
    }
    rebuild(); // also after cancel
}

} // namespace lyr
