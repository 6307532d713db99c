/*
 * Watches the configured hand-over folder and polls the file; check passes the file to take
 * whenever it exists. take reads the GDT record into a Patient and matches or stores it through
 * storedPatientFor. It updates the stored record under a lock and asks the window to make it
 * current, releasing the lock afterwards. Failures go through report, which logs them, shows them
 * in the status bar and emits handedOver with -1. m_taking keeps take from running twice at once.
 */
#include "PatientHandOver.h"

#include "LyrMainForm.h"
#include "gdt/GdtFile.h"
#include "gdt/GdtImport.h"
#include "platform/LyrError.h"
#include "records/Database.h"
#include "records/Patient.h"
#include "settings/Configuration.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QScopeGuard>
#include <QStatusBar>
#include <QTimer>

namespace lyr {

// Parented to the window, so it is deleted with it; the poll timer is only started by
// watchConfiguredFile.
PatientHandOver::PatientHandOver(LyrMainForm &window)
    : QObject(&window)
    , m_window(window)
{
    m_watcher = new QFileSystemWatcher(this);
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, &PatientHandOver::check);
    connect(m_watcher, &QFileSystemWatcher::fileChanged, this, &PatientHandOver::check);
    m_poll = new QTimer(this);
    m_poll->setInterval(kPollMs);
    connect(m_poll, &QTimer::timeout, this, &PatientHandOver::check);
}

PatientHandOver::~PatientHandOver() = default;

void PatientHandOver::watchConfiguredFile()
{
    const Configuration &c = m_window.configuration();
    const QString file = c.GDTPatientFilename.isEmpty()
                             ? QString()
                             : QDir::cleanPath(c.GDTImportPath + c.GDTPatientFilename);
    // Watches are reset only when the path changed; the poll state and the immediate check run on
    // every call.
    if (file != m_file) {
        if (!m_watcher->directories().isEmpty())
            m_watcher->removePaths(m_watcher->directories());
        if (!m_watcher->files().isEmpty())
            m_watcher->removePaths(m_watcher->files());
        m_file = file;
        if (!m_file.isEmpty()) {
            // The folder is watched rather than the file, since a file that does not exist yet
            // cannot be watched, and its creation shows up as a directory change.
            const QString folder = QFileInfo(m_file).absolutePath();
            if (QFileInfo(folder).isDir())
                m_watcher->addPath(folder);
        }
    }
    if (m_file.isEmpty())
        m_poll->stop();
    else
        m_poll->start();
    check();
}

void PatientHandOver::check()
{
    // m_taking also drops notifications and polls that arrive while a take is under way.
    if (m_file.isEmpty() || m_taking || !QFileInfo(m_file).isFile())
        return;
    // A file the practice software is still writing is taken at the next
    // notification or poll.
    take(m_file);
}

void PatientHandOver::report(const QString &file, const QString &problem)
{
    const QString text =
        QStringLiteral("Übergabe der Praxissoftware (%1) nicht gelesen: %2").arg(file, problem);
    qWarning("%s", qUtf8Printable(text));
    m_window.statusBar()->showMessage(text);
    Q_EMIT handedOver(-1, problem);
}

int PatientHandOver::storedPatientFor(Database &db, Patient &handedOver)
{
    // Lookup order: the practice's number first (the lowest PATIENT ID on duplicates), then the
    // first similar patient, else a new record whose ID is returned.
    int id = -1;
    if (!handedOver.ExternalID.isEmpty())
        db.connection().selectFirst(
            QStringLiteral("SELECT \"PATIENT ID\" FROM \"PATIENT\" WHERE \"PATIENT EXTERNAL ID\" "
                           "= ? ORDER BY \"PATIENT ID\" LIMIT 1"),
            {handedOver.ExternalID}, [&](const RowReader &r) { id = r.toInt(0); });
    if (id == -1) {
        const auto similar = handedOver.findSimilar();
        if (!similar.empty())
            id = similar.front()->ID;
    }
    if (id == -1) {
        handedOver.insert();
        return handedOver.ID;
    }
    // The practice software's data are the newer ones: the stored patient
    // gets them, its number in the practice software included.
    Patient stored(&db.registry());
    stored.ID = id;
    stored.load();
    // Giving the hand-over record the stored ID makes a later update write over the stored
    // patient. Insurance and birth date that the record lacks are kept from the stored one.
    handedOver.ID = id;
    if (handedOver.Insurance.isEmpty())
        handedOver.Insurance = stored.Insurance;
    if (!handedOver.HasDateOfBirth) {
        handedOver.HasDateOfBirth = stored.HasDateOfBirth;
        handedOver.DateOfBirth = stored.DateOfBirth;
    }
    return id;
}

bool PatientHandOver::take(const QString &file, bool removeAfter)
{
    if (m_taking)
        return false;
    m_taking = true;
    // Clears m_taking on every return path.
    const auto done = qScopeGuard([this] { m_taking = false; });
    Database *db = m_window.database();
    if (!db) {
        report(file, QStringLiteral("die Datenbank ist noch nicht geöffnet."));
        return false;
    }
    std::unique_ptr<Patient> patient;
    try {
        patient = GDTToPatient(gdt::readFile(file));
    } catch (const LyrError &error) {
        // A damaged file is set aside, so it is not read again and again.
        if (removeAfter) {
            // Any older .fehler file is removed first, since QFile::rename does not overwrite an
            // existing target.
            QFile::remove(file + QStringLiteral(".fehler"));
            QFile::rename(file, file + QStringLiteral(".fehler"));
        }
        report(file, error.message());
        return false;
    }
    if (removeAfter)
        QFile::remove(file);
    if (patient->LastName.isEmpty()) {
        report(file,
               QStringLiteral("die Datei enthält keinen Probanden (Satzart 6302 mit Namen)."));
        return false;
    }
    patient->setRegistry(&db->registry());
    int id = -1;
    // The patient stays locked from the update until the window holds it as
    // the current patient: another workstation never gets it in between.
    bool held = false;
    // Declared after patient, so it runs before patient is destroyed, on the error return too.
    // Exceptions cannot leave the guard and are only logged.
    const auto release = qScopeGuard([&] {
        if (!held)
            return;
        try {
            patient->unlock();
        } catch (const LyrError &error) {
            qWarning("Handed-over patient not unlocked: %s", qPrintable(error.message()));
        }
    });
    try {
        id = storedPatientFor(*db, *patient);
        // A patient locked by another user is not updated, but is still passed to the window.
        if (patient->ID == id && patient->getLockInfo().UserName.isEmpty()) {
            patient->lock();
            held = true;
            patient->update();
        }
    } catch (const LyrError &error) {
        report(file, error.message());
        return false;
    }
    qInfo("Practice software handed over patient %d", id);
    m_window.takeHandedOverPatient(id);
    // Counted as taken only if the window now shows this patient; otherwise handedOver carries -1.
    const bool taken = m_window.currentPatient() == id;
    Q_EMIT handedOver(taken ? id : -1, taken ? QString() : QStringLiteral("nicht geladen"));
    return taken;
}

} // namespace lyr
