#pragma once

#include "link/AudiometerTypes.h"

#include <QKeySequence>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

class QAction;
class QActionGroup;
class QToolButton;
class QWidget;

namespace lyr {

class SignalScheme;
class SignalSchemeForm;
class SignalSchemeRegistry;

// How a test window offers its signal schemes: a drop-down menu with one
// radio item per stored scheme (sorted, the current one marked, each with its
// hotkey) hung on the main window's "Signal/Vertäubung" button, and the
// scheme dialog opened by a click on the button. Choosing an item applies the
// scheme and makes it current; the dialog's OK applies the scheme it shows.
// The menu is rebuilt after every use of the dialog.
class SchemeMenu : public QObject
{
    Q_OBJECT
public:
    using RegistryFactory = std::function<std::unique_ptr<SignalSchemeRegistry>()>;
    using SchemeFactory = std::function<std::unique_ptr<SignalScheme>()>;
    using DialogFactory = std::function<std::unique_ptr<SignalSchemeForm>(QWidget *parent)>;
    using ApplyScheme = std::function<void(const SignalScheme &scheme)>;

    SchemeMenu(RegistryFactory registry, SchemeFactory scheme, DialogFactory dialog,
               ApplyScheme apply, QObject *parent = nullptr);
    ~SchemeMenu() override;

    // The transducers handed to the dialog.
    void setEquippedPhones(TransducerSet phones) { m_equippedPhones = phones; }

    // Sets the menu on the button (freeing a menu set there before), makes a
    // click open the dialog, and puts the items' hotkeys into effect in the
    // button's window.
    void attachTo(QToolButton *button);
    QMenu *menu() const { return m_menu; }
    void rebuild();

    // The item of a hotkey (the first in menu order), or null. For a main
    // window that routes keys itself.
    QAction *actionFor(const QKeySequence &key) const;
    // Chooses the item of a scheme name as a click would; false without one.
    bool choose(const QString &name);
    // Opens the dialog modally, applies its scheme on OK, rebuilds the menu.
    void openDialog();
    // Applies the current scheme when the window receives the audiometer;
    // false (nothing applied) when no current name is stored or the scheme of
    // that name was deleted meanwhile.
    bool applyCurrent();

Q_SIGNALS:
    void schemeChosen(const QString &name);

private:
    void choose(QAction *action);

    RegistryFactory m_registry;
    SchemeFactory m_scheme;
    DialogFactory m_dialog;
    ApplyScheme m_apply;
    TransducerSet m_equippedPhones = 0;
    QPointer<QToolButton> m_button;
    QPointer<QMenu> m_menu;
    QActionGroup *m_group = nullptr;
    QMetaObject::Connection m_click;
};

} // namespace lyr
