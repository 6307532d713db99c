/*
 * Binds each storable exam type to a statement object that turns the exam's result data into
 * stored bytes and back through the examrecord writers and readers. The reference casts throw
 * std::bad_cast for an exam of another type, so a statement must only meet the type
 * recordStatementFor picked it for. decodeStoredRecord creates the exam for a type, looks up its
 * statement and fills the exam from the bytes.
 */
#include "ExamStatements.h"

#include "DatabaseErrors.h"
#include "Exam.h"

namespace lyr {

QByteArray AudiogramPdxStatement::writeRecord(Exam &exam) const
{
    return examrecord::writeAudiogram(dynamic_cast<AudiogramExam &>(exam).getData());
}

void AudiogramPdxStatement::readRecord(Exam &exam, const QByteArray &bytes) const
{
    dynamic_cast<AudiogramExam &>(exam).setData(examrecord::readAudiogram(bytes));
}

QByteArray FowlerPdxStatement::writeRecord(Exam &exam) const
{
    return examrecord::writeFowler(dynamic_cast<FowlerExam &>(exam).getData());
}

void FowlerPdxStatement::readRecord(Exam &exam, const QByteArray &bytes) const
{
    dynamic_cast<FowlerExam &>(exam).setData(examrecord::readFowler(bytes));
}

QByteArray FixedBekesyPdxStatement::writeRecord(Exam &exam) const
{
    return examrecord::writeFixedBekesy(dynamic_cast<FixedBekesyExam &>(exam).getData());
}

void FixedBekesyPdxStatement::readRecord(Exam &exam, const QByteArray &bytes) const
{
    dynamic_cast<FixedBekesyExam &>(exam).setData(examrecord::readFixedBekesy(bytes));
}

QByteArray SpeechRecordPdxStatement::writeRecord(Exam &exam) const
{
    return examrecord::writeSpeech(dynamic_cast<SpeechExam &>(exam).getData());
}

void SpeechRecordPdxStatement::readRecord(Exam &exam, const QByteArray &bytes) const
{
    dynamic_cast<SpeechExam &>(exam).setData(examrecord::readSpeech(bytes));
}

QByteArray AdaptivePdxStatement::writeRecord(Exam &exam) const
{
    // The adaptive exam converts to and from an AdaptiveRecord instead of handing over a block.
    return examrecord::writeAdaptive(dynamic_cast<AdaptiveExam &>(exam).toRecord());
}

void AdaptivePdxStatement::readRecord(Exam &exam, const QByteArray &bytes) const
{
    dynamic_cast<AdaptiveExam &>(exam).applyRecord(examrecord::readAdaptive(bytes));
}

const ExamPdxStatement *recordStatementFor(int examType)
{
    // Function-local statics: one shared instance per statement, built on the first call.
    static const AudiogramPdxStatement audiogram;
    static const FowlerPdxStatement fowler;
    static const FixedBekesyPdxStatement fixedBekesy;
    static const SpeechRecordPdxStatement speech;
    static const AdaptivePdxStatement adaptive;
    switch (examType) {
    case etAudiogram:
        return &audiogram;
    case etFowler:
        return &fowler;
    case etFixedBekesy:
        return &fixedBekesy;
    // The four speech tests share one statement since they use the same speech block.
    case etFreiburg:
    case etMarburg:
    case etMainz:
    case etGoettingen:
        return &speech;
    case etAdaptive:
        return &adaptive;
    default:
        return nullptr;
    }
}

QString notStorableText(int examType)
{
    return QStringLiteral("Untersuchungen vom Typ \u201E%1\u201C werden nicht gespeichert.")
        .arg(examTypeName(examType));
}

std::unique_ptr<Exam> decodeStoredRecord(int examType, const QByteArray &bytes)
{
    // The exam is created before the type is checked; when no statement exists or readRecord
    // throws, the unique_ptr frees it as the exception leaves.
    std::unique_ptr<Exam> exam = createExam(examType);
    const ExamPdxStatement *statement = recordStatementFor(examType);
    if (!statement)
        throw EExamNotStorable(notStorableText(examType));
    statement->readRecord(*exam, bytes);
    return exam;
}

} // namespace lyr
