/*
 * Implements the patient entry dialog, the dialog for choosing a similar stored patient, and
 * executePatientEntry, which runs the entry dialog. PatientEntryForm keeps its own copy of the
 * edited patient and fills its fields from that copy, from a GDT file, or from a card read on a
 * worker thread. writeTo lays the fields back over the copy. On OK, a new patient (ID -1) with a
 * registry is compared with similar stored patients. If one is chosen in SelectPatientForm, it is
 * locked there, and the entry form keeps a record with its ID that it unlocks on destruction
 * unless handOverLock has given it to the caller.
 */
#include "PatientEntryForm.h"

#include "gdt/GdtFile.h"
#include "gdt/GdtImport.h"
#include "platform/CardReader.h"
#include "platform/LyrError.h"
#include "platform/MessageFormat.h"
#include "platform/OleDate.h"
#include "platform/ui/MessageDialog.h"
#include "records/DatabaseErrors.h"
#include "records/Patient.h"
#include "records/PatientText.h"
#include "records/ui/Notice.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

namespace lyr {

namespace {

// Field lengths as the patient table stores them.
constexpr int kLastNameLength = 30;
constexpr int kFirstNameLength = 20;
constexpr int kDateLength = 10;
constexpr int kStreetLength = 30;
constexpr int kZipCodeLength = 5;
constexpr int kCityLength = 24;
constexpr int kInsuranceLength = 28;
constexpr int kInsuranceIdLength = 20;

// Returns an empty text when the patient has no date of birth; otherwise the stored OLE date is
// converted and formatted by patienttext.
QString dateText(const Patient &p)
{
    return p.HasDateOfBirth ? patienttext::formatDate(oledate::toDate(p.DateOfBirth)) : QString();
}

} // namespace

// --- the entry dialog ------------------------------------------------------------------

PatientEntryForm::PatientEntryForm(const Patient &patient, const QString &gdtImportFile,
                                   PatientEntryContext context, QWidget *parent)
    : QDialog(parent)
    , m_patient(std::make_unique<Patient>(patient.registry()))
    , m_gdtImportFile(gdtImportFile)
    , m_context(std::move(context))
{
    setObjectName(QStringLiteral("PatientEntryForm"));
    auto *layout = new QVBoxLayout(this);

    auto *name = new QGroupBox(QStringLiteral(" Name "), this);
    auto *nameLayout = new QFormLayout(name);
    // The name, street, city and insurance edits capitalise their text as it is typed; the date,
    // ZIP code and insurance number edits take it as it is.
    m_lastName = addEdit(QStringLiteral("edtLastName"), kLastNameLength, true);
    m_firstName = addEdit(QStringLiteral("edtFirstName"), kFirstNameLength, true);
    nameLayout->addRow(QStringLiteral("&Nachname:"), m_lastName);
    nameLayout->addRow(QStringLiteral("&Vorname:"), m_firstName);
    auto *gender = new QGroupBox(QStringLiteral(" &Geschlecht"), name);
    gender->setObjectName(QStringLiteral("rgGender"));
    auto *genderLayout = new QHBoxLayout(gender);
    m_male = new QRadioButton(QStringLiteral("männlich"), gender);
    m_female = new QRadioButton(QStringLiteral("weiblich"), gender);
    m_male->setChecked(true);
    genderLayout->addWidget(m_male);
    genderLayout->addWidget(m_female);
    nameLayout->addRow(gender);
    m_dateOfBirth = addEdit(QStringLiteral("edtDOB"), kDateLength, false);
    nameLayout->addRow(QStringLiteral("Geburts&datum:"), m_dateOfBirth);
    layout->addWidget(name);

    auto *address = new QGroupBox(QStringLiteral(" Anschrift "), this);
    auto *addressLayout = new QFormLayout(address);
    m_street = addEdit(QStringLiteral("edtStreet"), kStreetLength, true);
    addressLayout->addRow(QStringLiteral("&Strasse:"), m_street);
    m_zipCode = addEdit(QStringLiteral("edtZIPCode"), kZipCodeLength, false);
    m_city = addEdit(QStringLiteral("edtCity"), kCityLength, true);
    auto *place = new QHBoxLayout;
    place->addWidget(m_zipCode, 1);
    place->addWidget(m_city, 4);
    addressLayout->addRow(QStringLiteral("&PLZ / Ort:"), place);
    layout->addWidget(address);

    auto *insurance = new QGroupBox(QStringLiteral(" Versicherung "), this);
    auto *insuranceLayout = new QFormLayout(insurance);
    m_insurance = addEdit(QStringLiteral("edtInsurance"), kInsuranceLength, true);
    m_insuranceId = addEdit(QStringLiteral("edtInsuranceID"), kInsuranceIdLength, false);
    insuranceLayout->addRow(QStringLiteral("&Krankenversicherung:"), m_insurance);
    insuranceLayout->addRow(QStringLiteral("V&ersicherungsnummer:"), m_insuranceId);
    layout->addWidget(insurance);

    auto *buttons = new QHBoxLayout;
    m_readCard = new QPushButton(QStringLiteral("KVKarte lesen"), this);
    m_readCard->setObjectName(QStringLiteral("btnReadCard"));
    m_importGdt = new QPushButton(QStringLiteral("GDT-Datei lesen"), this);
    m_importGdt->setObjectName(QStringLiteral("btnImportGDT"));
    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("btnOK"));
    ok->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("Abbrechen"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    // The two action buttons lose auto-default, so having focus never makes Enter press them
    // instead of OK.
    for (QPushButton *b : {m_readCard, m_importGdt})
        b->setAutoDefault(false);
    buttons->addWidget(m_readCard);
    buttons->addWidget(m_importGdt);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);

