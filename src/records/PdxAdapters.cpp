#include "PdxAdapters.h"

#include "Database.h"
#include "DatabaseErrors.h"
#include "Exam.h"
#include "NameKey.h"
#include "Patient.h"
#include "RecordLocks.h"
#include "platform/Assert.h"
#include "platform/OleDate.h"

#include <QSqlQuery>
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

// Reads the first row only; false when there is none.
bool selectFirst(Database &db, const QString &sql, const QVariantList &values,
                 const std::function<void(const RowReader &)> &read)
{
    bool found = false;
    db.select(sql, values, [&](const RowReader &r) {
        found = true;
        read(r);
        return false;
    });
    return found;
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

const QString kWriteNameKey = QStringLiteral(
    "INSERT INTO \"LYR PATIENT NAME KEY\" (\"PATIENT ID\", \"LAST NAME KEY\", \"FIRST NAME "
    "KEY\", \"LAST NAME FOLDED\", \"FIRST NAME FOLDED\") VALUES (?, ?, ?, ?, ?) ON CONFLICT "
    "(\"PATIENT ID\") DO UPDATE SET \"LAST NAME KEY\" = excluded.\"LAST NAME KEY\", \"FIRST "
    "NAME KEY\" = excluded.\"FIRST NAME KEY\", \"LAST NAME FOLDED\" = excluded.\"LAST NAME "
    "FOLDED\", \"FIRST NAME FOLDED\" = excluded.\"FIRST NAME FOLDED\"");

void writeNameKey(Database &db, int32_t id, const QString &last, const QString &first)
{
    const NameKey key = NameKey::of(last, first);
    db.run(kWriteNameKey, {id, key.last, key.first, key.lastFolded, key.firstFolded}).finish();
}

// The key follows the stored names (an update may keep the stored first name).
void setNameKey(Database &db, int32_t id)
{
    QSqlQuery &q = db.run(QStringLiteral("SELECT \"PATIENT LAST NAME\", \"PATIENT FIRST NAME\" "
                                         "FROM \"PATIENT\" WHERE \"PATIENT ID\" = ?"),
                          {id});
    if (!q.next()) {
        q.finish();
        return;
    }
    const QString last = q.value(0).toString();
    const QString first = q.value(1).toString();
    q.finish();
    writeNameKey(db, id, last, first);
}

} // namespace

// --- record statements ----------------------------------------------------------

QByteArray ExamPdxStatement::writeRecord(Exam &)
{
    return {};
}

void ExamPdxStatement::readRecord(Exam &, const QByteArray &) {}

QByteArray AudiogramPdxStatement::writeRecord(Exam &exam)
{
    return examrecord::writeAudiogram(dynamic_cast<AudiogramExam &>(exam).getData());
}

void AudiogramPdxStatement::readRecord(Exam &exam, const QByteArray &bytes)
{
    dynamic_cast<AudiogramExam &>(exam).setData(examrecord::readAudiogram(bytes));
}

QByteArray FowlerPdxStatement::writeRecord(Exam &exam)
{
    return examrecord::writeFowler(dynamic_cast<FowlerExam &>(exam).getData());
}

void FowlerPdxStatement::readRecord(Exam &exam, const QByteArray &bytes)
{
    dynamic_cast<FowlerExam &>(exam).setData(examrecord::readFowler(bytes));
}

QByteArray FixedBekesyPdxStatement::writeRecord(Exam &exam)
{
    return examrecord::writeFixedBekesy(dynamic_cast<FixedBekesyExam &>(exam).getData());
}

void FixedBekesyPdxStatement::readRecord(Exam &exam, const QByteArray &bytes)
{
    dynamic_cast<FixedBekesyExam &>(exam).setData(examrecord::readFixedBekesy(bytes));
}

QByteArray SpeechRecordPdxStatement::writeRecord(Exam &exam)
{
    return examrecord::writeSpeech(dynamic_cast<SpeechExam &>(exam).getData());
}

void SpeechRecordPdxStatement::readRecord(Exam &exam, const QByteArray &bytes)
{
    dynamic_cast<SpeechExam &>(exam).setData(examrecord::readSpeech(bytes));
}

QByteArray AdaptivePdxStatement::writeRecord(Exam &exam)
{
    return examrecord::writeAdaptive(dynamic_cast<AdaptiveExam &>(exam).toRecord());
}

