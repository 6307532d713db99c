// The main window's menus, tool bar and status bar with their texts.
#include "ErrorDisplay.h"
#include "LyrMainForm.h"
#include "Pictures.h"
#include "settings/Configuration.h"

#include <QAction>
#include <QActionGroup>
#include <QLabel>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>

namespace lyr {

namespace {

// A hint "Short|Long": the short part is the tool tip, the long part goes to
// the status bar. A hint without "|" is both.
void setHint(QAction *action, const QString &hint)
{
    // Only the first '|' splits the hint. For example, "Drucken|Startet den gewählten Drucktyp"
    // gives the tool tip "Drucken" and the rest as the status tip, and any further bars stay in
    // the long part.
    const qsizetype bar = hint.indexOf(QLatin1Char('|'));
    action->setToolTip(bar < 0 ? hint : hint.left(bar));
    action->setStatusTip(bar < 0 ? hint : hint.mid(bar + 1));
}

// This does the same split for tool buttons, which have the same two properties as QAction but no
// common base with it.
void setHint(QWidget *widget, const QString &hint)
{
    const qsizetype bar = hint.indexOf(QLatin1Char('|'));
    widget->setToolTip(bar < 0 ? hint : hint.left(bar));
    widget->setStatusTip(bar < 0 ? hint : hint.mid(bar + 1));
}

QMenu *addMenu(QMenuBar *bar, const QString &name, const QString &caption, const QString &hint)
{
    // The menu and its menu-bar action both get the name, so action(name) finds the menu-bar
    // entry.
    QMenu *menu = bar->addMenu(caption);
    menu->setObjectName(name);
    menu->menuAction()->setObjectName(name);
    setHint(menu->menuAction(), hint);
    // Tool tips inside the menu are hidden, and the long hint reaches the status bar through the
    // status tip instead.
    menu->setToolTipsVisible(false);
    return menu;
}

} // namespace

QAction *LyrMainForm::addItem(QMenu *menu, const QString &name, const QString &caption,
                              const QString &hint)
{
    // The action is returned so callers can disable or connect it in the same expression.
    QAction *item = menu->addAction(caption);
    item->setObjectName(name);
    setHint(item, hint);
    return item;
}

// A single space is not empty, so applicationHint shows it as a blank message and does not clear
// the bar.
void LyrMainForm::addSeparator(QMenu *menu)
{
    // Passing over a separator clears the status bar.
    menu->addSeparator()->setStatusTip(QStringLiteral(" "));
}

void LyrMainForm::addTestItem(QMenu *menu, const QString &name, const QString &caption,
                              const QString &hint, AudioFormClass formClass)
{
    // Every test item is recorded with its form class, even when that class is null.
    QAction *item = addItem(menu, name, caption, hint);
    m_testItems.append({item, formClass});
    connect(item, &QAction::triggered, this, [this, formClass] {
        // The null check here means a null form class never reaches switchTest, even if such an
        // item gets triggered.
        if (formClass)
            guarded(this, [&] { switchTest(formClass); });
    });
}

void LyrMainForm::updateTestItems()
{
    // Exactly the items that have a form class are enabled. An item with a null class stays
    // disabled each time this runs.
    for (const auto &[item, formClass] : std::as_const(m_testItems))
        item->setEnabled(formClass != nullptr);
}

void LyrMainForm::createMenus()
{
    // Five menus are built in order: data, settings, tone, speech and help. Items that
    // connectOutputCommands later finds by name are created disabled here.
    QMenuBar *bar = menuBar();

    QMenu *data = addMenu(bar, QStringLiteral("miData"), QStringLiteral("&Daten"),
                          QStringLiteral("Dient zum Erfassen, Sichten, Laden und Drucken von "
                                         "Patienten- und Untersuchungsdaten sowie zum Beenden "
                                         "des Programms"));
    addItem(data, QStringLiteral("miNewPatient"), QStringLiteral("&Probanden erfassen..."),
            QStringLiteral("Erfasst einen neuen Probanden"))
        ->setEnabled(false);
    addItem(data, QStringLiteral("miOpenDBExplorer"), QStringLiteral("Datenbank &Explorer"),
            QStringLiteral("Öffnet den Datenbank Explorer zum Sichten und Laden von Patienten- "
                           "und Untersuchungsdaten"))
        ->setEnabled(false);
    addSeparator(data);
    addItem(data, QStringLiteral("miNewExam"), QStringLiteral("neuer Datensatz"),
            QStringLiteral("Ersetzt das aktuelle durch eine leeres Untersuchungsergebnis"))
        ->setEnabled(false);
    addItem(data, QStringLiteral("miExplicitSave"), QStringLiteral("Speichern"),
            QStringLiteral("Speichert explizit das aktuelle Untersuchungsergebnis"))
        ->setEnabled(false);
    addSeparator(data);
    // connectOutputCommands looks this item up by the name "miPrint", enables it and connects it
    // to miPrintClick.
    addItem(data, QStringLiteral("miPrint"), QStringLiteral("&Drucken..."),
            QStringLiteral("Öffnet einen Dialog zum Drucken der Untersuchungsergebnisse"))
        ->setEnabled(false);
    addSeparator(data);
    // Exit is connected directly, not through guarded as the test items are.
    connect(addItem(data, QStringLiteral("miExit"), QStringLiteral("&Beenden"),
                    QStringLiteral("Beendet das Programm")),
            &QAction::triggered, this, &LyrMainForm::miExitClick);

    QMenu *setup = addMenu(
        bar, QStringLiteral("miSetup"), QStringLiteral("&Einstellungen"),
        QStringLiteral("Dient zur Konfiguration des Programms und zur Festlegung des Prüfers"));
    QAction *configuration =
        addItem(setup, QStringLiteral("miAudiometerSetup"), QStringLiteral("&Konfiguration..."),
                QStringLiteral("Kalibriert externe Quellen und legt Voreinstellungen und weitere "
                               "Programmeigenschaften fest"));
    // The configuration item is enabled only when a configuration dialog part was supplied.
    configuration->setEnabled(bool(m_parts.configurationDialog));
    connect(configuration, &QAction::triggered, this, &LyrMainForm::miConfigurationClick);
    addSeparator(setup);
    connect(addItem(setup, QStringLiteral("miExaminer"), QStringLiteral("&Prüfer..."),
                    QStringLiteral("Legt den Namen des verantwortlichen Prüfers fest")),
            &QAction::triggered, this, &LyrMainForm::miExaminerClick);
    connect(addItem(setup, QStringLiteral("miOwnerInfo"), QStringLiteral("&Aufstellungsort..."),
                    QStringLiteral("Legt den im Ausdruck angegebene Aufstellungsort fest")),
            &QAction::triggered, this, &LyrMainForm::miOwnerInfoClick);

    QMenu *sound =
        addMenu(bar, QStringLiteral("miSoundAudiometry"), QStringLiteral("&Ton"),
                QStringLiteral("Dient zur Auswahl der Untersuchungen der Tonaudiometrie "));
    addTestItem(sound, QStringLiteral("miAudiogram"), QStringLiteral("&Audiogramm"),
                QStringLiteral("Wechselt zur Aufnahme des Audiogramms"), m_parts.audiogramForm);
    addTestItem(sound, QStringLiteral("miHiAudiogram"), QStringLiteral("&Hochtonaudiogramm"),
                QStringLiteral("Wechselt zur Aufnahme des Hochtonaudiogramms"),
                m_parts.hiAudiogramForm);
    addSeparator(sound);
    addTestItem(sound, QStringLiteral("miFowler"), QStringLiteral("&Fowler"),
                QStringLiteral("Wechselt zur Aufnahme des Fowler-Tests"), m_parts.fowlerForm);
    // Carhart has no form class, so updateTestItems keeps its item disabled.
    addTestItem(sound, QStringLiteral("miCarhart"), QStringLiteral("&Carhart"),
                QStringLiteral("Wechselt zur Aufnahme des Carhart-Tests"), nullptr);
    addSeparator(sound);
    // The sliding-frequency Békésy item also has no form class and stays disabled.
    addTestItem(sound, QStringLiteral("miFreeBekesy"), QStringLiteral("&Gleitfrequenz-Békésy"),
                QStringLiteral("Wechselt zur Aufnahme des Gleitfrequenz-Békésy-Tests"), nullptr);
    addTestItem(sound, QStringLiteral("miFixedBekesy"), QStringLiteral("Festfrequenz-&Békésy"),
                QStringLiteral("Wechselt zur Aufnahme des Festfrequenz-Békésy-Tests"),
                m_parts.fixedBekesyForm);

    QMenu *speech =
        addMenu(bar, QStringLiteral("miSpeechAudiometry"), QStringLiteral("&Sprache"),
                QStringLiteral("Dient zur Auswahl der Untersuchungen der Sprachaudiometrie"));
    addTestItem(speech, QStringLiteral("miFreiburg"), QStringLiteral("&Freiburger Sprachtest"),
                QStringLiteral("Wechselt in den Freiburger Sprach-Verständnistest"),
                m_parts.freiburgForm);
    addTestItem(speech, QStringLiteral("miMainz"), QStringLiteral("Mainzer &Kindertest"),
                QStringLiteral("Wechselt in den Mainzer Kindertest"), m_parts.mainzForm);
    addTestItem(speech, QStringLiteral("miGoettingen"), QStringLiteral("&Göttinger Kindertest"),
                QStringLiteral("Wechselt in den Göttinger Kindertest"), m_parts.goettingenForm);
    addTestItem(speech, QStringLiteral("miMarburg"), QStringLiteral("&Marbuger Satztest"),
                QStringLiteral("Wechselt in den Marburger Satztest"), m_parts.marburgForm);
    addSeparator(speech);
    addTestItem(speech, QStringLiteral("miDichotic"), QStringLiteral("&Dichotischer Test"),
                QStringLiteral("Wechselt in den dichotischen Test"), m_parts.dichoticForm);
    addTestItem(speech, QStringLiteral("miAdaptive"), QStringLiteral("&Adaptiver Test"),
                QStringLiteral("Wechselt in den adaptiven Test"), m_parts.adaptiveForm);
    addSeparator(speech);
    // This is not a test item. connectOutputCommands enables it and connects it to
    // miExternalClick.
    addItem(speech, QStringLiteral("miExternal"), QStringLiteral("Hörfeldskalierung"),
            QStringLiteral("Wechselt in die Hörfeldskalierung"))
        ->setEnabled(false);
    // This runs after every test item is in m_testItems. A test item added after this point would
    // keep its default state until the next call.
    updateTestItems();

    QMenu *help =
        addMenu(bar, QStringLiteral("miHelp"), QStringLiteral("&Hilfe"),
                QStringLiteral("Dient zur Anzeige der Hilfe und der Wartungsinformationen"));
    // There is no help file: the help items stay disabled.
    addItem(help, QStringLiteral("miContents"), QStringLiteral("&Inhalt"),
            QStringLiteral("Öffnet die Hilfe"))
        ->setEnabled(false);
    addItem(help, QStringLiteral("miSearchforHelpOn"), QStringLiteral("&Suchen nach..."),
            QStringLiteral("Öffnet den Suchen-Dialog der Hilfe"))
        ->setEnabled(false);
    addItem(help, QStringLiteral("miHowtoUseHelp"), QStringLiteral("&Wie man die Hilfe benutzt"),
            QStringLiteral("Erläutert die Benutzung des Windows-Hilfesystems"))
        ->setEnabled(false);
    addSeparator(help);
    // Maintenance information and About are connected directly to their handlers, unlike the test
    // items.
    connect(addItem(help, QStringLiteral("miMaintenance"), QStringLiteral("&Wartungsinformationen"),
                    QStringLiteral("Zeigt die Wartungsinformationen des Audiometers an")),
            &QAction::triggered, this, &LyrMainForm::miMaintenanceClick);
    addSeparator(help);
    connect(addItem(help, QStringLiteral("miAboutLyr"), QStringLiteral("&Über Lyr KX40"),
                    QStringLiteral("Zeigt Programminformationen und die Versionsnummer an")),
            &QAction::triggered, this, &LyrMainForm::miAboutLyrClick);
}

void LyrMainForm::createToolBar()
{
    QToolBar *bar = addToolBar(QStringLiteral("ToolBar"));
    bar->setObjectName(QStringLiteral("ToolBar"));
    // The bar stays docked where it is. With its context menu and toggle action turned off, the
    // user cannot hide it either.
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->setIconSize(QSize(32, 32));
    bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    bar->setContextMenuPolicy(Qt::PreventContextMenu);
    bar->toggleViewAction()->setEnabled(false);

    // Every button gets the same 32-pixel icon and minimum size and is added to the bar in
    // creation order, so the order of calls below is the order on screen.
    const auto makeButton = [bar](const QString &name, pictures::ToolPicture picture,
                                  const QString &hint) {
        auto *button = new QToolButton(bar);
        button->setObjectName(name);
        button->setIcon(pictures::toolIcon(picture));
        button->setIconSize(QSize(32, 32));
        button->setAutoRaise(true);
        button->setMinimumSize(39, 38);
        setHint(button, hint);
        bar->addWidget(button);
        return button;
    };

    // The test window hangs its menus and click handlers on these two.
    m_tbtnSignalScheme = makeButton(
        QStringLiteral("tbtnSignalScheme"), pictures::ToolPicture::SignalScheme,
        QStringLiteral("Signal/Vertäubung|Öffnet einen Dialog zur Auswahl von Kopfhörern und "
                       "Signalarten"));
    // With MenuButtonPopup, a click on the main part emits clicked, while the arrow opens whatever
    // menu the test window has set.
    m_tbtnSignalScheme->setPopupMode(QToolButton::MenuButtonPopup);
    m_tbtnProperties = makeButton(QStringLiteral("tbtnProperties"), pictures::ToolPicture::TestMode,
                                  QStringLiteral("Test|Wählt einen Testmodus"));
    m_tbtnProperties->setPopupMode(QToolButton::MenuButtonPopup);
    // The separator gets the same blank status tip as the menu separators.
    bar->addSeparator()->setStatusTip(QStringLiteral(" "));

    QToolButton *explorer = makeButton(
        QStringLiteral("tbtnDBExplorer"), pictures::ToolPicture::DBExplorer,
        QStringLiteral("Datenbank Explorer|Öffnet den Datenbank Explorer zum Sichten und Laden "
                       "von Patienten- und Untersuchungsdaten"));
    // This copies the menu item's enabled state once, at creation. createMenus must therefore run
    // first, or action() returns null here.
    explorer->setEnabled(action(QStringLiteral("miOpenDBExplorer"))->isEnabled());
    QToolButton *gdt =
        makeButton(QStringLiteral("tbtnGDTExport"), pictures::ToolPicture::GDTExport,
                   QStringLiteral("GDT Export|speichert die aktuelle Untersuchung als GDT-Datei"));
    gdt->setEnabled(false);

    m_tbtnPrint = makeButton(QStringLiteral("tbtnPrint"), pictures::ToolPicture::Print,
                             QStringLiteral("Drucken|Startet den gewählten Drucktyp"));
    m_pmPrintType = new QMenu(this);
    m_pmPrintType->setObjectName(QStringLiteral("pmPrintType"));
    // The exclusive group keeps at most one of the two choices checked. Neither is checked here.
    auto *group = new QActionGroup(m_pmPrintType);
    group->setExclusive(true);
    QAction *selected = m_pmPrintType->addAction(QStringLiteral("ausgewählte Untersuchungen"));
    selected->setObjectName(QStringLiteral("miPrintSelectedExams"));
    QAction *active = m_pmPrintType->addAction(QStringLiteral("aktuelle Untersuchung"));
    active->setObjectName(QStringLiteral("miPrintActiveExam"));
    for (QAction *item : {selected, active}) {
        item->setCheckable(true);
        group->addAction(item);
    }
    // Each choice only stores the flag, and tbtnPrintClick reads PrintSelectedExams again on every
    // click.
    connect(selected, &QAction::triggered, this, [this] { printTypeClick(true); });
    connect(active, &QAction::triggered, this, [this] { printTypeClick(false); });
    m_tbtnPrint->setMenu(m_pmPrintType);
    m_tbtnPrint->setPopupMode(QToolButton::MenuButtonPopup);
}

void LyrMainForm::createStatusBar()
{
    QStatusBar *bar = statusBar();
    bar->setSizeGripEnabled(true);
    // The three panels hold, by their starting texts, the patient, the examiner and the comparison
    // data.
    const QString texts[3] = {QStringLiteral("kein Proband"), QStringLiteral("kein Prüfer"),
                              QStringLiteral("keine Vergleichsdaten")};
    // The first two panels have fixed widths of 250 and 180 pixels. The third starts at 50 and,
    // with stretch 1, takes the rest of the bar.
    const int widths[3] = {250, 180, 50};
    for (int i = 0; i < 3; ++i) {
        auto *panel = new QLabel(texts[i], bar);
        panel->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        panel->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
        panel->setMinimumWidth(widths[i]);
        if (i < 2)
            panel->setFixedWidth(widths[i]);
        bar->addWidget(panel, i == 2 ? 1 : 0);
        // The panels are kept in m_panels so that statusPanel can hand them out by index.
        m_panels[i] = panel;
    }
}

QLabel *LyrMainForm::statusPanel(int index) const
{
    // An index outside 0 to 2 gives null, so callers must check the result.
    return index >= 0 && index < 3 ? m_panels[index] : nullptr;
}

QAction *LyrMainForm::action(const QString &name) const
{
    // This searches all children by object name, so the names set in createMenus and createToolBar
    // are the lookup keys. An unknown name gives null.
    return findChild<QAction *>(name);
}

void LyrMainForm::printTypeClick(bool selectedExams)
{
    // The choice is written straight into the configuration. The menu's checked state is not
    // updated from it here.
    m_configuration->PrintSelectedExams = selectedExams;
}

} // namespace lyr