    connect(ok, &QPushButton::clicked, this, &PatientEntryForm::accept);
    connect(cancel, &QPushButton::clicked, this, &PatientEntryForm::reject);
    connect(m_readCard, &QPushButton::clicked, this, &PatientEntryForm::readCard);
    // A LyrError from the import is shown as an error notice, and the dialog stays open with its
    // fields as they were before the failing call.
    connect(m_importGdt, &QPushButton::clicked, this, [this] {
        try {
            importGdt();
        } catch (const LyrError &error) {
            showNotice(this, MessageType::Error, error.message(), QStringLiteral("GdtImportError"));
        }
    });
    // Each time the date field loses focus or Enter is pressed, the date is checked.
    connect(m_dateOfBirth, &QLineEdit::editingFinished, this, &PatientEntryForm::checkDate);
    // m_patient was built empty on the given patient's registry; fill copies the values into it
    // and into the fields. It runs after every edit exists, and updateButtons runs after the card
    // button exists.
    fill(patient);
    updateButtons();
    if (!m_context.cardReader && m_context.laterCardReader) {
        // The reader's start is still under way: the button follows once it
        // has ended.
        auto *waitForReader = new QTimer(this);
        // Every 100 ms the timer asks laterCardReader for the reader, until one comes back. It
        // then stops and enables the card button. As a child of the dialog, the timer ends with
        // the dialog.
        waitForReader->setInterval(100);
        connect(waitForReader, &QTimer::timeout, this, [this, waitForReader] {
            m_context.cardReader = m_context.laterCardReader();
            if (!m_context.cardReader)
                return;
            waitForReader->stop();
            updateButtons();
        });
        waitForReader->start();
    }
}

// Only a similar patient chosen on OK and not handed over with handOverLock is still held here. A
// failed unlock is logged rather than thrown out of the destructor.
PatientEntryForm::~PatientEntryForm()
{
    if (!m_chosen)
        return;
    try {
        m_chosen->unlock();
    } catch (const LyrError &error) {
        qWarning("Chosen patient not unlocked: %s", qPrintable(error.message()));
    }
}

// Returns whether a chosen patient was held. After the reset, the destructor finds nothing to
// unlock.
bool PatientEntryForm::handOverLock()
{
    // Only the object goes; its lock is the caller's now.
    const bool held = m_chosen != nullptr;
    m_chosen.reset();
    return held;
}

QLineEdit *PatientEntryForm::addEdit(const QString &name, int maxLength, bool capitalise)
{
    auto *edit = new QLineEdit(this);
    edit->setObjectName(name);
    edit->setMaxLength(maxLength);
    if (capitalise) {
        // Setting the text re-emits the signal; the rule leaves its own
        // result as it is, so it ends there.
        connect(edit, &QLineEdit::textChanged, edit, [edit](const QString &text) {
            const QString capital = patienttext::capitalised(text);
            if (capital != text)
                edit->setText(capital);
        });
    }
    return edit;
}

void PatientEntryForm::updateButtons()
{
    // The button is enabled only while no read runs, a reader exists, and the reader reports
    // itself available.
    m_readCard->setEnabled(!m_cardBusy && m_context.cardReader &&
                           m_context.cardReader->isAvailable());
}