void AdaptivePdxStatement::readRecord(Exam &exam, const QByteArray &bytes)
{
    dynamic_cast<AdaptiveExam &>(exam).applyRecord(examrecord::readAdaptive(bytes));
}

std::unique_ptr<Exam> decodeStoredRecord(int examType, const QByteArray &bytes)
{
    // Decoding only: the exam must not find any database.
    class NoRegistry : public AdapterRegistry
    {
    public:
        StatementAdapter *adapterFor(const DbPersistent &) override { return nullptr; }
    };
    static NoRegistry none;
    std::unique_ptr<Exam> exam = createExam(examType, &none);
    std::unique_ptr<ExamPdxStatement> statement;
    switch (examType) {
    case etAudiogram:
        statement = std::make_unique<AudiogramPdxStatement>();
        break;
    case etFowler:
        statement = std::make_unique<FowlerPdxStatement>();
        break;
    case etFixedBekesy:
        statement = std::make_unique<FixedBekesyPdxStatement>();
        break;
    case etFreiburg:
    case etMarburg:
    case etMainz:
    case etGoettingen:
        statement = std::make_unique<SpeechRecordPdxStatement>();
        break;
    case etAdaptive:
        statement = std::make_unique<AdaptivePdxStatement>();
        break;
    default:
        throw EExamNotStorable(
            QStringLiteral("Untersuchungen vom Typ \u201E%1\u201C werden nicht gespeichert.")
                .arg(examTypeName(examType)));
    }
    statement->readRecord(*exam, bytes);
    return exam;
}

// --- patients -------------------------------------------------------------------

PatientPdxAdapter::PatientPdxAdapter(Database &db)
    : m_db(db)
{}

std::unique_ptr<Patient> PatientPdxAdapter::newPatient() const
{
    return std::make_unique<Patient>(&m_db.registry());
}

bool PatientPdxAdapter::exists(int32_t id)
{
    return selectFirst(m_db, QStringLiteral("SELECT 1 FROM \"PATIENT\" WHERE \"PATIENT ID\" = ?"),
                       {id}, [](const RowReader &) {});
}

void PatientPdxAdapter::load(DbPersistent &object)
{
    Patient &p = asPatient(object);
    selectFirst(m_db,
                QStringLiteral("SELECT ") + kPatientColumns +
                    QStringLiteral(" FROM \"PATIENT\" p WHERE p.\"PATIENT ID\" = ?"),
                {p.ID}, [&](const RowReader &r) { readPatient(r, p); });
}

