#pragma once

#include "ExamRecord.h"
#include "StatementAdapter.h"

#include <QByteArray>
#include <QVariant>
#include <memory>

namespace lyr {

class Database;
class Exam;

// Writes an exam's results as its stored record and reads them back. The base
// writes nothing and reads nothing; one subclass per stored form.
class ExamPdxStatement
{
public:
    virtual ~ExamPdxStatement() = default;
    virtual QByteArray writeRecord(Exam &exam);
    // Raises EExamRecordDamaged (without the exam); the data stays as it was.
    virtual void readRecord(Exam &exam, const QByteArray &bytes);
};

class AudiogramPdxStatement : public ExamPdxStatement
{
public:
    QByteArray writeRecord(Exam &exam) override;
    void readRecord(Exam &exam, const QByteArray &bytes) override;
};

class FowlerPdxStatement : public ExamPdxStatement
{
public:
    QByteArray writeRecord(Exam &exam) override;
    void readRecord(Exam &exam, const QByteArray &bytes) override;
};

class FixedBekesyPdxStatement : public ExamPdxStatement
{
public:
    QByteArray writeRecord(Exam &exam) override;
    void readRecord(Exam &exam, const QByteArray &bytes) override;
};

class SpeechRecordPdxStatement : public ExamPdxStatement
{
public:
    QByteArray writeRecord(Exam &exam) override;
    void readRecord(Exam &exam, const QByteArray &bytes) override;
};

class AdaptivePdxStatement : public ExamPdxStatement
{
public:
    QByteArray writeRecord(Exam &exam) override;
    void readRecord(Exam &exam, const QByteArray &bytes) override;
};

// A new, unstored exam of the type holding the decoded record. Raises
// EUnsupportedExamType, EExamNotStorable (type 10) or EExamRecordDamaged.
std::unique_ptr<Exam> decodeStoredRecord(int examType, const QByteArray &bytes);

// The patient table on SQL. Text fields are cut to their stored sizes.
class PatientPdxAdapter : public PatientStatementAdapter
{
public:
    explicit PatientPdxAdapter(Database &db);

    void load(DbPersistent &object) override;
    void insert(DbPersistent &object) override;
    void update(DbPersistent &object) override;
    void deleteRecord(DbPersistent &object) override;
    int recordCount() override;
    LockInfo getLockInfo(DbPersistent &object) override;
    void lock(DbPersistent &object) override;
    void unlock(DbPersistent &object) override;

    std::vector<std::unique_ptr<Patient>> findSimilar(const Patient &patient) override;
    std::vector<std::unique_ptr<Patient>>
    listByName(const QString &lastName, const QString &firstName, int maximum) override;
    std::vector<std::unique_ptr<Exam>> listExams(const Patient &patient) override;

private:
    bool exists(int32_t id);
    std::unique_ptr<Patient> newPatient() const;

    Database &m_db;
};

// The exam table on SQL; the statement writes and reads the record.
class ExamPdxAdapter : public ExamStatementAdapter
{
public:
    ExamPdxAdapter(Database &db, std::unique_ptr<ExamPdxStatement> statement);

    void load(DbPersistent &object) override;
    void insert(DbPersistent &object) override;
    void update(DbPersistent &object) override;
    // Raises EPdxRecordLocked while any workstation, this one included, views it.
    void deleteRecord(DbPersistent &object) override;
    int recordCount() override;
    LockInfo getLockInfo(DbPersistent &object) override;
    void lock(DbPersistent &object) override;
    void unlock(DbPersistent &object) override;
    void loadRecord(Exam &exam) override;

    ExamPdxStatement &statement() const { return *m_statement; }

private:
    bool exists(int32_t id);

    Database &m_db;
    std::unique_ptr<ExamPdxStatement> m_statement;
};

// Stored sizes of the text fields, in characters.
namespace fieldsize {
inline constexpr int LastName = 30;
inline constexpr int FirstName = 20;
inline constexpr int Street = 30;
inline constexpr int ZipCode = 5;
inline constexpr int City = 24;
inline constexpr int Insurance = 28;
inline constexpr int AdditionalID = 20;
inline constexpr int ExternalID = 20;
inline constexpr int Examiner = 30;
} // namespace fieldsize

// Stored form of the time fields: local wall-clock time.
QVariant storedTimestamp(double days);
double timestampFromStored(const QVariant &value);
double timestampFromStoredText(const QString &text); // 0 for a null text
QVariant storedDate(double days);
double dateFromStored(const QVariant &value);
double dateFromStoredText(const QString &text);

} // namespace lyr