void PatientEntryForm::fill(const Patient &patient)
{
    // All of the patient's values are taken, including those that have no field, such as the ID.
    // writeTo later starts from them.
    m_patient->assign(patient);
    m_lastName->setText(patient.LastName);
    m_firstName->setText(patient.FirstName);
    (patient.SexMale ? m_male : m_female)->setChecked(true);
    // A patient without a date of birth clears the field: a date typed for
    // someone else must not stay with this patient.
    m_dateOfBirth->setText(dateText(patient));
    m_street->setText(patient.Street);
    m_zipCode->setText(patient.ZipCode);
    m_city->setText(patient.City);
    m_insurance->setText(patient.Insurance);
    m_insuranceId->setText(patient.AdditionalID);
}

// Only text fields are set. Sex and m_patient stay as they were, and the card's date text is
// checked like a typed one when the field or OK is confirmed.
void PatientEntryForm::fillFromCard(const CardRecord &card)
{
    m_insurance->setText(card.insurance);
    m_insuranceId->setText(card.insuranceId);
    m_firstName->setText(card.firstName);
    m_lastName->setText(card.lastName);
    m_dateOfBirth->setText(card.dateOfBirth);
    m_street->setText(card.street);
    m_zipCode->setText(card.zipCode);
    m_city->setText(card.city);
}

void PatientEntryForm::writeTo(Patient &patient) const
{
    // Values without a field come from m_patient. A date text that is empty or fails to parse
    // against today leaves HasDateOfBirth false and DateOfBirth 0.
    patient.assign(*m_patient);
    patient.LastName = m_lastName->text();
    patient.FirstName = m_firstName->text();
    patient.SexMale = m_male->isChecked();
    patient.Street = m_street->text();
    patient.ZipCode = m_zipCode->text();
    patient.City = m_city->text();
    patient.Insurance = m_insurance->text();
    patient.AdditionalID = m_insuranceId->text();
    const std::optional<QDate> date =
        patienttext::parseDate(m_dateOfBirth->text(), m_context.today());
    patient.HasDateOfBirth = date.has_value();
    patient.DateOfBirth = date ? oledate::fromDate(*date) : 0;
}

void PatientEntryForm::importGdt()
{
    // Does nothing when no GDT file is set or the file does not exist.
    if (m_gdtImportFile.isEmpty() || !QFileInfo::exists(m_gdtImportFile))
        return;
    m_importGdt->setEnabled(false);
    // The guard's destructor re-enables the button on every way out, including an exception from
    // readFile or GDTToPatient that the button's handler then catches.
    struct Enable
    {
        QPushButton *button;
        ~Enable() { button->setEnabled(true); }
    } enable{m_importGdt};
    const std::unique_ptr<Patient> imported = GDTToPatient(gdt::readFile(m_gdtImportFile));
    // The edited patient stays the one being edited: its number is kept.
    const int32_t id = m_patient->ID;
    // fill replaces every value of m_patient with the imported ones, and the saved ID is then put
    // back. Editing patient 17 therefore stays patient 17 whatever number the file brings.
    fill(*imported);
    m_patient->ID = id;
}

void PatientEntryForm::readCard()
{
    // The busy flag rejects a second read while one runs. It is set here on the dialog's thread
    // and cleared on the same thread when the result is delivered.
    CardReader *reader = m_context.cardReader;
    if (!reader || !reader->isAvailable() || m_cardBusy)
        return;
    m_cardBusy = true;
    updateButtons();
    // A reader may wait for a card to be put in: the window stays alive
    // meanwhile, and a result that comes after the dialog closed is dropped.
    QPointer<PatientEntryForm> self(this);
    // The reader is called on the worker thread. The result is posted back as a queued call to the
    // application object's thread, where the QPointer tells whether the dialog still exists. The
    // thread deletes itself once it has finished.
    QThread *worker = QThread::create([reader, self] {
        const std::optional<QByteArray> record = reader->readCard();
        QMetaObject::invokeMethod(
            qApp,
            [self, record] {
                if (!self)
                    return;
                self->m_cardBusy = false;
                self->updateButtons();
                if (record)
                    self->fillFromCard(decodeCardRecord(*record));
                Q_EMIT self->cardReadFinished(record.has_value());
            },
            Qt::QueuedConnection);
    });
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
}

// Showing a message box takes focus from the field, which would emit editingFinished again;
// m_checkingDate stops that nested check. m_closing skips the check while OK or Cancel closes the
// dialog.
void PatientEntryForm::checkDate()
{
    if (m_checkingDate || m_closing)
        return;
    m_checkingDate = true;
    const bool ok = dateAcceptable();
    m_checkingDate = false;
    if (!ok) {
        // Enter in the field reports the date and then presses OK: the
        // report just made is the answer to that as well.
        m_dateJustRefused = true;
        // The zero-delay timer clears the flag on the next pass of the event loop, so only the OK
        // press caused by the same Enter is swallowed.
        QTimer::singleShot(0, this, [this] { m_dateJustRefused = false; });
    }
}

