#include "PdxAdapters.h"

#include "Connection.h"
#include "DatabaseErrors.h"
#include "Exam.h"
#include "ExamStatements.h"
#include "NameKey.h"
#include "Patient.h"
#include "PatientNameKeys.h"
#include "RecordLocks.h"
#include "platform/Assert.h"
#include "platform/OleDate.h"

#include <QSqlQuery>
#include <algorithm>
#include <cmath>
#include <cstdio>

namespace lyr {

// --- time fields --------------------------------------------------------------

namespace {

const QDate kDayZero(1899, 12, 30);
constexpr double kMsPerDay = 86400000.0;

// Reads n decimal digits at pos; -1 when one is missing.
int digits(const QString &s, int pos, int n)
{
    if (s.size() < pos + n)
        return -1;
    int v = 0;
    for (int i = 0; i < n; ++i) {
        const char16_t c = s.at(pos + i).unicode();
        if (c < u'0' || c > u'9')
            return -1;
        v = v * 10 + (c - u'0');
    }
    return v;
}

double daysOf(const QDate &date, qint64 msOfDay)
{
    const double whole = double(kDayZero.daysTo(date));
    const double fraction = double(msOfDay) / kMsPerDay;
    return whole >= 0 ? whole + fraction : whole - fraction;
}

} // namespace

// The stored times are wall-clock times without a zone, written and read
// digit by digit: lists of exams read many of them.
QVariant storedTimestamp(double days)
{
    if (!std::isfinite(days))
        days = 0;
    double whole = std::trunc(days);
    qint64 ms = qint64(std::llround(std::fabs(days - whole) * kMsPerDay));
    if (ms >= qint64(kMsPerDay)) { // rounding reached midnight
        ms -= qint64(kMsPerDay);
        whole += days < 0 ? -1 : 1;
    }
    const QDate date = kDayZero.addDays(qint64(whole));
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", date.year(),
                  date.month(), date.day(), int(ms / 3600000), int(ms / 60000 % 60),
                  int(ms / 1000 % 60), int(ms % 1000));
    return QString::fromLatin1(text);
}

double timestampFromStored(const QVariant &value)
{
    if (value.isNull())
        return 0;
    if (value.metaType().id() == QMetaType::QDateTime) {
        const QDateTime v = value.toDateTime();
        return daysOf(v.date(), v.time().msecsSinceStartOfDay());
    }
    return timestampFromStoredText(value.toString());
}

double timestampFromStoredText(const QString &s)
{
    if (s.isNull())
        return 0;
    const QDate date(digits(s, 0, 4), digits(s, 5, 2), digits(s, 8, 2));
    if (!date.isValid())
        return 0;
    qint64 ms = 0;
    const int h = digits(s, 11, 2), m = digits(s, 14, 2), sec = digits(s, 17, 2);
    if (h >= 0 && m >= 0 && sec >= 0)
        ms = (h * 3600 + m * 60 + sec) * 1000LL;
    if (s.size() > 19 && s.at(19) == QLatin1Char('.')) {
        int fraction = 0, scale = 100;
        for (int i = 20; i < s.size() && i < 23 && s.at(i).isDigit(); ++i, scale /= 10)
            fraction += (s.at(i).unicode() - u'0') * scale;
        ms += fraction;
    }
    return daysOf(date, ms);
}

QVariant storedDate(double days)
{
    const QDate date = oledate::toDate(days);
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year(), date.month(), date.day());
    return QString::fromLatin1(text);
}

double dateFromStored(const QVariant &value)
{
    if (value.metaType().id() == QMetaType::QDate)
        return oledate::fromDate(value.toDate());
    return dateFromStoredText(value.toString());
}

double dateFromStoredText(const QString &s)
{
    const QDate d(digits(s, 0, 4), digits(s, 5, 2), digits(s, 8, 2));
    return d.isValid() ? oledate::fromDate(d) : 0;
}

