#pragma once

#include "OwnerInfo.h"
#include "WorkstationParts.h"
#include "platform/EdgeRect.h"

#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <future>
#include <memory>

class QAction;
class QActionGroup;
class QPrinter;
class QLabel;
class QMenu;
class QTimer;
class QToolButton;

namespace lyr {

class Audiometer;
class Configuration;
class Database;
class Exam;
class ExamList;
class LyrError;
class Patient;
class PatientHandOver;
class PrintSetup;
struct RecordDrag;
class SettingsStore;

/// The workstation's main window: it owns the configuration, the one
/// audiometer model and the exam lists, hosts exactly one embedded test
/// window and switches between them, connects the audiometer (asking to retry
/// when it does not answer) and reconnects after a link failure. Closing it by
/// any means runs the same way: the test window's results are collected, the
/// test window and the audiometer are shut down (ending remote operation),
/// and the window state is saved.
class LyrMainForm : public QMainWindow
{
    Q_OBJECT
public:
    static inline const QString kCaption = QStringLiteral("Computeraudiometriesystem");
    // Placement before anything was stored.
    static constexpr int kDesignLeft = 80;
    static constexpr int kDesignTop = 60;
    static constexpr int kDesignWidth = 800;
    static constexpr int kDesignHeight = 600;
    // Set on the window by whoever closes it without a user to answer
    // questions (termination signals, the session's end).
    static constexpr const char *kClosingUnasked = "lyrClosingUnasked";

    // Creates the window as its creation handler did: autoplay off, placement
    // restored, configuration loaded, audiometer connected, audiogram shown.
    explicit LyrMainForm(const WorkstationParts &parts = defaultWorkstationParts(),
                         QWidget *parent = nullptr);
    ~LyrMainForm() override;

    // --- operations --------------------------------------------------------
    // Shows an embedded test window of the class; the one shown already is
    // only asked for its results and refreshed.
    void switchTest(AudioFormClass formClass);
    // Gives the test window its exams and lists; updates the comparison panel.
    void refreshTestForm();
    // Uploads offsets and calibration of the port and opens the link; asks
    // whether to retry while the device does not answer.
    void connectAudiometer(QString port);
    // The link failed: deactivate the test window, reconnect, hand the
    // audiometer to the test window again.
    void audiometerError(const LyrError &error);
    // The test window's results into the current exam list.
    void collectExam();
    // The database the window stores in, given by the program's start once
    // it is open (the window is made first); it outlives the window. Exams
    // the window collects are bound to it.
    // From then on the file practice software hands patients over in is
    // watched.
    void setDatabase(Database *database);
    Database *database() const { return m_database; }

    // --- patients and exams (LyrMainFormBookkeeping.cpp) ---------------------
    // What to do with results measured while no patient is current.
    enum OwnerResolution { orNothing = 0, orNewPatient = 1, orExistingPatient = 2, orDiscard = 3 };
    OwnerResolution resolveOwner();
    // Stores the current list's changed exam of the type for the current
    // patient: its record is replaced within the edit period, else it is
    // stored anew. Exam types without a stored form stay in the list.
    void saveExamOfType(int examType);
    // Collects the test window's results and stores every changed exam.
    void saveAllExams();
    // The patient entry dialog for a new patient; stores the patient and
    // answers its number, -1 when cancelled. The patient stays locked until
    // the command that called it ends.
    int registerPatient();
    // Makes the patient current, holding its lock, after the results of the
    // previous one are stored; both lists start empty. False, with the
    // reason shown and nothing changed, when another workstation holds the
    // patient or it is gone.
    bool loadPatient(int patient);
    void showPatientName();
    // Commands of the "Daten" menu.
    void miNewPatientClick();
    void miNewExamClick();
    void miExplicitSaveClick();
    // Opens the database explorer, or brings the open one to the front.
    void miOpenDBExplorerClick();
    // Hands a changed configuration on to the test window, the open explorer
    // and the watch of the practice software's hand-over file.
    void configurationChanged();
    // A record dragged from the database explorer was dropped.
    void dropRecord(const RecordDrag &drag);
    void dropPatient(int patient);
    void openExam(AudioFormClass formClass, int examType, int examNumber);
    void openComparisonExam(AudioFormClass formClass, int examType, int examNumber);
    // The clock of the exam times (days since 1899-12-30); tests set their own.
    void setClock(std::function<double()> clock) { m_clock = std::move(clock); }
    // The patient the practice software handed over: its stored exams go
    // back to the practice software as result files.
    void setHandedOverPatient(int patient) { m_handedOverPatient = patient; }
    // Practice software handed the stored patient over: it becomes current
    // as a patient dropped from the explorer does.
    void takeHandedOverPatient(int patient);
    PatientHandOver *patientHandOver() const { return m_handOver; }
    void saveWindowState();
    void restoreWindowState();
    void loadOwnerInfo();
    void saveOwnerInfo();
    // The long part of the current hint goes to the status bar.
    void applicationHint(const QString &longHint);

    // --- output commands (LyrMainFormPrint.cpp) ------------------------------
    // "&Drucken...": the print setup dialog on a copy of the stored setup,
    // then printing with it; the stored setup is saved in any case.
    void miPrintClick();
    // Tool button "Drucken": the stored setup, or only the test shown.
    void tbtnPrintClick();
    // Prints the setup's pages on the workstation's printer; nothing to print
    // starts no job and says so. Returns the pages printed.
    int printExams(PrintSetup &setup);
    void loadPrintSetup();
    void savePrintSetup();
    // The shown test's results as a GDT result file in the export folder.
    void tbtnGDTExportClick();
    // Hands the audiometer to the hearing-field-scaling program for its run.
    void miExternalClick();
    PrintSetup &printSetup() const { return *m_printSetup; }
    // The one printer of the workstation, kept for the whole run.
    QPrinter &printer();

