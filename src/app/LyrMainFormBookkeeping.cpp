// The main window's bookkeeping of patients and exams: which patient is
// current, when the test window's results become stored exams, what happens
// to results measured without a patient, and the records dragged in from the
// database explorer.
//
// Locks: the current patient is always locked here, whichever way it became
// current, so no other workstation changes or deletes it while results are
// stored for it. Every listed exam with a number holds its lock (ExamList),
// an exam stored anew takes the lock of its new number, and the locks are
// counted per record, so an exam shown as current and as comparison stays
// locked until both let go.
#include "ErrorDisplay.h"
#include "ExamOwnershipForm.h"
#include "ExamRoutes.h"
#include "LyrMainForm.h"
#include "PatientHandOver.h"
#include "ResultExport.h"
#include "gdt/GdtExport.h"
#include "gdt/GdtFile.h"
#include "platform/Assert.h"
#include "platform/MessageFormat.h"
#include "platform/OleDate.h"
#include "platform/ui/MessageDialog.h"
#include "records/Database.h"
#include "records/DatabaseErrors.h"
#include "records/Exam.h"
#include "records/ExamList.h"
#include "records/Patient.h"
#include "records/PatientText.h"
#include "records/RecordDrag.h"
#include "records/RecordLocks.h"
#include "records/ui/DatabaseExplorerForm.h"
#include "records/ui/Notice.h"
#include "settings/Configuration.h"

#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QScopeGuard>
#include <QTimer>
#include <QToolButton>

