#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

class QFileSystemWatcher;
class QTimer;

namespace lyr {

class Database;
class LyrMainForm;
class Patient;

// Practice software hands a patient over by writing a GDT patient record
// (6302) into the agreed file (GDTImportPath + GDTPatientFilename). This
// watches that file (notifications, and a poll every 2 s for network folders
// that send none), reads it in the character set it names, finds the
// patient by the practice's number or the similar-patient rules, stores it
// when it is new, and makes it the workstation's current patient as a drop
// from the explorer does (results without patient first go through the
// owner question). The file is removed once read, so it is not taken twice.
// A file that cannot be read leaves the current patient as it is and says
// why in the status bar and the log.
//
// Lives in the GUI thread with the main window that owns it.
class PatientHandOver : public QObject
{
    Q_OBJECT
public:
    static constexpr int kPollMs = 2000;

    explicit PatientHandOver(LyrMainForm &window);
    ~PatientHandOver() override;

    // Watches the configured file from now on (again, after the
    // configuration changed); the file is taken at once when it is there.
    void watchConfiguredFile();
    // Reads one hand-over file (also "lyr --gdt FILE"); false when it was
    // not taken. removeAfter: the file is removed once it was read.
    bool take(const QString &file, bool removeAfter = true);

    // The stored patient of the hand-over record: found by the practice's
    // number, else by the similar-patient rules, else stored as new.
    static int storedPatientFor(Database &db, Patient &handedOver);

Q_SIGNALS:
    // A hand-over was read: the patient now current, or -1 with the reason.
    void handedOver(int patient, const QString &problem);

private:
    void check();
    void report(const QString &file, const QString &problem);

    LyrMainForm &m_window;
    QFileSystemWatcher *m_watcher = nullptr;
    QTimer *m_poll = nullptr;
    QString m_file;
    bool m_taking = false;
};

} // namespace lyr