bool PatientEntryForm::dateAcceptable()
{
    const QString text = m_dateOfBirth->text();
    // An empty field means no date of birth. A text the user has already chosen to ignore is not
    // reported again.
    if (text.isEmpty() || text == m_acknowledgedDate)
        return true;
    const QDate today = m_context.today();
    const std::optional<QDate> date = patienttext::parseDate(text, today);
    QString problem;
    // A text that cannot be parsed gives kInvalidDate. A parsed date later than today gives
    // kFutureDate. Both messages quote the text as typed.
    if (!date)
        problem = formatMessage(kInvalidDate, {text});
    else if (*date > today)
        problem = formatMessage(kFutureDate, {text});
    if (problem.isEmpty())
        return true;
    Message m;
    m.type = MessageType::Error;
    m.text = problem;
    m.buttons = QMessageBox::Ok | QMessageBox::Ignore;
    m.defaultButton = QMessageBox::Ok;
    m.objectName = QStringLiteral("DateProblem");
    // Ignore accepts the text and remembers it. OK puts the cursor back in the field with the text
    // selected for correcting.
    if (showMessage(this, m) == QMessageBox::Ignore) {
        m_acknowledgedDate = text;
        return true;
    }
    m_dateOfBirth->setFocus();
    m_dateOfBirth->selectAll();
    return false;
}

void PatientEntryForm::accept()
{
    // A last name is required; without one the dialog stays open with the cursor in that field.
    if (m_lastName->text().isEmpty()) {
        showNotice(this, MessageType::Error, kNoLastName, QStringLiteral("NoLastName"));
        m_lastName->setFocus();
        return;
    }
    if (m_dateJustRefused)
        return;
    // The flag keeps the editingFinished that the message box may cause from starting a second
    // check inside this one.
    m_checkingDate = true;
    const bool dateOk = dateAcceptable();
    m_checkingDate = false;
    if (!dateOk)
        return;
    // Only a new patient (ID -1) that has a registry is searched. The probe carries the typed
    // values, so findSimilar compares what is on the form.
    if (m_patient->ID == -1 && m_patient->registry()) {
        Patient probe(m_patient->registry());
        writeTo(probe);
        const std::vector<std::unique_ptr<Patient>> similar = probe.findSimilar();
        if (!similar.empty()) {
            // The selection starts at the first similar patient and opens 48 pixels right of and
            // below this dialog's corner.
            SelectPatientForm select(similar, 0, this);
            select.move(frameGeometry().topLeft() + QPoint(48, 48));
            if (select.exec() == QDialog::Accepted) {
                // The stored patient is shown, locked from now on; a second
                // OK takes it.
                const Patient &chosen = *similar.at(size_t(select.index()));
                // The held record has only the chosen patient's registry and ID, which is all the
                // later unlock needs. A previously chosen patient is unlocked first, so at most
                // one stays held. fill then loads the stored patient with its ID, so the second OK
                // finds an ID other than -1, skips the search and closes.
                auto held = std::make_unique<Patient>(chosen.registry());
                held->ID = chosen.ID;
                select.takeOverLock();
                if (m_chosen)
                    m_chosen->unlock();
                m_chosen = std::move(held);
                fill(chosen);
                return;
            }
        }
    }
    // Set before closing, so the focus change while the dialog closes does not start a date check.
    m_closing = true;
    QDialog::accept();
}

void PatientEntryForm::reject()
{
    m_closing = true;
    QDialog::reject();
}

// --- the selection of a similar patient ----------------------------------------------

