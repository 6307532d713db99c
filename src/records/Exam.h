#pragma once

#include "AdaptiveTestData.h"
#include "DbPersistent.h"
#include "ExamRecord.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <memory>
#include <optional>

namespace lyr {

// Exam type numbers as stored in the exam table.
enum ExamTypeCode : uint8_t {
    etUnknown = 0,
    etAudiogram = 1,
    etFowler = 2,
    etCarhart = 3,
    etSweepBekesy = 4,
    etFixedBekesy = 5,
    etFreiburg = 6,
    etMarburg = 7,
    etMainz = 8,
    etGoettingen = 9,
    etDichotic = 10,
    etAdaptive = 11,
    etUserDefined = 12,
};

// One exam of a patient: the header stored in the exam table and, in the
// subclasses, the result data stored as the exam record. Result data is
// absent until needed; a stored exam reads it on first use.
class Exam : public DbPersistent
{
public:
    explicit Exam(AdapterRegistry *registry = nullptr);

    int32_t ID = -1;
    int32_t PatientID = -1;
    uint8_t ExamType = etUnknown; // fixed by the subclass
    bool Modified = false;
    double Creation = 0;     // days since 1899-12-30
    double Modification = 0; // days since 1899-12-30
    QString Examiner;        // 30 when stored
    QString Comment;         // shown, never stored

    // A new exam of the same class (ID -1, same registry).
    virtual std::unique_ptr<Exam> create() const = 0;
    // True when the exam holds no result; a stored exam reads its record first.
    virtual bool isEmpty();
    // Name of the CD the test plays (speech and dichotic tests), empty for none.
    virtual QString cdName() const { return {}; }

    void assign(const DbPersistent &source) override;
    int32_t recordId() const override { return ID; }
    void setPatientID(int32_t id) { PatientID = id; }

    // Lock operations on an exam without a stored form have nothing to lock.
    LockInfo getLockInfo() override;
    void lock() override;
    void unlock() override;

protected:
    StatementAdapter &requireAdapter() const override;
    // Has the exam adapter read the stored record (only for a stored exam).
    void loadStoredRecord();
};

// Exams whose results are one fixed-size byte block.
class BlockExam : public Exam
{
public:
    using Exam::Exam;

    // A copy of the block. A new exam gets an empty block; a stored one reads
    // its record first (and raises when that fails: no data is made up).
    QByteArray getData();
    void setData(const QByteArray &block);
    bool hasData() const { return m_data.has_value(); }
    void clearData() { m_data.reset(); }
    bool isEmpty() override;

    virtual int blockSize() const = 0;

protected:
    virtual QByteArray emptyBlock() const { return QByteArray(blockSize(), '\0'); }
    virtual bool blockIsEmpty(const QByteArray &block) const = 0;
    void copyData(const BlockExam &source);

private:
    std::optional<QByteArray> m_data;
};

class AudiogramExam : public BlockExam
{
public:
    explicit AudiogramExam(AdapterRegistry *registry = nullptr);
    std::unique_ptr<Exam> create() const override;
    void assign(const DbPersistent &source) override;
    int blockSize() const override { return kAudiogramBlockSize; }

protected:
    bool blockIsEmpty(const QByteArray &block) const override { return audiogram::isEmpty(block); }
};

class FowlerExam : public BlockExam
{
public:
    explicit FowlerExam(AdapterRegistry *registry = nullptr);
    std::unique_ptr<Exam> create() const override;
    void assign(const DbPersistent &source) override;
    int blockSize() const override { return kFowlerBlockSize; }

protected:
    bool blockIsEmpty(const QByteArray &block) const override { return fowler::isEmpty(block); }
};

class FixedBekesyExam : public Exam
{
public:
    explicit FixedBekesyExam(AdapterRegistry *registry = nullptr);
    std::unique_ptr<Exam> create() const override;
    void assign(const DbPersistent &source) override;
    bool isEmpty() override;

    FixedBekesyRecord getData();
    void setData(const FixedBekesyRecord &record);
    bool hasData() const { return m_data.has_value(); }

private:
    std::optional<FixedBekesyRecord> m_data;
};

// The speech tests on CD; the subclasses differ in their CD.
class SpeechExam : public BlockExam
{
public:
    using BlockExam::BlockExam;
    void assign(const DbPersistent &source) override;
    int blockSize() const override { return kSpeechBlockSize; }

protected:
    QByteArray emptyBlock() const override { return speech::emptyBlock(); }
    bool blockIsEmpty(const QByteArray &block) const override { return speech::isEmpty(block); }
};

class FreiburgExam : public SpeechExam
{
public:
    explicit FreiburgExam(AdapterRegistry *registry = nullptr);
    std::unique_ptr<Exam> create() const override;
    QString cdName() const override { return QStringLiteral("CD_FREIBURG"); }
};

class MarburgExam : public SpeechExam
{
public:
    explicit MarburgExam(AdapterRegistry *registry = nullptr);
    std::unique_ptr<Exam> create() const override;
    QString cdName() const override { return QStringLiteral("CD_MARBURG"); }
};

class MainzExam : public SpeechExam
{
public:
    explicit MainzExam(AdapterRegistry *registry = nullptr);
    std::unique_ptr<Exam> create() const override;
    QString cdName() const override { return QStringLiteral("CD_MAINZ"); }
};

class GoettingenExam : public SpeechExam
{
public:
    explicit GoettingenExam(AdapterRegistry *registry = nullptr);
    std::unique_ptr<Exam> create() const override;
    QString cdName() const override { return QStringLiteral("CD_GOETTINGEN"); }
};

// The dichotic test keeps its results only while it is shown: it has no
// stored form, and storing it raises EExamNotStorable.
class DichoticExam : public BlockExam
{
public:
    explicit DichoticExam(AdapterRegistry *registry = nullptr);
    std::unique_ptr<Exam> create() const override;
    void assign(const DbPersistent &source) override;
    int blockSize() const override { return kDichoticBlockSize; }
    QString cdName() const override { return QStringLiteral("CD_DICHOTIC"); }

protected:
    bool blockIsEmpty(const QByteArray &block) const override { return dichotic::isEmpty(block); }
};

// The adaptive sentence test: track 0 plain, tracks 1 to 5 against noise.
class AdaptiveExam : public Exam
{
public:
    explicit AdaptiveExam(AdapterRegistry *registry = nullptr);
    std::unique_ptr<Exam> create() const override;
    void assign(const DbPersistent &source) override;
    // True when no track has a level; never reads the stored record.
    bool isEmpty() override;

    AdaptiveTestData &track(int i) { return *m_tracks.at(size_t(i)); }
    const AdaptiveTestData &track(int i) const { return *m_tracks.at(size_t(i)); }

    // The tracks as stored, and back: a stored track with levels is restored
    // with all of them and counts as finished.
    AdaptiveRecord toRecord() const;
    void applyRecord(const AdaptiveRecord &record);

private:
    std::array<std::unique_ptr<AdaptiveTestData>, kAdaptiveTrackCount> m_tracks;
};

// A new exam of the class of a type number; raises EUnsupportedExamType
// ("Nicht unterstützter Untersuchungstyp") for types without a class.
std::unique_ptr<Exam> createExam(int examType, AdapterRegistry *registry = nullptr);

} // namespace lyr
