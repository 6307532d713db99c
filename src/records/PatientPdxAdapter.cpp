/*
 * Stores and reads patients through the SQL connection, keeping each patient's row in the name key
 * table and the record locks in step with it. Writes run in transactions that also write or remove
 * the name key, and update and delete consult the record locks. Lists come in name key order
 * either from a join with the stored keys, refreshed by catchUp when a higher patient number
 * appears, or, when the keys cannot be kept, from every patient sorted in memory by
 * allInListOrder. findSimilar searches by number, then insurance number, then last name key with
 * first name and birth date sifted.
 */
#include "Connection.h"
#include "DatabaseErrors.h"
#include "Exam.h"
#include "LockedWrite.h"
#include "NameKey.h"
#include "Patient.h"
#include "PatientNameKeys.h"
#include "PdxAdapters.h"
#include "RecordLocks.h"
#include "StoredFields.h"
#include "platform/Assert.h"

#include <QSqlQuery>
#include <algorithm>

namespace lyr {

namespace {

// Eleven columns read by readPatient in this order; the date is cast to text and parsed by
// dateFromStoredText.
const QString kPatientColumns = QStringLiteral(
    "p.\"PATIENT ID\", p.\"PATIENT LAST NAME\", p.\"PATIENT FIRST NAME\", p.\"PATIENT SEX MALE\", "
    "CAST(p.\"PATIENT DATE OF BIRTH\" AS TEXT), p.\"PATIENT STREET\", p.\"PATIENT ZIPCODE\", "
    "p.\"PATIENT CITY\", "
    "p.\"PATIENT INSURANCE\", p.\"PATIENT ADDITIONAL ID\", p.\"PATIENT EXTERNAL ID\"");
// Also the index of the first column a query adds after these, such as the stored key columns or
// the highest patient number.
constexpr int kPatientColumnCount = 11;

void readPatient(const RowReader &r, Patient &p)
{
    p.ID = r.toInt(0);
    p.LastName = r.text(1);
    p.FirstName = r.text(2);
    p.SexMale = r.toBool(3);
    // A NULL date clears HasDateOfBirth and leaves DateOfBirth at 0.
    p.HasDateOfBirth = !r.isNull(4);
    p.DateOfBirth = p.HasDateOfBirth ? dateFromStoredText(r.text(4)) : 0;
    p.Street = r.text(5);
    p.ZipCode = r.text(6);
    p.City = r.text(7);
    p.Insurance = r.text(8);
    p.AdditionalID = r.text(9);
    p.ExternalID = r.text(10);
}

Patient &asPatient(DbPersistent &object)
{
    auto *p = dynamic_cast<Patient *>(&object);
    // Anything but a Patient is refused through LYR_ASSERT, given a throw of EDatabaseError.
    LYR_ASSERT(p, throw EDatabaseError(QStringLiteral("Kein Proband.")));
    return *p;
}

} // namespace

// --- patients -------------------------------------------------------------------

PatientPdxAdapter::PatientPdxAdapter(Connection &connection, RecordLocks &locks,
                                     PatientNameKeys &keys, AdapterRegistry &registry)
    : m_connection(connection)
    , m_locks(locks)
    , m_keys(keys)
    , m_registry(registry)
{}

std::unique_ptr<Patient> PatientPdxAdapter::newPatient() const
{
    return std::make_unique<Patient>(&m_registry);
}

bool PatientPdxAdapter::exists(int32_t id)
{
    // True when the query yields a row; the row itself is not read.
    return m_connection.selectFirst(
        QStringLiteral("SELECT 1 FROM \"PATIENT\" WHERE \"PATIENT ID\" = ?"), {id},
        [](const RowReader &) {});
}

void PatientPdxAdapter::load(DbPersistent &object)
{
    Patient &p = asPatient(object);
    // An unknown number yields no row and leaves the object as it was.
    m_connection.selectFirst(QStringLiteral("SELECT ") + kPatientColumns +
                                 QStringLiteral(" FROM \"PATIENT\" p WHERE p.\"PATIENT ID\" = ?"),
                             {p.ID}, [&](const RowReader &r) { readPatient(r, p); });
}

void PatientPdxAdapter::insert(DbPersistent &object)
{
    Patient &p = asPatient(object);
    m_connection.transaction([&] {
        std::optional<int32_t> stored;
        // RETURNING gives the number the database assigned; the last name is cut to its field size
        // but never turned into NULL, other text goes through textOrNull.
        m_connection.selectFirst(
            QStringLiteral(
                "INSERT INTO \"PATIENT\" (\"PATIENT LAST NAME\", \"PATIENT FIRST NAME\", \"PATIENT "
                "SEX MALE\", \"PATIENT DATE OF BIRTH\", \"PATIENT STREET\", \"PATIENT ZIPCODE\", "
                "\"PATIENT CITY\", \"PATIENT INSURANCE\", \"PATIENT ADDITIONAL ID\", \"PATIENT "
                "EXTERNAL ID\") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING \"PATIENT ID\""),
            {p.LastName.left(fieldsize::LastName), textOrNull(p.FirstName, fieldsize::FirstName),
             p.SexMale,
             p.HasDateOfBirth ? storedDate(p.DateOfBirth)
                              : QVariant(QMetaType::fromType<QString>()),
             textOrNull(p.Street, fieldsize::Street), textOrNull(p.ZipCode, fieldsize::ZipCode),
             textOrNull(p.City, fieldsize::City), textOrNull(p.Insurance, fieldsize::Insurance),
             textOrNull(p.AdditionalID, fieldsize::AdditionalID),
             textOrNull(p.ExternalID, fieldsize::ExternalID)},
            [&](const RowReader &r) { stored = r.toInt(0); });
        // No returned row throws inside the transaction, before the key is written or p.ID
        // changed.
        if (!stored)
            throw EDatabaseError(QStringLiteral("Der Proband wurde nicht gespeichert."));
        const int32_t id = *stored;
        // The key uses the same truncated names as the row, so it matches what is stored.
        m_keys.write(id, p.LastName.left(fieldsize::LastName),
                     p.FirstName.left(fieldsize::FirstName));
        // p.ID changes only once row and key are written; a throw leaves it as the caller set it,
        // -1 for a new patient.
        p.ID = id;
    });
}

void PatientPdxAdapter::update(DbPersistent &object)
{
    Patient &p = asPatient(object);
    // Last name and sex are always written, the date of birth only when there
    // is one, other text only when not empty: an empty value keeps the stored one.
    static const QString sql = QStringLiteral(
        "UPDATE \"PATIENT\" SET \"PATIENT LAST NAME\" = ?, \"PATIENT SEX MALE\" = ?, "
        "\"PATIENT DATE OF BIRTH\" = COALESCE(?, \"PATIENT DATE OF BIRTH\"), "
        "\"PATIENT FIRST NAME\" = COALESCE(?, \"PATIENT FIRST NAME\"), "
        "\"PATIENT STREET\" = COALESCE(?, \"PATIENT STREET\"), "
        "\"PATIENT ZIPCODE\" = COALESCE(?, \"PATIENT ZIPCODE\"), "
        "\"PATIENT CITY\" = COALESCE(?, \"PATIENT CITY\"), "
        "\"PATIENT INSURANCE\" = COALESCE(?, \"PATIENT INSURANCE\"), "
        "\"PATIENT ADDITIONAL ID\" = COALESCE(?, \"PATIENT ADDITIONAL ID\"), "
        "\"PATIENT EXTERNAL ID\" = COALESCE(?, \"PATIENT EXTERNAL ID\") "
        "WHERE \"PATIENT ID\" = ?");
    m_connection.transaction([&] {
        // A missing date binds a NULL string so COALESCE keeps the stored date; the patient number
        // is bound last for the WHERE clause.
        writeLocked(m_connection, m_locks, kPatientTableId, p.ID, sql,
                    {p.LastName.left(fieldsize::LastName), p.SexMale,
                     p.HasDateOfBirth ? storedDate(p.DateOfBirth)
                                      : QVariant(QMetaType::fromType<QString>()),
                     textOrNull(p.FirstName, fieldsize::FirstName),
                     textOrNull(p.Street, fieldsize::Street),
                     textOrNull(p.ZipCode, fieldsize::ZipCode), textOrNull(p.City, fieldsize::City),
                     textOrNull(p.Insurance, fieldsize::Insurance),
                     textOrNull(p.AdditionalID, fieldsize::AdditionalID),
                     textOrNull(p.ExternalID, fieldsize::ExternalID), p.ID},
                    [&] { return exists(p.ID); });
        // The key follows the stored names (an update may keep the stored first name).
        QString last, first;
        m_connection.selectFirst(QStringLiteral("SELECT \"PATIENT LAST NAME\", \"PATIENT FIRST "
                                                "NAME\" FROM \"PATIENT\" WHERE \"PATIENT ID\" = ?"),
                                 {p.ID}, [&](const RowReader &r) {
                                     last = r.text(0);
                                     first = r.text(1);
                                 });
        // Example: with FirstName empty the stored first name stays, so the key is built from that
        // and not from an empty name.
        m_keys.write(p.ID, last, first);
    });
}

void PatientPdxAdapter::deleteRecord(DbPersistent &object)
{
    const int32_t id = asPatient(object).ID;
    std::vector<int32_t> exams;
    // One transaction: a patient never survives with only some of its exams,
    // and no workstation starts viewing one of them meanwhile.
    m_connection.transaction([&] {
        // A patient already gone ends the transaction without error; afterwards only this
        // workstation's lock on the number is forgotten.
        if (!exists(id))
            return;
        // Another workstation viewing the patient's personal data stops the delete before anything
        // is removed.
        if (const std::optional<QString> holder =
                m_locks.otherHolderInTransaction(kPatientTableId, id))
            throw EPdxRecordLocked(
                QStringLiteral("Ein Löschen der persönlichen Daten dieses Probanden\r\nist zur "
                               "Zeit nicht möglich, da sie im Moment an einem anderen\r\n"
                               "Arbeitsplatz von %1 eingesehen werden")
                    .arg(*holder));
        // Exam numbers are gathered first, both to check each exam's lock and to forget this
        // workstation's exam locks after the transaction.
        m_connection.select(QStringLiteral("SELECT \"EXAM ID\" FROM \"Exam\" WHERE \"PATIENT "
                                           "ID\" = ? ORDER BY \"EXAM ID\""),
                            {id}, [&](const RowReader &r) {
                                exams.push_back(r.toInt(0));
                                return true;
                            });
        for (const int32_t exam : exams)
            if (const std::optional<QString> holder =
                    m_locks.otherHolderInTransaction(kExamTableId, exam))
                throw EPdxRecordLocked(
                    QStringLiteral("Ein Löschen dieses Probanden ist zur Zeit\r\nnicht möglich, "
                                   "da seine Untersuchung %1 im Moment an einem anderen\r\n"
                                   "Arbeitsplatz von %2 eingesehen wird")
                        .arg(exam)
                        .arg(*holder));
        // Exams go first, then the key, then the patient row, all in the one transaction.
        m_connection.run(QStringLiteral("DELETE FROM \"Exam\" WHERE \"PATIENT ID\" = ?"), {id})
            .finish();
        m_keys.remove(id);
        m_connection.run(QStringLiteral("DELETE FROM \"PATIENT\" WHERE \"PATIENT ID\" = ?"), {id})
            .finish();
    });
    // This workstation's own locks on what is gone are given back.
    for (const int32_t exam : exams)
        m_locks.forget(kExamTableId, exam);
    // Runs after the transaction, for the exams found inside it and the patient itself.
    m_locks.forget(kPatientTableId, id);
}

int PatientPdxAdapter::recordCount()
{
    int n = 0;
    // COUNT(*) always yields one row.
    m_connection.selectFirst(QStringLiteral("SELECT COUNT(*) FROM \"PATIENT\""), {},
                             [&](const RowReader &r) { n = r.toInt(0); });
    return n;
}

LockInfo PatientPdxAdapter::getLockInfo(DbPersistent &object)
{
    const int32_t id = asPatient(object).ID;
    // A lock held here is answered at once with true and an empty name, without asking the
    // database; a record that is gone gives an empty LockInfo.
    if (m_locks.holds(kPatientTableId, id))
        return {true, QString()};
    if (!exists(id))
        return {};
    return m_locks.probe(kPatientTableId, id);
}

void PatientPdxAdapter::lock(DbPersistent &object)
{
    const int32_t id = asPatient(object).ID;
    // When the lock is already held here, lock is called again without checking the row.
    if (!m_locks.holds(kPatientTableId, id) && !exists(id))
        return; // nothing to lock: the record is gone
    m_locks.lock(kPatientTableId, id);
}

void PatientPdxAdapter::unlock(DbPersistent &object)
{
    m_locks.unlock(kPatientTableId, asPatient(object).ID);
}

struct PatientPdxAdapter::Listed
{
    NameKey key;
    std::unique_ptr<Patient> patient;
};

std::vector<PatientPdxAdapter::Listed> PatientPdxAdapter::allInListOrder()
{
    std::vector<Listed> all;
    // Stored keys are joined only when of the current version; otherwise every key is computed
    // from the names.
    const bool stored = m_keys.storedKeysUsable();
    const QString sql =
        stored
            ? QStringLiteral("SELECT ") + kPatientColumns +
                  QStringLiteral(", k.\"LAST NAME KEY\", k.\"FIRST NAME KEY\", k.\"LAST NAME "
                                 "FOLDED\", k.\"FIRST NAME FOLDED\" FROM \"PATIENT\" p LEFT "
                                 "JOIN \"LYR PATIENT NAME KEY\" k ON k.\"PATIENT ID\" = "
                                 "p.\"PATIENT ID\"")
            : QStringLiteral("SELECT ") + kPatientColumns + QStringLiteral(" FROM \"PATIENT\" p");
    m_connection.select(sql, {}, [&](const RowReader &r) {
        Listed entry{{}, newPatient()};
        readPatient(r, *entry.patient);
        const int k = kPatientColumnCount;
        // A patient without a key row (NULL key column) gets its key computed like any other, so
        // it still takes its place in the list.
        entry.key = stored && !r.isNull(k)
                        ? NameKey{r.text(k), r.text(k + 1), r.text(k + 2), r.text(k + 3)}
                        : NameKey::of(entry.patient->LastName, entry.patient->FirstName);
        all.push_back(std::move(entry));
        return true;
    });
    // Equal keys are ordered by patient number, as the SQL lists end their ORDER BY with the
    // number.
    std::sort(all.begin(), all.end(), [](const Listed &a, const Listed &b) {
        if (const auto c = a.key <=> b.key; c != 0)
            return c < 0;
        return a.patient->ID < b.patient->ID;
    });
    return all;
}

std::vector<std::unique_ptr<Patient>>
PatientPdxAdapter::listInMemory(const QString &lastName, const QString &firstName, int maximum)
{
    // Only the last and first name keys bound the start; the folded parts stay empty.
    const NameKey start{NameKey::sortKey(lastName.left(fieldsize::LastName)),
                        NameKey::sortKey(firstName.left(fieldsize::FirstName)), QString(),
                        QString()};
    std::vector<std::unique_ptr<Patient>> out;
    for (Listed &entry : allInListOrder()) {
        // A negative maximum means no limit and 0 returns nothing; the count is checked before
        // each entry, so with maximum 2 the walk stops once two are taken.
        if (maximum >= 0 && int(out.size()) >= maximum)
            break;
        // Folded parts are dropped for the comparison too, so every spelling with the same keys as
        // the start is included, as the SQL row comparison does.
        if (NameKey{entry.key.last, entry.key.first, QString(), QString()} >= start)
            out.push_back(std::move(entry.patient));
    }
    return out;
}

std::vector<std::unique_ptr<Patient>> PatientPdxAdapter::findSimilar(const Patient &patient)
{
    std::vector<std::unique_ptr<Patient>> out;
    {
        // The highest number tells at once whether there is any patient and
        // whether some were stored without their keys since the last look.
        const std::optional<int32_t> highest = m_keys.highestPatientId();
        if (!highest)
            return out;
        // Its result is ignored: the searches below read only after any missing keys are added.
        m_keys.catchUp(*highest);
    }
    auto readOne = [&](const RowReader &r) {
        out.push_back(newPatient());
        readPatient(r, *out.back());
    };
    // -1 marks a new patient, which has no number to look up; a number not found falls through to
    // the insurance number.
    if (patient.ID != -1) {
        static const QString sql = QStringLiteral("SELECT ") + kPatientColumns +
                                   QStringLiteral(" FROM \"PATIENT\" p WHERE p.\"PATIENT ID\" = ?");
        m_connection.selectFirst(sql, {patient.ID}, readOne);
    }
    if (out.empty() && !patient.AdditionalID.isEmpty()) {
        // Of several patients with the same insurance number, the lowest number is taken.
        static const QString sql =
            QStringLiteral("SELECT ") + kPatientColumns +
            QStringLiteral(" FROM \"PATIENT\" p WHERE p.\"PATIENT ADDITIONAL ID\" = ? ORDER BY "
                           "p.\"PATIENT ID\" LIMIT 1");
        m_connection.selectFirst(sql, {patient.AdditionalID.left(fieldsize::AdditionalID)},
                                 readOne);
    }
    if (!out.empty())
        return out;
    // Names are the same when their telephone-book keys are: "Muller" finds
    // "Müller" and "MÜLLER" as well. Candidates are sifted before they are
    // made: a common last name has many.
    const QString last = NameKey::sortKey(patient.LastName.left(fieldsize::LastName));
    const QString first = NameKey::sortKey(patient.FirstName.left(fieldsize::FirstName));
    // Days are compared whole: 45000.75 and 45000.0 both become 45000 and match.
    const qint64 birth = qint64(patient.DateOfBirth);
    auto similar = [&](const QString &candidateFirst, bool hasBirth, const QString &birthText) {
        // Birth dates rule a candidate out only when both are known and differ; an empty first
        // name on either side matches any.
        if (patient.HasDateOfBirth && hasBirth && qint64(dateFromStoredText(birthText)) != birth)
            return false;
        return first.isEmpty() || candidateFirst.isEmpty() ||
               NameKey::sortKey(candidateFirst) == first;
    };
    if (m_keys.inMemory()) {
        for (Listed &entry : allInListOrder()) {
            const Patient &q = *entry.patient;
            // In memory the candidate's date goes through storedDate and back, so both paths
            // compare the same text form.
            if (entry.key.last == last &&
                similar(q.FirstName, q.HasDateOfBirth, storedDate(q.DateOfBirth).toString()))
                out.push_back(std::move(entry.patient));
        }
        return out;
    }
    static const QString sql =
        QStringLiteral("SELECT ") + kPatientColumns +
        QStringLiteral(" FROM \"LYR PATIENT NAME KEY\" k JOIN \"PATIENT\" p ON p.\"PATIENT "
                       "ID\" = k.\"PATIENT ID\" WHERE k.\"LAST NAME KEY\" = ? ORDER BY "
                       "k.\"FIRST NAME KEY\", k.\"LAST NAME FOLDED\", k.\"FIRST NAME "
                       "FOLDED\", k.\"PATIENT ID\"");
    // The query already restricts to the last name key; columns 2 and 4 are the first name and the
    // date text in kPatientColumns order.
    m_connection.select(sql, {last}, [&](const RowReader &r) {
        if (similar(r.text(2), !r.isNull(4), r.text(4)))
            readOne(r);
        return true;
    });
    return out;
}

std::vector<std::unique_ptr<Patient>>
PatientPdxAdapter::listByName(const QString &lastName, const QString &firstName, int maximum)
{
    if (m_keys.inMemory())
        return listInMemory(lastName, firstName, maximum);
    QVariant limit = maximum;
    // A negative maximum means no limit: SQLite takes LIMIT -1 for that, the other engine gets a
    // NULL integer, which PostgreSQL reads as no limit.
    if (maximum < 0)
        limit = m_connection.engine() == DatabaseEngine::SQLite
                    ? QVariant(-1)
                    : QVariant(QMetaType::fromType<int>());
    // Each row carries the highest patient number, so a patient stored
    // without its key since the last look is noticed without another query.
    static const QString sql =
        QStringLiteral("SELECT ") + kPatientColumns +
        QStringLiteral(", (SELECT MAX(\"PATIENT ID\") FROM \"PATIENT\") FROM \"LYR PATIENT NAME "
                       "KEY\" k JOIN \"PATIENT\" p ON p.\"PATIENT ID\" = k.\"PATIENT ID\" WHERE "
                       "(k.\"LAST NAME KEY\", k.\"FIRST NAME KEY\") >= (?, ?) ORDER BY k.\"LAST "
                       "NAME KEY\", k.\"FIRST NAME KEY\", k.\"LAST NAME FOLDED\", k.\"FIRST NAME "
                       "FOLDED\", k.\"PATIENT ID\" LIMIT ?");
    // The row comparison (last key, first key) >= (?, ?) starts the list at the given names; both
    // are cut to field size and turned into sort keys first.
    const QVariantList values = {NameKey::sortKey(lastName.left(fieldsize::LastName)),
                                 NameKey::sortKey(firstName.left(fieldsize::FirstName)), limit};
    // At most two reads, the second only when catchUp added keys. Example: rows report highest 120
    // while 100 was checked, three patients lack keys, they are added and the list is read again.
    for (int attempt = 0;; ++attempt) {
        std::vector<std::unique_ptr<Patient>> out;
        if (maximum > 0)
            out.reserve(size_t(qMin(maximum, 1000)));
        std::optional<int32_t> highest;
        m_connection.select(sql, values, [&](const RowReader &r) {
            // Every row carries the same maximum, so only the first is read.
            if (!highest)
                highest = r.toInt(kPatientColumnCount);
            out.push_back(newPatient());
            readPatient(r, *out.back());
            return true;
        });
        // An empty list carries no maximum, so it is asked for separately.
        if (!highest)
            highest = m_keys.highestPatientId();
        if (attempt > 0 || !highest || !m_keys.catchUp(*highest))
            return out;
        // On a read-only connection catchUp cannot store keys and switches to memory; the list is
        // then built there.
        if (m_keys.inMemory())
            return listInMemory(lastName, firstName, maximum);
    }
}

std::vector<std::unique_ptr<Exam>> PatientPdxAdapter::listExams(const Patient &patient)
{
    std::vector<std::unique_ptr<Exam>> out;
    // Only exam types 0 to 12 are listed, ordered by type and then number.
    static const QString sql = QStringLiteral(
        "SELECT \"EXAM ID\", \"PATIENT ID\", \"EXAM TYPE\", CAST(\"EXAM CREATION\" AS "
        "TEXT), CAST(\"EXAM MODIFICATION\" AS TEXT), \"EXAM EXAMINER\" FROM \"Exam\" "
        "WHERE \"PATIENT ID\" "
        "= ? AND \"EXAM TYPE\" BETWEEN 0 AND 12 ORDER BY \"EXAM TYPE\", \"EXAM ID\"");
    m_connection.select(sql, {patient.ID}, [&](const RowReader &r) {
        const int32_t id = r.toInt(0);
        const int type = r.toInt(2);
        std::unique_ptr<Exam> exam;
        try {
            exam = createExam(type, &m_registry);
        } catch (const EUnsupportedExamType &e) {
            // The error is thrown again with the exam number, type and type name added to its
            // message.
            throw EUnsupportedExamType(QStringLiteral("%1 (Untersuchung %2, Typ %3 \u201E%4\u201C)")
                                           .arg(e.message())
                                           .arg(id)
                                           .arg(type)
                                           .arg(examTypeName(type)));
        }
        exam->ID = id;
        exam->PatientID = r.toInt(1);
        exam->Creation = timestampFromStoredText(r.text(3));
        exam->Modification = timestampFromStoredText(r.text(4));
        exam->Examiner = r.text(5);
        // Freshly read, so nothing differs from what is stored.
        exam->Modified = false;
        out.push_back(std::move(exam));
        return true;
    });
    return out;
}

} // namespace lyr
