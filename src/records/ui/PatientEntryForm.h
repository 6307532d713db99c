#pragma once

#include <QDate>
#include <QDialog>
#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace lyr {

class CardReader;
class Patient;
struct CardRecord;

// What the patient entry needs from outside besides the patient: today's
// date (for the two-digit years and "in the future"), and the card reader,
// when there is one.
struct PatientEntryContext
{
    std::function<QDate()> today = [] { return QDate::currentDate(); };
    CardReader *cardReader = nullptr;
    // Without a reader yet: asked now and then while the dialog is open, for
    // a reader whose start is still under way (nullptr until it has ended).
    std::function<CardReader *()> laterCardReader;
};

// The dialog in which a patient's personal data are entered or changed. It
// works on a private copy of the patient and writes it back only through
// writeTo(). For a new patient, OK first looks for stored patients that may
// be the same person and offers them (SelectPatientForm).
class PatientEntryForm : public QDialog
{
    Q_OBJECT
public:
    PatientEntryForm(const Patient &patient, const QString &gdtImportFile,
                     PatientEntryContext context, QWidget *parent = nullptr);
    ~PatientEntryForm() override;

    static inline const QString kNoLastName =
        QStringLiteral("Der Proband kann ohne Nachnamen\r\nnicht aufgenommen werden");
    static inline const QString kInvalidDate = QStringLiteral("%s ist kein gültiges Datum");
    static inline const QString kFutureDate = QStringLiteral("%s liegt in der Zukunft");

    // The controls into the patient (with the private copy's ID and
    // external number).
    void writeTo(Patient &patient) const;
    // The controls from the patient (the private copy becomes that patient).
    void fill(const Patient &patient);
    // Card fields into the controls.
    void fillFromCard(const CardRecord &card);
    // "GDT-Datei lesen": the practice software's patient into the controls,
    // keeping the ID of the patient being edited.
    void importGdt();
    void readCard();

    void accept() override;
    void reject() override;

    // The stored patient chosen among the similar ones stays locked from the
    // choice on; the dialog gives the lock back when it goes, unless it was
    // handed on to the caller here (true when there was one).
    bool handOverLock();

Q_SIGNALS:
    // A card read has ended (filled or not).
    void cardReadFinished(bool filled);

private:
    QLineEdit *addEdit(const QString &name, int maxLength, bool capitalise);
    void checkDate();
    // False when the user chose to correct the date (the dialog stays open).
    bool dateAcceptable();
    void updateButtons();

    std::unique_ptr<Patient> m_patient; // the private copy
    std::unique_ptr<Patient> m_chosen;  // the chosen stored patient, locked
    QString m_gdtImportFile;
    PatientEntryContext m_context;
    QLineEdit *m_lastName = nullptr;
    QLineEdit *m_firstName = nullptr;
    QRadioButton *m_male = nullptr;
    QRadioButton *m_female = nullptr;
    QLineEdit *m_dateOfBirth = nullptr;
    QLineEdit *m_street = nullptr;
    QLineEdit *m_zipCode = nullptr;
    QLineEdit *m_city = nullptr;
    QLineEdit *m_insurance = nullptr;
    QLineEdit *m_insuranceId = nullptr;
    QPushButton *m_readCard = nullptr;
    QPushButton *m_importGdt = nullptr;
    QString m_acknowledgedDate; // a date text the user kept with "Ignorieren"
    bool m_checkingDate = false;
    bool m_dateJustRefused = false;
    bool m_closing = false;
    bool m_cardBusy = false;
};

// "Probandendaten verwenden": stored patients that may be the one being
// entered. OK takes the chosen patient's lock and is refused while another
// workstation holds it.
class SelectPatientForm : public QDialog
{
    Q_OBJECT
public:
    SelectPatientForm(const std::vector<std::unique_ptr<Patient>> &patients, int index,
                      QWidget *parent = nullptr);
    // Gives the lock of an accepted choice back unless it was taken over.
    ~SelectPatientForm() override;
    int index() const;
    void accept() override;
    // The lock taken with OK goes to the caller.
    void takeOverLock() { m_locked = -1; }

    static inline const QString kText =
        QStringLiteral("Es wurden ähnliche Datensätze gefunden.\r\nMöglicherweise wurde der "
                       "Proband  schon früher aufgenommen.");

private:
    void showPatient(int index);

    const std::vector<std::unique_ptr<Patient>> &m_patients;
    QComboBox *m_list = nullptr;
    QLabel *m_labels[4] = {};
    int m_locked = -1; // the index whose lock OK took
};

// Runs the dialog on the patient; on OK the patient holds what was entered
// (ID -1 still for a new patient, a stored patient's ID when one was chosen).
// A stored patient chosen among the similar ones comes back locked, so no
// other workstation takes it before the caller has stored it; the caller
// gives that lock back.
bool executePatientEntry(QWidget *parent, Patient &patient, const QString &caption, QPoint position,
                         const QString &gdtImportFile, PatientEntryContext context = {});

} // namespace lyr