void PatientPdxAdapter::insert(DbPersistent &object)
{
    Patient &p = asPatient(object);
    m_db.transaction([&] {
        QSqlQuery &q = m_db.run(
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
        writeNameKey(m_db, id, p.LastName.left(fieldsize::LastName),
                     p.FirstName.left(fieldsize::FirstName));
        p.ID = id;
    });
}

void PatientPdxAdapter::update(DbPersistent &object)
{
    Patient &p = asPatient(object);
    // Last name and sex are always written, the date of birth only when there
    // is one, other text only when not empty: an empty value keeps the stored one.
    m_db.transaction([&] {
        QSqlQuery &q = m_db.run(
            QStringLiteral(
                "UPDATE \"PATIENT\" SET \"PATIENT LAST NAME\" = ?, \"PATIENT SEX MALE\" = ?, "
                "\"PATIENT DATE OF BIRTH\" = COALESCE(?, \"PATIENT DATE OF BIRTH\"), "
                "\"PATIENT FIRST NAME\" = COALESCE(?, \"PATIENT FIRST NAME\"), "
                "\"PATIENT STREET\" = COALESCE(?, \"PATIENT STREET\"), "
                "\"PATIENT ZIPCODE\" = COALESCE(?, \"PATIENT ZIPCODE\"), "
                "\"PATIENT CITY\" = COALESCE(?, \"PATIENT CITY\"), "
                "\"PATIENT INSURANCE\" = COALESCE(?, \"PATIENT INSURANCE\"), "
                "\"PATIENT ADDITIONAL ID\" = COALESCE(?, \"PATIENT ADDITIONAL ID\"), "
                "\"PATIENT EXTERNAL ID\" = COALESCE(?, \"PATIENT EXTERNAL ID\") "
                "WHERE \"PATIENT ID\" = ?"),
            {p.LastName.left(fieldsize::LastName), p.SexMale,
             p.HasDateOfBirth ? storedDate(p.DateOfBirth)
                              : QVariant(QMetaType::fromType<QString>()),
             textOrNull(p.FirstName, fieldsize::FirstName), textOrNull(p.Street, fieldsize::Street),
             textOrNull(p.ZipCode, fieldsize::ZipCode), textOrNull(p.City, fieldsize::City),
             textOrNull(p.Insurance, fieldsize::Insurance),
             textOrNull(p.AdditionalID, fieldsize::AdditionalID),
             textOrNull(p.ExternalID, fieldsize::ExternalID), p.ID});
        const bool found = q.numRowsAffected() > 0;
        q.finish();
        if (found)
            setNameKey(m_db, p.ID);
    });
}

void PatientPdxAdapter::deleteRecord(DbPersistent &object)
{
    const int32_t id = asPatient(object).ID;
    // One transaction: a patient never survives with only some of its exams.
    m_db.transaction([&] {
        m_db.run(QStringLiteral("DELETE FROM \"Exam\" WHERE \"PATIENT ID\" = ?"), {id}).finish();
        m_db.run(QStringLiteral("DELETE FROM \"LYR PATIENT NAME KEY\" WHERE \"PATIENT ID\" = ?"),
                 {id})
            .finish();
        m_db.run(QStringLiteral("DELETE FROM \"PATIENT\" WHERE \"PATIENT ID\" = ?"), {id}).finish();
    });
}

int PatientPdxAdapter::recordCount()
{
    QSqlQuery &q = m_db.run(QStringLiteral("SELECT COUNT(*) FROM \"PATIENT\""));
    const int n = q.next() ? q.value(0).toInt() : 0;
    q.finish();
    return n;
}

LockInfo PatientPdxAdapter::getLockInfo(DbPersistent &object)
{
    const int32_t id = asPatient(object).ID;
    if (m_db.locks().holds(kPatientTableId, id))
        return {true, QString()};
    if (!exists(id))
        return {};
    return m_db.locks().probe(kPatientTableId, id);
}

void PatientPdxAdapter::lock(DbPersistent &object)
{
    const int32_t id = asPatient(object).ID;
    if (m_db.locks().holds(kPatientTableId, id) || !exists(id))
        return;
    m_db.locks().lock(kPatientTableId, id);
}

void PatientPdxAdapter::unlock(DbPersistent &object)
{
    m_db.locks().unlock(kPatientTableId, asPatient(object).ID);
}

std::vector<std::unique_ptr<Patient>> PatientPdxAdapter::findSimilar(const Patient &patient)
{
    std::vector<std::unique_ptr<Patient>> out;
    {
        static const QString sql = QStringLiteral("SELECT EXISTS (SELECT 1 FROM \"PATIENT\")");
        bool any = false;
        selectFirst(m_db, sql, {}, [&](const RowReader &r) { any = r.toBool(0); });
        if (!any)
            return out;
    }
    auto readOne = [&](const RowReader &r) {
        out.push_back(newPatient());
        readPatient(r, *out.back());
    };
    if (patient.ID != -1) {
        static const QString sql = QStringLiteral("SELECT ") + kPatientColumns +
                                   QStringLiteral(" FROM \"PATIENT\" p WHERE p.\"PATIENT ID\" = ?");
        selectFirst(m_db, sql, {patient.ID}, readOne);
    }
    if (out.empty() && !patient.AdditionalID.isEmpty()) {
        static const QString sql =
            QStringLiteral("SELECT ") + kPatientColumns +
            QStringLiteral(" FROM \"PATIENT\" p WHERE p.\"PATIENT ADDITIONAL ID\" = ? ORDER BY "
                           "p.\"PATIENT ID\" LIMIT 1");
        selectFirst(m_db, sql, {patient.AdditionalID.left(fieldsize::AdditionalID)}, readOne);
    }
    if (out.empty()) {
        // Names are the same when their telephone-book keys are: "Muller"
        // finds "Müller" and "MÜLLER" as well.
        const QString first = NameKey::sortKey(patient.FirstName.left(fieldsize::FirstName));
        const qint64 birth = qint64(patient.DateOfBirth);
        static const QString sql =
            QStringLiteral("SELECT ") + kPatientColumns +
            QStringLiteral(" FROM \"LYR PATIENT NAME KEY\" k JOIN \"PATIENT\" p ON p.\"PATIENT "
                           "ID\" = k.\"PATIENT ID\" WHERE k.\"LAST NAME KEY\" = ? ORDER BY "
                           "k.\"FIRST NAME KEY\", k.\"LAST NAME FOLDED\", k.\"FIRST NAME "
                           "FOLDED\", k.\"PATIENT ID\"");
        // Candidates are sifted before they are made: a common last name has many.
        m_db.select(sql, {NameKey::sortKey(patient.LastName.left(fieldsize::LastName))},
                    [&](const RowReader &r) {
                        if (patient.HasDateOfBirth && !r.isNull(4) &&
                            qint64(dateFromStoredText(r.text(4))) != birth)
                            return true;
                        if (!first.isEmpty()) {
                            const QString candidateFirst = r.text(2);
                            if (!candidateFirst.isEmpty() &&
                                NameKey::sortKey(candidateFirst) != first)
                                return true;
                        }
                        out.push_back(newPatient());
                        readPatient(r, *out.back());
                        return true;
                    });
    }
    return out;
}

std::vector<std::unique_ptr<Patient>>
PatientPdxAdapter::listByName(const QString &lastName, const QString &firstName, int maximum)
{
    std::vector<std::unique_ptr<Patient>> out;
    QVariant limit = maximum;
    if (maximum < 0)
        limit = m_db.engine() == DatabaseEngine::SQLite ? QVariant(-1)
                                                        : QVariant(QMetaType::fromType<int>());
    static const QString sql =
        QStringLiteral("SELECT ") + kPatientColumns +
        QStringLiteral(" FROM \"LYR PATIENT NAME KEY\" k JOIN \"PATIENT\" p ON p.\"PATIENT "
                       "ID\" = k.\"PATIENT ID\" WHERE (k.\"LAST NAME KEY\", k.\"FIRST NAME "
                       "KEY\") >= (?, ?) ORDER BY k.\"LAST NAME KEY\", k.\"FIRST NAME KEY\", "
                       "k.\"LAST NAME FOLDED\", k.\"FIRST NAME FOLDED\", k.\"PATIENT ID\" LIMIT ?");
    if (maximum > 0)
        out.reserve(size_t(qMin(maximum, 1000)));
    m_db.select(sql,
                {NameKey::sortKey(lastName.left(fieldsize::LastName)),
                 NameKey::sortKey(firstName.left(fieldsize::FirstName)), limit},
                [&](const RowReader &r) {
                    out.push_back(newPatient());
                    readPatient(r, *out.back());
                    return true;
                });
    return out;
}

std::vector<std::unique_ptr<Exam>> PatientPdxAdapter::listExams(const Patient &patient)
{
    std::vector<std::unique_ptr<Exam>> out;
    static const QString sql = QStringLiteral(
        "SELECT \"EXAM ID\", \"PATIENT ID\", \"EXAM TYPE\", CAST(\"EXAM CREATION\" AS "
        "TEXT), CAST(\"EXAM MODIFICATION\" AS TEXT), \"EXAM EXAMINER\" FROM \"Exam\" "
        "WHERE \"PATIENT ID\" "
        "= ? AND \"EXAM TYPE\" BETWEEN 0 AND 12 ORDER BY \"EXAM TYPE\", \"EXAM ID\"");
    m_db.select(sql, {patient.ID}, [&](const RowReader &r) {
        const int32_t id = r.toInt(0);
        const int type = r.toInt(2);
        std::unique_ptr<Exam> exam;
        try {
            exam = createExam(type, &m_db.registry());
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

ExamPdxAdapter::ExamPdxAdapter(Database &db, std::unique_ptr<ExamPdxStatement> statement)
    : m_db(db)
    , m_statement(std::move(statement))
{}

bool ExamPdxAdapter::exists(int32_t id)
{
    return selectFirst(m_db, QStringLiteral("SELECT 1 FROM \"Exam\" WHERE \"EXAM ID\" = ?"), {id},
                       [](const RowReader &) {});
}

void ExamPdxAdapter::load(DbPersistent &object)
{
    Exam &e = asExam(object);
    static const QString sql =
        QStringLiteral("SELECT \"EXAM ID\", \"PATIENT ID\", CAST(\"EXAM CREATION\" AS TEXT), "
                       "CAST(\"EXAM MODIFICATION\" AS TEXT), \"EXAM EXAMINER\" FROM \"Exam\" WHERE "
                       "\"EXAM ID\" = ?");
    const bool found = selectFirst(m_db, sql, {e.ID}, [&](const RowReader &r) {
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
    if (!selectFirst(m_db, sql, {exam.ID}, [&](const RowReader &r) { bytes = r.bytes(0); }))
        throw ERecordNotFound(notStoredText(exam.ID));
    try {
        m_statement->readRecord(exam, bytes);
    } catch (const EExamRecordDamaged &e) {
        throw EExamRecordDamaged(exam.ID, exam.ExamType, e.reason());
    }
}

void ExamPdxAdapter::insert(DbPersistent &object)
{
    Exam &e = asExam(object);
    const QByteArray record = m_statement->writeRecord(e);
    // Header and record go in as one row, so neither exists without the other.
    QSqlQuery &q =
        m_db.run(QStringLiteral(
                     "INSERT INTO \"Exam\" (\"PATIENT ID\", \"EXAM TYPE\", \"EXAM CREATION\", "
                     "\"EXAM MODIFICATION\", \"EXAM EXAMINER\", \"EXAM RECORD\") VALUES (?, ?, ?, "
                     "?, ?, ?) RETURNING \"EXAM ID\""),
                 {e.PatientID, int(e.ExamType), storedTimestamp(e.Creation),
                  storedTimestamp(e.Modification), e.Examiner.left(fieldsize::Examiner), record});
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
    const QByteArray record = m_statement->writeRecord(e);
    // The lock stays held throughout; nothing needs releasing to write.
    QSqlQuery &q = m_db.run(
        QStringLiteral("UPDATE \"Exam\" SET \"PATIENT ID\" = ?, \"EXAM TYPE\" = ?, \"EXAM "
                       "CREATION\" = ?, \"EXAM MODIFICATION\" = ?, \"EXAM EXAMINER\" = ?, \"EXAM "
                       "RECORD\" = ? WHERE \"EXAM ID\" = ?"),
        {e.PatientID, int(e.ExamType), storedTimestamp(e.Creation), storedTimestamp(e.Modification),
         e.Examiner.left(fieldsize::Examiner), record, e.ID});
    const bool found = q.numRowsAffected() > 0;
    q.finish();
    if (found)
        e.Modified = false;
}

void ExamPdxAdapter::deleteRecord(DbPersistent &object)
{
    Exam &e = asExam(object);
    if (!exists(e.ID))
        return;
    const LockInfo info = m_db.locks().probe(kExamTableId, e.ID);
    if (info.Locked) {
        if (info.UserName.isEmpty())
            throw EPdxRecordLocked(
                QStringLiteral("Diese Untersuchung kann nicht gelöscht werden,\r\nsolange sie von "
                               "Ihnen eingesehen wird."));
        throw EPdxRecordLocked(
            QStringLiteral("Ein Löschen dieser Untersuchung ist zur Zeit\r\nnicht möglich, da sie "
                           "im Moment an einem anderen\r\nArbeitsplatz von %1 eingesehen wird")
                .arg(info.UserName));
    }
    m_db.run(QStringLiteral("DELETE FROM \"Exam\" WHERE \"EXAM ID\" = ?"), {e.ID}).finish();
}

int ExamPdxAdapter::recordCount()
{
    QSqlQuery &q = m_db.run(QStringLiteral("SELECT COUNT(*) FROM \"Exam\""));
    const int n = q.next() ? q.value(0).toInt() : 0;
    q.finish();
    return n;
}

LockInfo ExamPdxAdapter::getLockInfo(DbPersistent &object)
{
    const int32_t id = asExam(object).ID;
    if (m_db.locks().holds(kExamTableId, id))
        return {true, QString()};
    if (!exists(id))
        return {};
    return m_db.locks().probe(kExamTableId, id);
}

void ExamPdxAdapter::lock(DbPersistent &object)
{
    const int32_t id = asExam(object).ID;
    if (m_db.locks().holds(kExamTableId, id) || !exists(id))
        return;
    m_db.locks().lock(kExamTableId, id);
}

void ExamPdxAdapter::unlock(DbPersistent &object)
{
    m_db.locks().unlock(kExamTableId, asExam(object).ID);
}

} // namespace lyr