namespace {

QVariant textOrNull(const QString &value, int size)
{
    if (value.isEmpty())
        return QVariant(QMetaType::fromType<QString>());
    return value.left(size);
}

const QString kPatientColumns = QStringLiteral(
    "p.\"PATIENT ID\", p.\"PATIENT LAST NAME\", p.\"PATIENT FIRST NAME\", p.\"PATIENT SEX MALE\", "
    "CAST(p.\"PATIENT DATE OF BIRTH\" AS TEXT), p.\"PATIENT STREET\", p.\"PATIENT ZIPCODE\", "
    "p.\"PATIENT CITY\", "
    "p.\"PATIENT INSURANCE\", p.\"PATIENT ADDITIONAL ID\", p.\"PATIENT EXTERNAL ID\"");
constexpr int kPatientColumnCount = 11;

void readPatient(const RowReader &r, Patient &p)
{
    p.ID = r.toInt(0);
    p.LastName = r.text(1);
    p.FirstName = r.text(2);
    p.SexMale = r.toBool(3);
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
    LYR_ASSERT(p, throw EDatabaseError(QStringLiteral("Kein Proband.")));
    return *p;
}

Exam &asExam(DbPersistent &object)
{
    auto *e = dynamic_cast<Exam *>(&object);
    LYR_ASSERT(e, throw EDatabaseError(QStringLiteral("Keine Untersuchung.")));
    return *e;
}

QString notStoredText(int32_t id)
{
    return QStringLiteral("Die Untersuchung %1 ist nicht (mehr) gespeichert.").arg(id);
}

// A write that found its record gone: the results are still in the object.
[[noreturn]] void raiseDeleted(int table, int32_t id)
{
    if (table == kPatientTableId)
        throw ERecordDeleted(
            QStringLiteral("Der Proband %1 ist nicht mehr gespeichert; er wurde wohl an einem "
                           "anderen Arbeitsplatz gelöscht. Seine Daten wurden nicht geschrieben "
                           "und können als neuer Proband gespeichert werden.")
                .arg(id));
    throw ERecordDeleted(
        QStringLiteral("Die Untersuchung %1 ist nicht mehr gespeichert; sie wurde wohl an einem "
                       "anderen Arbeitsplatz gelöscht. Ihre Ergebnisse wurden nicht geschrieben "
                       "und können als neue Untersuchung gespeichert werden.")
            .arg(id));
}

// Runs the statement that writes one record (its WHERE clause last) under
// the locks' write condition. Raises when the record is gone or may not be
// written; a holder whose lock had lapsed is cleared and the write tried
// once more.
void writeLocked(Connection &connection, RecordLocks &locks, int table, int32_t id,
                 const QString &sql, const QVariantList &values,
                 const std::function<bool()> &exists)
{
    for (int attempt = 0;; ++attempt) {
        const RecordLocks::Condition condition = locks.writeCondition(table, id);
        QSqlQuery &q = connection.run(sql + QStringLiteral(" AND ") + condition.sql,
                                      values + condition.values);
        const bool written = q.numRowsAffected() > 0;
        q.finish();
        if (written)
            return;
        if (!exists())
            raiseDeleted(table, id);
        // Raises the reason unless the holder had lapsed or let go meanwhile.
        if (!locks.mayRetryRefusedWrite(table, id) || attempt > 0)
            throw ERecordLockFailed(
                QStringLiteral("%1 wurde nicht gespeichert: ein anderer Arbeitsplatz sperrt die "
                               "Daten gerade.")
                    .arg(RecordLocks::recordName(table, id)));
    }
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
    return m_connection.selectFirst(
        QStringLiteral("SELECT 1 FROM \"PATIENT\" WHERE \"PATIENT ID\" = ?"), {id},
        [](const RowReader &) {});
}

void PatientPdxAdapter::load(DbPersistent &object)
{
    Patient &p = asPatient(object);
    m_connection.selectFirst(QStringLiteral("SELECT ") + kPatientColumns +
                                 QStringLiteral(" FROM \"PATIENT\" p WHERE p.\"PATIENT ID\" = ?"),
                             {p.ID}, [&](const RowReader &r) { readPatient(r, p); });
}

void PatientPdxAdapter::insert(DbPersistent &object)
{
    Patient &p = asPatient(object);
    m_connection.transaction([&] {
        QSqlQuery &q = m_connection.run(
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
             textOrNull(p.ExternalID, fieldsize::ExternalID)});
        if (!q.next())
            throw EDatabaseError(QStringLiteral("Der Proband wurde nicht gespeichert."));
        const int32_t id = q.value(0).toInt();
        q.finish();
        m_keys.write(id, p.LastName.left(fieldsize::LastName),
                     p.FirstName.left(fieldsize::FirstName));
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
        writeLocked(
            m_connection, m_locks, kPatientTableId, p.ID, sql,
            {p.LastName.left(fieldsize::LastName), p.SexMale,
             p.HasDateOfBirth ? storedDate(p.DateOfBirth)
                              : QVariant(QMetaType::fromType<QString>()),
             textOrNull(p.FirstName, fieldsize::FirstName), textOrNull(p.Street, fieldsize::Street),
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
        if (!exists(id))
            return;
        if (const std::optional<QString> holder =
                m_locks.otherHolderInTransaction(kPatientTableId, id))
            throw EPdxRecordLocked(
                QStringLiteral("Ein Löschen der persönlichen Daten dieses Probanden\r\nist zur "
                               "Zeit nicht möglich, da sie im Moment an einem anderen\r\n"
                               "Arbeitsplatz von %1 eingesehen werden")
                    .arg(*holder));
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
        m_connection.run(QStringLiteral("DELETE FROM \"Exam\" WHERE \"PATIENT ID\" = ?"), {id})
            .finish();
        m_keys.remove(id);
        m_connection.run(QStringLiteral("DELETE FROM \"PATIENT\" WHERE \"PATIENT ID\" = ?"), {id})
            .finish();
    });
    // This workstation's own locks on what is gone are given back.
    for (const int32_t exam : exams)
        m_locks.forget(kExamTableId, exam);
    m_locks.forget(kPatientTableId, id);
}

int PatientPdxAdapter::recordCount()
{
    int n = 0;
    m_connection.selectFirst(QStringLiteral("SELECT COUNT(*) FROM \"PATIENT\""), {},
                             [&](const RowReader &r) { n = r.toInt(0); });
    return n;
}

LockInfo PatientPdxAdapter::getLockInfo(DbPersistent &object)
{
    const int32_t id = asPatient(object).ID;
    if (m_locks.holds(kPatientTableId, id))
        return {true, QString()};
    if (!exists(id))
        return {};
    return m_locks.probe(kPatientTableId, id);
}

void PatientPdxAdapter::lock(DbPersistent &object)
{
    const int32_t id = asPatient(object).ID;
    if (m_locks.holds(kPatientTableId, id) || !exists(id))
        return;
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
    const bool stored = m_keys.storedKeysUsable();
    const QString sql =
        stored ? QStringLiteral("SELECT ") + kPatientColumns +
                     QStringLiteral(", k.\"LAST NAME KEY\", k.\"FIRST NAME KEY\", k.\"LAST NAME "
                                    "FOLDED\", k.\"FIRST NAME FOLDED\" FROM \"PATIENT\" p LEFT "
                                    "JOIN \"LYR PATIENT NAME KEY\" k ON k.\"PATIENT ID\" = "
                                    "p.\"PATIENT ID\"")
               : QStringLiteral("SELECT ") + kPatientColumns + QStringLiteral(" FROM \"PATIENT\" p");
    m_connection.select(sql, {}, [&](const RowReader &r) {
        Listed entry{{}, newPatient()};
        readPatient(r, *entry.patient);
        const int k = kPatientColumnCount;
        entry.key = stored && !r.isNull(k)
                        ? NameKey{r.text(k), r.text(k + 1), r.text(k + 2), r.text(k + 3)}
                        : NameKey::of(entry.patient->LastName, entry.patient->FirstName);
        all.push_back(std::move(entry));
        return true;
    });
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
    const NameKey start{NameKey::sortKey(lastName.left(fieldsize::LastName)),
                        NameKey::sortKey(firstName.left(fieldsize::FirstName)), QString(),
                        QString()};
    std::vector<std::unique_ptr<Patient>> out;
    for (Listed &entry : allInListOrder()) {
        if (maximum >= 0 && int(out.size()) >= maximum)
            break;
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
        std::optional<int32_t> highest;
        m_connection.selectFirst(QStringLiteral("SELECT MAX(\"PATIENT ID\") FROM \"PATIENT\""),
                                 {}, [&](const RowReader &r) {
                                     if (!r.isNull(0))
                                         highest = r.toInt(0);
                                 });
        if (!highest)
            return out;
        m_keys.catchUp(*highest);
    }
    auto readOne = [&](const RowReader &r) {
        out.push_back(newPatient());
        readPatient(r, *out.back());
    };
    if (patient.ID != -1) {
        static const QString sql = QStringLiteral("SELECT ") + kPatientColumns +
                                   QStringLiteral(" FROM \"PATIENT\" p WHERE p.\"PATIENT ID\" = ?");
        m_connection.selectFirst(sql, {patient.ID}, readOne);
    }
    if (out.empty() && !patient.AdditionalID.isEmpty()) {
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
    const qint64 birth = qint64(patient.DateOfBirth);
    auto similar = [&](const QString &candidateFirst, bool hasBirth, const QString &birthText) {
        if (patient.HasDateOfBirth && hasBirth && qint64(dateFromStoredText(birthText)) != birth)
            return false;
        return first.isEmpty() || candidateFirst.isEmpty() ||
               NameKey::sortKey(candidateFirst) == first;
    };
    if (m_keys.inMemory()) {
        for (Listed &entry : allInListOrder()) {
            const Patient &q = *entry.patient;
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
    const QVariantList values = {NameKey::sortKey(lastName.left(fieldsize::LastName)),
                                 NameKey::sortKey(firstName.left(fieldsize::FirstName)), limit};
    for (int attempt = 0;; ++attempt) {
        std::vector<std::unique_ptr<Patient>> out;
        if (maximum > 0)
            out.reserve(size_t(qMin(maximum, 1000)));
        std::optional<int32_t> highest;
        m_connection.select(sql, values, [&](const RowReader &r) {
            if (!highest)
                highest = r.toInt(kPatientColumnCount);
            out.push_back(newPatient());
            readPatient(r, *out.back());
            return true;
        });
        if (!highest)
            m_connection.selectFirst(QStringLiteral("SELECT MAX(\"PATIENT ID\") FROM \"PATIENT\""),
                                     {}, [&](const RowReader &r) {
                                         if (!r.isNull(0))
                                             highest = r.toInt(0);
                                     });
        if (attempt > 0 || !highest || !m_keys.catchUp(*highest))
            return out;
        if (m_keys.inMemory())
            return listInMemory(lastName, firstName, maximum);
    }
}

std::vector<std::unique_ptr<Exam>> PatientPdxAdapter::listExams(const Patient &patient)
{
    std::vector<std::unique_ptr<Exam>> out;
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
        exam->Modified = false;
        out.push_back(std::move(exam));
        return true;
    });
    return out;
}

// --- exams ----------------------------------------------------------------------

ExamPdxAdapter::ExamPdxAdapter(Connection &connection, RecordLocks &locks,
                               const ExamPdxStatement &statement)
    : m_connection(connection)
    , m_locks(locks)
    , m_statement(statement)
{}

bool ExamPdxAdapter::exists(int32_t id)
{
    return m_connection.selectFirst(QStringLiteral("SELECT 1 FROM \"Exam\" WHERE \"EXAM ID\" = ?"),
                                    {id}, [](const RowReader &) {});
}

void ExamPdxAdapter::load(DbPersistent &object)
{
    Exam &e = asExam(object);
    static const QString sql =
        QStringLiteral("SELECT \"EXAM ID\", \"PATIENT ID\", CAST(\"EXAM CREATION\" AS TEXT), "
                       "CAST(\"EXAM MODIFICATION\" AS TEXT), \"EXAM EXAMINER\" FROM \"Exam\" WHERE "
                       "\"EXAM ID\" = ?");
    const bool found = m_connection.selectFirst(sql, {e.ID}, [&](const RowReader &r) {
        e.ID = r.toInt(0);
        e.PatientID = r.toInt(1);
        e.Creation = timestampFromStoredText(r.text(2));
        e.Modification = timestampFromStoredText(r.text(3));
        e.Examiner = r.text(4);
        e.Modified = false;
    });
    if (!found)
        throw ERecordNotFound(notStoredText(e.ID));
}

void ExamPdxAdapter::loadRecord(Exam &exam)
{
    static const QString sql =
        QStringLiteral("SELECT \"EXAM RECORD\" FROM \"Exam\" WHERE \"EXAM ID\" = ?");
    QByteArray bytes;
    if (!m_connection.selectFirst(sql, {exam.ID}, [&](const RowReader &r) { bytes = r.bytes(0); }))
        throw ERecordNotFound(notStoredText(exam.ID));
    try {
        m_statement.readRecord(exam, bytes);
    } catch (const EExamRecordDamaged &e) {
        throw EExamRecordDamaged(exam.ID, exam.ExamType, e.reason());
    }
}

void ExamPdxAdapter::insert(DbPersistent &object)
{
    Exam &e = asExam(object);
    const QByteArray record = m_statement.writeRecord(e);
    // Header and record go in as one row, so neither exists without the other.
    QSqlQuery &q = m_connection.run(
        QStringLiteral("INSERT INTO \"Exam\" (\"PATIENT ID\", \"EXAM TYPE\", \"EXAM CREATION\", "
                       "\"EXAM MODIFICATION\", \"EXAM EXAMINER\", \"EXAM RECORD\") VALUES (?, ?, "
                       "?, ?, ?, ?) RETURNING \"EXAM ID\""),
        {e.PatientID, int(e.ExamType), storedTimestamp(e.Creation), storedTimestamp(e.Modification),
         e.Examiner.left(fieldsize::Examiner), record});
    if (!q.next()) {
        q.finish();
        throw EDatabaseError(QStringLiteral("Die Untersuchung wurde nicht gespeichert."));
    }
    e.ID = q.value(0).toInt();
    q.finish();
    e.Modified = false;
}

void ExamPdxAdapter::update(DbPersistent &object)
{
    Exam &e = asExam(object);
    // Written first: a record that cannot be read stops here, unchanged.
    const QByteArray record = m_statement.writeRecord(e);
    // One statement: the record is written only while this workstation may
    // write it. The lock stays held throughout.
    writeLocked(m_connection, m_locks, kExamTableId, e.ID,
                QStringLiteral("UPDATE \"Exam\" SET \"PATIENT ID\" = ?, \"EXAM TYPE\" = ?, \"EXAM "
                               "CREATION\" = ?, \"EXAM MODIFICATION\" = ?, \"EXAM EXAMINER\" = ?, "
                               "\"EXAM RECORD\" = ? WHERE \"EXAM ID\" = ?"),
                {e.PatientID, int(e.ExamType), storedTimestamp(e.Creation),
                 storedTimestamp(e.Modification), e.Examiner.left(fieldsize::Examiner), record,
                 e.ID},
                [&] { return exists(e.ID); });
    e.Modified = false;
}

void ExamPdxAdapter::deleteRecord(DbPersistent &object)
{
    Exam &e = asExam(object);
    bool deleted = false;
    m_connection.transaction([&] {
        if (!exists(e.ID))
            return;
        if (m_locks.holds(kExamTableId, e.ID))
            throw EPdxRecordLocked(
                QStringLiteral("Diese Untersuchung kann nicht gelöscht werden,\r\nsolange sie von "
                               "Ihnen eingesehen wird."));
        if (const std::optional<QString> holder =
                m_locks.otherHolderInTransaction(kExamTableId, e.ID))
            throw EPdxRecordLocked(
                QStringLiteral("Ein Löschen dieser Untersuchung ist zur Zeit\r\nnicht möglich, da "
                               "sie im Moment an einem anderen\r\nArbeitsplatz von %1 eingesehen "
                               "wird")
                    .arg(*holder));
        m_connection.run(QStringLiteral("DELETE FROM \"Exam\" WHERE \"EXAM ID\" = ?"), {e.ID})
            .finish();
        deleted = true;
    });
    if (deleted)
        m_locks.forget(kExamTableId, e.ID); // a lost lock of this workstation
}

int ExamPdxAdapter::recordCount()
{
    int n = 0;
    m_connection.selectFirst(QStringLiteral("SELECT COUNT(*) FROM \"Exam\""), {},
                             [&](const RowReader &r) { n = r.toInt(0); });
    return n;
}

LockInfo ExamPdxAdapter::getLockInfo(DbPersistent &object)
{
    const int32_t id = asExam(object).ID;
    if (m_locks.holds(kExamTableId, id))
        return {true, QString()};
    if (!exists(id))
        return {};
    return m_locks.probe(kExamTableId, id);
}

void ExamPdxAdapter::lock(DbPersistent &object)
{
    const int32_t id = asExam(object).ID;
    if (m_locks.holds(kExamTableId, id) || !exists(id))
        return;
    m_locks.lock(kExamTableId, id);
}

void ExamPdxAdapter::unlock(DbPersistent &object)
{
    m_locks.unlock(kExamTableId, asExam(object).ID);
}

// --- the registry -----------------------------------------------------------------

PdxAdapterRegistry::PdxAdapterRegistry(Connection &connection, RecordLocks &locks,
                                       PatientNameKeys &keys)
    : m_connection(connection)
    , m_locks(locks)
    , m_patients(std::make_unique<PatientPdxAdapter>(connection, locks, keys, *this))
{}

PdxAdapterRegistry::~PdxAdapterRegistry() = default;

ExamPdxAdapter *PdxAdapterRegistry::exams(int examType)
{
    const ExamPdxStatement *statement = recordStatementFor(examType);
    if (!statement)
        return nullptr;
    std::unique_ptr<ExamPdxAdapter> &adapter = m_exams[statement];
    if (!adapter)
        adapter = std::make_unique<ExamPdxAdapter>(m_connection, m_locks, *statement);
    return adapter.get();
}

StatementAdapter *PdxAdapterRegistry::adapterFor(const DbPersistent &object)
{
    if (dynamic_cast<const Patient *>(&object))
        return m_patients.get();
    if (const auto *exam = dynamic_cast<const Exam *>(&object))
        return exams(exam->ExamType);
    return nullptr;
}

} // namespace lyr
