#pragma once

#include <QByteArray>
#include <memory>

namespace lyr {

class Exam;

// Writes an exam's results as its stored record ("EXAM RECORD") and reads
// them back; one class per stored form. Statements hold no state.
class ExamPdxStatement
{
public:
    virtual ~ExamPdxStatement() = default;
    virtual QByteArray writeRecord(Exam &exam) const = 0;
    // Raises EExamRecordDamaged (without the exam); the data stays as it was.
    virtual void readRecord(Exam &exam, const QByteArray &bytes) const = 0;
};

class AudiogramPdxStatement : public ExamPdxStatement
{
public:
    QByteArray writeRecord(Exam &exam) const override;
    void readRecord(Exam &exam, const QByteArray &bytes) const override;
};

class FowlerPdxStatement : public ExamPdxStatement
{
public:
    QByteArray writeRecord(Exam &exam) const override;
    void readRecord(Exam &exam, const QByteArray &bytes) const override;
};

class FixedBekesyPdxStatement : public ExamPdxStatement
{
public:
    QByteArray writeRecord(Exam &exam) const override;
    void readRecord(Exam &exam, const QByteArray &bytes) const override;
};

class SpeechRecordPdxStatement : public ExamPdxStatement
{
public:
    QByteArray writeRecord(Exam &exam) const override;
    void readRecord(Exam &exam, const QByteArray &bytes) const override;
};

class AdaptivePdxStatement : public ExamPdxStatement
{
public:
    QByteArray writeRecord(Exam &exam) const override;
    void readRecord(Exam &exam, const QByteArray &bytes) const override;
};

// The one table from exam type to stored form: the statement that writes and
// reads the record of an exam type, null for a type without a stored form
// (the dichotic test, numbers without an exam class).
const ExamPdxStatement *recordStatementFor(int examType);

// The message for storing an exam of a type without a stored form.
QString notStorableText(int examType);

// A new exam of the type, not bound to any database, holding the decoded
// record. Raises EUnsupportedExamType, EExamNotStorable (type 10) or
// EExamRecordDamaged.
std::unique_ptr<Exam> decodeStoredRecord(int examType, const QByteArray &bytes);

} // namespace lyr