    // --- state ---------------------------------------------------------------
    Configuration &configuration() const { return *m_configuration; }
    Audiometer *audiometer() const { return m_audiometer.get(); }
    AudioForm *testForm() const { return m_testForm; }
    ExamList &currentExams() const { return *m_currentExams; }
    ExamList &comparisonExams() const { return *m_comparisonExams; }
    int currentPatient() const { return m_currentPatient; }
    QString examinerName() const { return m_examinerName; }
    const OwnerInfo &ownerInfo() const { return m_ownerInfo; }
    int printOptions() const { return m_printOptions; }
    // Audio-CD autoplay was on at start and is switched on again at the end.
    bool autoPlayWasOn() const;
    // Status bar panels 0 to 2.
    QLabel *statusPanel(int index) const;
    // The menu item or tool button action of that name ("miAudiogram", ...).
    QAction *action(const QString &name) const;
    QToolButton *signalSchemeButton() const { return m_tbtnSignalScheme; }
    QToolButton *propertiesButton() const { return m_tbtnProperties; }
    // True once the window has been shut down (test window and audiometer gone).
    bool isShutDown() const { return m_shutDown; }

Q_SIGNALS:
    // After every switch to a new test window.
    void testFormCreated(AudioForm *form);

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;

private:
    void createMenus();
    void createToolBar();
    void createStatusBar();
    QAction *addItem(QMenu *menu, const QString &name, const QString &caption, const QString &hint);
    void addSeparator(QMenu *menu);
    void addTestItem(QMenu *menu, const QString &name, const QString &caption, const QString &hint,
                     AudioFormClass formClass);
    void updateTestItems();

    // Handlers.
    void miExitClick();
    void miConfigurationClick();
    void miExaminerClick();
    void miOwnerInfoClick();
    void miMaintenanceClick();
    void miAboutLyrClick();
    void printTypeClick(bool selectedExams);

    void closeQuery();
    void shutdown();
    void reconnectAfterLinkFailure(const QString &message);
    bool askRetry(const QString &port, const QString &reason);
    bool routeShortcut(QKeyEvent *event);
    void formActivate(QObject *sender);
    void formDeactivate();
    void applySizingRule();
    void loadPrintOptions();
    void connectOutputCommands();
    // The test window's results in a new exam, stamped (change time, exam
    // time when new, examiner, patient) when they changed since shown.
    std::unique_ptr<Exam> shownExam() const;
    void dragOverTestForm(QDropEvent *event);
    void dropOnTestForm(QDropEvent *event);
    // Bookkeeping helpers (LyrMainFormBookkeeping.cpp).
    void connectBookkeeping();
    Database &requireDatabase() const;
    double now() const;
    void closeQueryBookkeeping(bool askUser);
    // saveAllExams without collecting the test window's results first.
    void saveCollectedExams();
    bool takePatientLock(int patient);
    void releasePatientLock(int patient);
    // Gives back the lock registerPatient kept for the command that asked.
    void releaseEnteredPatient();
    // Makes the patient current (locked); the lists stay and their exams
    // now belong to it. False when it is refused (the results stay without
    // patient).
    bool assignCurrentPatient(int patient);
    void becomeCurrentPatient(int patient);
    void storeExam(Exam &exam);
    void insertAnew(Exam &exam);
    std::unique_ptr<Exam> loadStoredExam(int examType, int examNumber, bool withRecord);
    // The owner question and the patient switch before a stored exam is
    // shown; false when the exam's patient cannot be loaded.
    enum class ExamReplaced { StoreShown, KeepShown };
    bool takeExamsPatient(const Exam &exam, ExamReplaced replaced);

    WorkstationParts m_parts;
    SettingsStore &m_store;
    std::unique_ptr<Configuration> m_configuration;
    std::unique_ptr<Audiometer> m_audiometer;
    QPointer<AudioForm> m_testForm;
    std::unique_ptr<ExamList> m_currentExams;
    std::unique_ptr<ExamList> m_comparisonExams;
    int m_currentPatient = -1;
    int m_handedOverPatient = -1;
    int m_enteredPatient = -1; // locked by registerPatient for its command
    PatientHandOver *m_handOver = nullptr;
    std::function<double()> m_clock;
    Database *m_database = nullptr;
    QString m_patientDisplayName;
    QString m_examinerName;
    OwnerInfo m_ownerInfo;
    int m_printOptions = 1;
    std::unique_ptr<PrintSetup> m_printSetup;
    std::unique_ptr<QPrinter> m_printer;
    QTimer *m_autoPlayTimer = nullptr;
    mutable std::future<bool> m_autoPlaySwitch;
    mutable bool m_autoPlayWasOn = false;

    QWidget *m_client = nullptr;
    QToolButton *m_tbtnSignalScheme = nullptr;
    QToolButton *m_tbtnProperties = nullptr;
    QToolButton *m_tbtnPrint = nullptr;
    QMenu *m_pmPrintType = nullptr;
    QLabel *m_panels[3] = {};
    QList<QPair<QAction *, AudioFormClass>> m_testItems;

    bool m_reconnecting = false;
    bool m_shutDown = false;
    int m_swallowKey = 0; // key press already used as a shortcut
    QTimer *m_sizingTimer = nullptr;
    EdgeRect m_settledGeometry;
    bool m_applyingSizing = false;
};

} // namespace lyr