namespace lyr {

namespace {

const QString kPatientGone =
    QStringLiteral("Der Proband %s ist nicht (mehr) gespeichert; er wurde inzwischen gelöscht.");

// What the explorer takes from the configuration.
ExplorerSettings explorerSettings(const Configuration &c)
{
    ExplorerSettings s;
    s.deleteConfirmation = c.DeleteConfirmation;
    s.exportPath = c.GDTExportPath;
    s.importPath = c.GDTImportPath;
    s.addTagToFilenames = c.GDTAddTagToFilename;
    s.patientFile = c.GDTPatientFilename;
    s.audiogramFile = c.GDTAudiogramFilename;
    s.fowlerFile = c.GDTFowlerFilename;
    s.fixedBekesyFile = c.GDTFixedBekesyFilename;
    s.speechFile = c.GDTSpeechaudiogramFilename;
    return s;
}

constexpr int kFirstExamType = 1;
constexpr int kLastExamType = 11;

} // namespace

void LyrMainForm::connectBookkeeping()
{
    const auto connectItem = [this](const QString &name, void (LyrMainForm::*handler)()) {
        QAction *item = action(name);
        LYR_ASSERT(item, return );
        item->setEnabled(true);
        connect(item, &QAction::triggered, this,
                [this, handler] { guarded(this, [&] { (this->*handler)(); }); });
    };
    connectItem(QStringLiteral("miNewPatient"), &LyrMainForm::miNewPatientClick);
    connectItem(QStringLiteral("miNewExam"), &LyrMainForm::miNewExamClick);
    connectItem(QStringLiteral("miExplicitSave"), &LyrMainForm::miExplicitSaveClick);
    connectItem(QStringLiteral("miOpenDBExplorer"), &LyrMainForm::miOpenDBExplorerClick);
    if (auto *button = findChild<QToolButton *>(QStringLiteral("tbtnDBExplorer"))) {
        button->setEnabled(true);
        connect(button, &QToolButton::clicked, this,
                [this] { guarded(this, [&] { miOpenDBExplorerClick(); }); });
    }
}

void LyrMainForm::miOpenDBExplorerClick()
{
    if (auto *open = findChild<DatabaseExplorerForm *>()) {
        if (open->isMinimized())
            open->showNormal();
        open->raise();
        open->activateWindow();
        return;
    }
    Database &db = requireDatabase();
    ExplorerHooks hooks;
    hooks.loadPatient = [this](int patient) { guarded(this, [&] { dropPatient(patient); }); };
    const auto route = [this](int examType, int exam, bool forComparison) {
        guarded(this, [&] {
            const AudioFormClass formClass = formClassForExamType(m_parts, examType);
            if (!formClass)
                return;
            switch (examRoute(examType, forComparison)) {
            case ExamRoute::Ignore:
                return;
            case ExamRoute::Current:
                openExam(formClass, examType, exam);
                return;
            case ExamRoute::Comparison:
                openComparisonExam(formClass, examType, exam);
                return;
            }
        });
    };
    hooks.openExam = [route](int examType, int exam) { route(examType, exam, false); };
    hooks.openComparisonExam = [route](int examType, int exam) { route(examType, exam, true); };
    hooks.editPatient = [this](QWidget *parent, Patient &patient, QPoint position,
                               const QString &gdtImportFile) {
        return m_parts.patientEntry &&
               m_parts.patientEntry(parent, patient, QStringLiteral("Probandendaten ändern"),
                                    position, gdtImportFile);
    };
    auto *explorer = new DatabaseExplorerForm(db, std::move(hooks), this);
    explorer->setSettings(explorerSettings(*m_configuration));
    explorer->show();
}

void LyrMainForm::configurationChanged()
{
    if (m_testForm)
        m_testForm->applyConfiguration(*m_configuration);
    if (auto *explorer = findChild<DatabaseExplorerForm *>())
        explorer->setSettings(explorerSettings(*m_configuration));
    if (m_handOver)
        m_handOver->watchConfiguredFile();
}

void LyrMainForm::setDatabase(Database *database)
{
    m_database = database;
    if (!m_database || m_shutDown)
        return;
    if (!m_handOver)
        m_handOver = new PatientHandOver(*this);
    // Looked at once the window runs: a patient waiting in the file is taken
    // after the start, not in the middle of it.
    QTimer::singleShot(0, m_handOver, [this] { m_handOver->watchConfiguredFile(); });
}

void LyrMainForm::takeHandedOverPatient(int patient)
{
    guarded(this, [&] {
        dropPatient(patient);
        if (m_currentPatient == patient)
            m_handedOverPatient = patient;
    });
}

Database &LyrMainForm::requireDatabase() const
{
    if (!m_database)
        throw EDatabaseError(QStringLiteral("Die Datenbank ist noch nicht geöffnet."));
    return *m_database;
}

double LyrMainForm::now() const
{
    return m_clock ? m_clock() : oledate::now();
}

// --- owner of unsaved results ---------------------------------------------------

LyrMainForm::OwnerResolution LyrMainForm::resolveOwner()
{
    if (m_currentPatient != -1)
        return orNothing;
    if (m_testForm)
        collectExam();
    bool unsaved = false;
    for (int t = kFirstExamType; t <= kLastExamType && !unsaved; ++t) {
        Exam *exam = m_currentExams->findByType(t);
        unsaved = exam && exam->Modified && !exam->isEmpty();
    }
    if (!unsaved)
        return orNothing;
    int choice = m_configuration->OwnerResolution;
    if (choice == 3)
        choice = askExamOwnership(this);
    switch (choice) {
    case 0:
        return orNewPatient;
    case 1:
        return orExistingPatient;
    case 2:
        return orDiscard;
    default:
        return orNothing;
    }
}

// --- storing ------------------------------------------------------------------------

void LyrMainForm::saveExamOfType(int examType)
{
    if (m_currentPatient == -1)
        return;
    Exam *exam = m_currentExams->findByType(examType);
    if (!exam || !exam->Modified || exam->isEmpty())
        return;
    Database &db = requireDatabase();
    // The dichotic test has no stored form: its results stay on screen only.
    if (!db.examAdapter(examType))
        return;
    exam->setRegistry(&db.registry());
    exam->setPatientID(m_currentPatient);
    storeExam(*exam);
    if (m_currentPatient == m_handedOverPatient) {
        Patient patient(&db.registry());
        patient.ID = m_currentPatient;
        patient.load();
        returnResultToPracticeSoftware(*m_configuration, *exam, patient, this);
    }
}

void LyrMainForm::storeExam(Exam &exam)
{
    if (exam.ID == -1 ||
        !updatesStoredRecord(m_configuration->UpdatePeriod, now(), exam.Creation)) {
        insertAnew(exam);
        return;
    }
    try {
        try {
            exam.update();
        } catch (const ERecordLockFailed &) {
            // This workstation's lock lapsed (a long sleep, a lost network).
            // Taken back, the record is written; if another workstation has
            // taken it meanwhile, the results are kept as a new exam below.
            exam.lock();
            exam.update();
        }
    } catch (const ERecordDeleted &error) {
        qWarning("Exam %d is gone (%s); its results are stored as a new exam", exam.ID,
                 error.what());
        insertAnew(exam);
    } catch (const ERecordLockFailed &error) {
        qWarning("Exam %d is held elsewhere (%s); its results are stored as a new exam", exam.ID,
                 error.what());
        insertAnew(exam);
    }
}

void LyrMainForm::insertAnew(Exam &exam)
{
    const int32_t oldId = exam.ID;
    const double oldCreation = exam.Creation;
    auto restore = qScopeGuard([&] {
        exam.ID = oldId;
        exam.Creation = oldCreation;
    });
    exam.ID = -1;
    exam.Creation = now();
    exam.insert();
    restore.dismiss();
    // The new record is shown here: it is locked at once, and the record it
    // replaces is let go.
    exam.lock();
    if (oldId != -1)
        requireDatabase().locks().unlock(kExamTableId, oldId);
}

void LyrMainForm::saveAllExams()
{
    if (m_testForm)
        collectExam();
    saveCollectedExams();
}

void LyrMainForm::saveCollectedExams()
{
    // A failure with one exam does not keep the others from being stored.
    std::exception_ptr firstFailure;
    for (int t = kFirstExamType; t <= kLastExamType; ++t) {
        try {
            saveExamOfType(t);
        } catch (const std::exception &) {
            if (!firstFailure)
                firstFailure = std::current_exception();
        }
    }
    if (firstFailure)
        std::rethrow_exception(firstFailure);
}

// --- patients -----------------------------------------------------------------------

int LyrMainForm::registerPatient()
{
    Database &db = requireDatabase();
    if (!m_parts.patientEntry)
        return -1;
    Patient patient(&db.registry());
    patient.ID = -1;
    const QString importFile = m_configuration->GDTImportPath + m_configuration->GDTPatientFilename;
    const QPoint position = frameGeometry().topLeft() + QPoint(48, 48);
    if (!m_parts.patientEntry(this, patient, QStringLiteral("Probandendaten erfassen"), position,
                              importFile))
        return -1;
    // The entered patient stays locked until the command that asked for it
    // has made it current: no other workstation takes it in between. A
    // stored patient chosen among the similar ones comes locked from the
    // dialog; a new one is locked once stored.
    releaseEnteredPatient();
    if (patient.ID == -1) {
        patient.insert();
        patient.lock();
        m_enteredPatient = patient.ID;
    } else {
        m_enteredPatient = patient.ID;
        patient.update();
    }
    return patient.ID;
}

void LyrMainForm::releaseEnteredPatient()
{
    releasePatientLock(m_enteredPatient);
    m_enteredPatient = -1;
}

bool LyrMainForm::takePatientLock(int patient)
{
    Database &db = requireDatabase();
    Patient p(&db.registry());
    p.ID = patient;
    LockInfo info = p.getLockInfo();
    if (!info.Locked || info.UserName.isEmpty()) {
        try {
            p.lock();
        } catch (const ERecordLockFailed &) {
            // Taken by another workstation between the look and the lock.
            info = p.getLockInfo();
            if (info.UserName.isEmpty())
                info.UserName = QStringLiteral("?");
        }
    }
    if (info.Locked && !info.UserName.isEmpty()) {
        showNotice(this, MessageType::Information,
                   formatMessage(patienttext::kLoadRefused, {info.UserName}),
                   QStringLiteral("LoadRefused"));
        return false;
    }
    if (!db.locks().holds(kPatientTableId, patient)) {
        // Nothing to lock: the patient was deleted since it was listed.
        showNotice(this, MessageType::Information,
                   formatMessage(kPatientGone, {QString::number(patient)}),
                   QStringLiteral("PatientGone"));
        return false;
    }
    return true;
}

void LyrMainForm::releasePatientLock(int patient)
{
    if (patient == -1 || !m_database)
        return;
    try {
        m_database->locks().unlock(kPatientTableId, patient);
    } catch (const std::exception &error) {
        qWarning("Patient %d not unlocked: %s", patient, error.what());
    }
}

void LyrMainForm::becomeCurrentPatient(int patient)
{
    const int previous = m_currentPatient;
    m_currentPatient = patient;
    releasePatientLock(previous);
    // Results collected before now belong to the patient as well (printouts
    // and result files read the exam's patient).
    for (int i = 0; i < m_currentExams->count(); ++i)
        if (m_currentExams->at(i)->ID == -1 || m_currentExams->at(i)->Modified)
            m_currentExams->at(i)->setPatientID(patient);
    showPatientName();
    if (auto *gdt = findChild<QToolButton *>(QStringLiteral("tbtnGDTExport")))
        gdt->setEnabled(m_currentPatient != -1);
}

bool LyrMainForm::assignCurrentPatient(int patient)
{
    if (patient == -1 || patient == m_currentPatient)
        return patient == m_currentPatient;
    if (!takePatientLock(patient))
        return false;
    becomeCurrentPatient(patient);
    return true;
}

bool LyrMainForm::loadPatient(int patient)
{
    if (patient == m_currentPatient)
        return true;
    if (!takePatientLock(patient))
        return false;
    // A patient locked but never made current is let go again.
    auto release = qScopeGuard([&] { releasePatientLock(patient); });
    saveAllExams();
    m_currentExams->clear();
    m_comparisonExams->clear();
    release.dismiss();
    becomeCurrentPatient(patient);
    if (m_testForm)
        refreshTestForm();
    return true;
}

void LyrMainForm::showPatientName()
{
    if (m_currentPatient == -1) {
        m_patientDisplayName.clear();
        m_panels[0]->setText(QStringLiteral("kein Proband"));
        return;
    }
    Patient patient(&requireDatabase().registry());
    patient.ID = m_currentPatient;
    patient.load();
    m_patientDisplayName =
        formatMessage(QStringLiteral("%s, %s"), {patient.LastName, patient.FirstName});
    m_panels[0]->setText(m_patientDisplayName);
}

// --- menu commands --------------------------------------------------------------------

void LyrMainForm::miNewPatientClick()
{
    // The entered patient is let go once this command has made it current.
    const auto entered = qScopeGuard([this] { releaseEnteredPatient(); });
    const int patient = registerPatient();
    if (patient == -1)
        return;
    const OwnerResolution r = resolveOwner();
    if (r == orNewPatient || r == orExistingPatient)
        assignCurrentPatient(patient);
    else
        loadPatient(patient);
}

void LyrMainForm::miNewExamClick()
{
    LYR_ASSERT(m_testForm, return );
    // The entered patient is let go once this command has made it current.
    const auto entered = qScopeGuard([this] { releaseEnteredPatient(); });
    const int type = m_testForm->examType();
    // Results the site wants kept for an existing patient are not dropped:
    // the patient entry offers the stored patients that match.
    const OwnerResolution r = resolveOwner();
    if (r == orNewPatient || r == orExistingPatient)
        assignCurrentPatient(registerPatient());
    collectExam();
    saveExamOfType(type);
    m_currentExams->remove(m_currentExams->findByType(type));
    m_comparisonExams->remove(m_comparisonExams->findByType(type));
    refreshTestForm();
}

void LyrMainForm::miExplicitSaveClick()
{
    LYR_ASSERT(m_testForm, return );
    // The entered patient is let go once this command has made it current.
    const auto entered = qScopeGuard([this] { releaseEnteredPatient(); });
    const int type = m_testForm->examType();
    if (resolveOwner() == orNewPatient)
        assignCurrentPatient(registerPatient());
    if (m_currentPatient == -1)
        return;
    collectExam();
    saveExamOfType(type);
    refreshTestForm();
}

void LyrMainForm::closeQueryBookkeeping(bool askUser)
{
    if (!m_testForm && m_currentExams->count() == 0)
        return;
    // Closing for the session's end or a signal asks nothing: results
    // without patient are lost, those of the current patient are stored.
    if (!askUser || m_currentPatient != -1) {
        saveAllExams();
        return;
    }
    // The owner question has collected the results already.
    // The entered patient is let go once this command has made it current.
    const auto entered = qScopeGuard([this] { releaseEnteredPatient(); });
    const OwnerResolution r = resolveOwner();
    if (r == orNewPatient || r == orExistingPatient)
        assignCurrentPatient(registerPatient());
    saveCollectedExams();
}

// --- records from the database explorer -----------------------------------------------

void LyrMainForm::dropRecord(const RecordDrag &drag)
{
    if (m_shutDown)
        return;
    if (drag.kind == RecordDrag::Kind::Patient) {
        dropPatient(drag.number);
        return;
    }
    const ExamRoute route = examRoute(drag.examType, m_configuration->OldExamForComparison);
    const AudioFormClass formClass = formClassForExamType(m_parts, drag.examType);
    if (!formClass)
        return;
    switch (route) {
    case ExamRoute::Ignore:
        return;
    case ExamRoute::Current:
        openExam(formClass, drag.examType, drag.number);
        return;
    case ExamRoute::Comparison:
        openComparisonExam(formClass, drag.examType, drag.number);
        return;
    }
}

void LyrMainForm::dropPatient(int patient)
{
    // The entered patient is let go once this command has made it current.
    const auto entered = qScopeGuard([this] { releaseEnteredPatient(); });
    switch (resolveOwner()) {
    case orNothing:
    case orDiscard:
        loadPatient(patient);
        return;
    case orNewPatient:
        assignCurrentPatient(registerPatient());
        loadPatient(patient);
        return;
    case orExistingPatient:
        assignCurrentPatient(patient);
        return;
    }
}

std::unique_ptr<Exam> LyrMainForm::loadStoredExam(int examType, int examNumber, bool withRecord)
{
    Database &db = requireDatabase();
    std::unique_ptr<Exam> exam = createExam(examType, &db.registry());
    exam->ID = examNumber;
    exam->load();
    if (withRecord)
        if (ExamStatementAdapter *adapter = db.examAdapter(examType))
            adapter->loadRecord(*exam);
    return exam;
}

bool LyrMainForm::takeExamsPatient(const Exam &exam, ExamReplaced replaced)
{
    // Results without patient are asked about whenever they could be lost.
    // The entered patient is let go once this command has made it current.
    const auto entered = qScopeGuard([this] { releaseEnteredPatient(); });
    const OwnerResolution r = resolveOwner();
    if (r == orNewPatient)
        assignCurrentPatient(registerPatient());
    else if (r == orExistingPatient)
        assignCurrentPatient(exam.PatientID);
    if (exam.PatientID != m_currentPatient)
        return loadPatient(exam.PatientID);
    if (!m_testForm)
        return true;
    collectExam();
    if (replaced == ExamReplaced::StoreShown) {
        // The shown results are stored before they are replaced, and the
        // window then shows what was stored, so the switch that follows does
        // not collect them a second time.
        saveExamOfType(exam.ExamType);
        refreshTestForm();
    }
    return true;
}

void LyrMainForm::openExam(AudioFormClass formClass, int examType, int examNumber)
{
    LYR_ASSERT(formClass, return );
    if (m_testForm && m_testForm->examNumber() == examNumber &&
        m_testForm->metaObject() == formClass)
        return;
    // A damaged or deleted exam is reported before anything changes.
    std::unique_ptr<Exam> exam = loadStoredExam(examType, examNumber, true);
    if (!takeExamsPatient(*exam, ExamReplaced::StoreShown))
        return;
    m_currentExams->add(std::move(exam));
    switchTest(formClass);
}

void LyrMainForm::openComparisonExam(AudioFormClass formClass, int examType, int examNumber)
{
    LYR_ASSERT(formClass, return );
    if (m_testForm && m_testForm->comparisonExamNumber() == examNumber &&
        m_testForm->metaObject() == formClass)
        return;
    // Its results are read when they are first shown.
    std::unique_ptr<Exam> exam = loadStoredExam(examType, examNumber, false);
    if (!takeExamsPatient(*exam, ExamReplaced::KeepShown))
        return;
    m_comparisonExams->add(std::move(exam));
    switchTest(formClass);
}

// --- drag and drop ----------------------------------------------------------------------

namespace {

// Records are taken only from the explorer's list of this run of the
// workstation: the record's token tells the run; a source Qt knows must be
// that list.
std::optional<RecordDrag> acceptedDrag(const QDropEvent *event)
{
    const QObject *source = event->source();
    if (source && source->objectName() != RecordDrag::kSourceName)
        return std::nullopt;
    return RecordDrag::read(event->mimeData());
}

} // namespace

void LyrMainForm::dragOverTestForm(QDropEvent *event)
{
    if (acceptedDrag(event))
        event->acceptProposedAction();
    else
        event->ignore();
}

void LyrMainForm::dropOnTestForm(QDropEvent *event)
{
    const std::optional<RecordDrag> drag = acceptedDrag(event);
    if (!drag) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // The drag is still running in the explorer's loop: the questions and
    // dialogs the drop may bring come after it has ended.
    QMetaObject::invokeMethod(
        this, [this, record = *drag] { guarded(this, [&] { dropRecord(record); }); },
        Qt::QueuedConnection);
}

void LyrMainForm::dragEnterEvent(QDragEnterEvent *event)
{
    dragOverTestForm(event);
}

void LyrMainForm::dragMoveEvent(QDragMoveEvent *event)
{
    dragOverTestForm(event);
}

void LyrMainForm::dropEvent(QDropEvent *event)
{
    dropOnTestForm(event);
}

} // namespace lyr