SelectPatientForm::SelectPatientForm(const std::vector<std::unique_ptr<Patient>> &patients,
                                     int index, QWidget *parent)
    : QDialog(parent)
    , m_patients(patients)
{
    setObjectName(QStringLiteral("SelectPatientForm"));
    setWindowTitle(QStringLiteral("Probandendaten verwenden"));
    auto *layout = new QVBoxLayout(this);
    auto *text =
        new QLabel(QString(kText).replace(QStringLiteral("\r\n"), QStringLiteral("\n")), this);
    layout->addWidget(text);
    m_list = new QComboBox(this);
    m_list->setObjectName(QStringLiteral("cbPatients"));
    auto *listLabel = new QLabel(QStringLiteral("ähnliche &Einträge"), this);
    listLabel->setBuddy(m_list);
    layout->addWidget(listLabel);
    layout->addWidget(m_list);
    auto *group = new QGroupBox(QStringLiteral(" Probandendaten "), this);
    auto *groupLayout = new QVBoxLayout(group);
    // The four labels show name, date of birth, address and insurance, and showPatient rewrites
    // them for each selection.
    for (int i = 0; i < 4; ++i) {
        m_labels[i] = new QLabel(group);
        m_labels[i]->setObjectName(QStringLiteral("lblPatient%1").arg(i));
        groupLayout->addWidget(m_labels[i]);
    }
    layout->addWidget(group);
    auto *buttons = new QHBoxLayout;
    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("btnOK"));
    ok->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("Abbrechen"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &SelectPatientForm::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // Each entry reads "last name first name date of birth", with an empty date when none is
    // stored.
    for (const auto &p : patients)
        m_list->addItem(
            formatMessage(QStringLiteral("%s %s %s"), {p->LastName, p->FirstName, dateText(*p)}));
    // Connected after filling: the box reports its first item while it fills.
    m_list->setCurrentIndex(index);
    connect(m_list, &QComboBox::currentIndexChanged, this, &SelectPatientForm::showPatient);
    // The connection came after the index was set, so the first patient is shown by this direct
    // call.
    showPatient(m_list->currentIndex());
}

// Unlocks the patient that accept locked, unless none was locked (m_locked below 0). A failure is
// logged, not thrown.
SelectPatientForm::~SelectPatientForm()
{
    if (m_locked < 0)
        return;
    try {
        m_patients.at(size_t(m_locked))->unlock();
    } catch (const LyrError &error) {
        qWarning("Chosen patient not unlocked: %s", qPrintable(error.message()));
    }
}

int SelectPatientForm::index() const
{
    return m_list->currentIndex();
}

void SelectPatientForm::showPatient(int index)
{
    // An index out of range, such as -1 from an empty box, leaves the labels as they are.
    if (index < 0 || size_t(index) >= m_patients.size())
        return;
    const Patient &p = *m_patients.at(size_t(index));
    m_labels[0]->setText(formatMessage(QStringLiteral("Name: %s %s"), {p.LastName, p.FirstName}));
    m_labels[1]->setText(formatMessage(QStringLiteral("Geburtsdatum: %s"), {dateText(p)}));
    m_labels[2]->setText(
        formatMessage(QStringLiteral("Adresse: %s %s %s"), {p.Street, p.ZipCode, p.City}));
    m_labels[3]->setText(
        formatMessage(QStringLiteral("Versicherung: %s %s"), {p.Insurance, p.AdditionalID}));
}

void SelectPatientForm::accept()
{
    const int i = index();
    // OK with nothing selected does nothing and the dialog stays open.
    if (i < 0 || size_t(i) >= m_patients.size())
        return;
    // The chosen patient is locked from here on: nobody takes it before it is
    // stored. Only another workstation's lock refuses; the patient shown here
    // may be chosen.
    Patient &chosen = *m_patients.at(size_t(i));
    // The inner handler takes only ERecordLockFailed and names the lock's holder, or "?" if the
    // name is empty. Any other LyrError, from lock or from getLockInfo, reaches the outer handler
    // as an error notice. In both cases the dialog stays open.
    try {
        try {
            chosen.lock();
        } catch (const ERecordLockFailed &) {
            QString holder = chosen.getLockInfo().UserName;
            showNotice(this, MessageType::Information,
                       formatMessage(patienttext::kLoadRefused,
                                     {holder.isEmpty() ? QStringLiteral("?") : holder}),
                       QStringLiteral("LoadRefused"));
            return;
        }
    } catch (const LyrError &error) {
        showNotice(this, MessageType::Error, error.message(), QStringLiteral("LockFailed"));
        return;
    }
    // The index is recorded only after a successful lock, so the destructor unlocks only what this
    // dialog locked.
    m_locked = i;
    QDialog::accept();
}

// On Cancel it returns false and leaves the patient untouched. The form lives on the stack and is
// destroyed on return.
bool executePatientEntry(QWidget *parent, Patient &patient, const QString &caption, QPoint position,
                         const QString &gdtImportFile, PatientEntryContext context)
{
    PatientEntryForm form(patient, gdtImportFile, std::move(context), parent);
    form.setWindowTitle(caption);
    form.move(position);
    if (form.exec() != QDialog::Accepted)
        return false;
    // The fields are written before the lock is handed over. Without handOverLock, the form's
    // destructor would unlock the chosen patient as this function returns.
    form.writeTo(patient);
    form.handOverLock();
    return true;
}

} // namespace lyr
