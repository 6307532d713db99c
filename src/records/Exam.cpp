/*
 * Implements the exam classes: the header copying and lock guards of Exam, lazily read results in
 * BlockExam and FixedBekesyExam, the adaptive tracks, and a factory from type number to class.
 * Result data stays absent until first use. A stored exam (ID other than -1) then has the exam
 * statement adapter read its record, while a new exam gets an empty default. Locking and storing
 * go through requireAdapter, which raises EExamNotStorable when a registry exists but gives no
 * adapter for the exam. The assign overrides copy only from a source of the matching class and
 * otherwise leave the target untouched.
 */
#include "Exam.h"

#include "DatabaseErrors.h"
#include "ExamStatements.h"
#include "platform/Assert.h"

#include <typeinfo>

namespace lyr {

// --- Exam ---------------------------------------------------------------------

Exam::Exam(AdapterRegistry *registry)
    : DbPersistent(registry)
{}

bool Exam::isEmpty()
{
    return true;
}

void Exam::assign(const DbPersistent &source)
{
    // Any other DbPersistent fails the cast and nothing is copied; ExamType is never copied, so
    // the target keeps its own class's type.
    const auto *e = dynamic_cast<const Exam *>(&source);
    if (!e)
        return;
    ID = e->ID;
    PatientID = e->PatientID;
    Modified = e->Modified;
    Creation = e->Creation;
    Modification = e->Modification;
    Examiner = e->Examiner;
    Comment = e->Comment;
}

StatementAdapter &Exam::requireAdapter() const
{
    // The registry's adapter comes first; a registry without one for this exam means the class has
    // no stored form, and only without a registry does the base class decide.
    if (StatementAdapter *a = adapter())
        return *a;
    if (registry())
        throw EExamNotStorable(notStorableText(ExamType));
    return DbPersistent::requireAdapter();
}

LockInfo Exam::getLockInfo()
{
    // A new exam has no record, and an exam without an adapter has no stored form, so there is
    // nothing to lock and an empty LockInfo is returned.
    if (ID == -1 || (registry() && !adapter()))
        return {};
    return DbPersistent::getLockInfo();
}

void Exam::lock()
{
    if (ID == -1 || (registry() && !adapter()))
        return;
    DbPersistent::lock();
}

void Exam::unlock()
{
    if (ID == -1 || (registry() && !adapter()))
        return;
    DbPersistent::unlock();
}

void Exam::loadStoredRecord()
{
    // When the adapter is not an exam adapter, the assertion fires and nothing is read, so callers
    // still check m_data afterwards.
    auto *a = dynamic_cast<ExamStatementAdapter *>(&requireAdapter());
    LYR_ASSERT(a, return );
    a->loadRecord(*this);
}

// --- BlockExam ----------------------------------------------------------------

QByteArray BlockExam::getData()
{
    if (!m_data) {
        // A new exam has no record to read, so the empty block becomes its data.
        if (ID == -1)
            m_data = emptyBlock();
        else
            loadStoredRecord(); // raises when the record cannot be read
    }
    // A reader always sets the block or raises; never hand out absent data.
    LYR_ASSERT(m_data, m_data = emptyBlock());
    return *m_data;
}

void BlockExam::setData(const QByteArray &block)
{
    QByteArray copy = block;
    // A block of the wrong size is cut or zero-padded to blockSize(); with a size of 100, a
    // 120-byte block keeps its first 100 bytes and an 80-byte block gains 20 zero bytes.
    LYR_ASSERT(copy.size() == blockSize(), {
        copy = copy.left(blockSize());
        copy.append(QByteArray(blockSize() - copy.size(), '\0'));
    });
    m_data = copy;
}

bool BlockExam::isEmpty()
{
    // A stored exam reads its record first, so the answer reflects the stored result rather than
    // data not yet loaded.
    if (!m_data && ID != -1)
        loadStoredRecord();
    return !m_data || blockIsEmpty(*m_data);
}

void BlockExam::copyData(const BlockExam &source)
{
    // Absent data stays absent, so the target reads the record of the ID it was given when its
    // data is first needed.
    m_data = source.m_data;
}

// --- the classes --------------------------------------------------------------

AudiogramExam::AudiogramExam(AdapterRegistry *registry)
    : BlockExam(registry)
{
    ExamType = etAudiogram;
}

std::unique_ptr<Exam> AudiogramExam::create() const
{
    return std::make_unique<AudiogramExam>(registry());
}

void AudiogramExam::assign(const DbPersistent &source)
{
    const auto *e = dynamic_cast<const AudiogramExam *>(&source);
    if (!e)
        return;
    Exam::assign(source);
    copyData(*e);
}

FowlerExam::FowlerExam(AdapterRegistry *registry)
    : BlockExam(registry)
{
    ExamType = etFowler;
}

std::unique_ptr<Exam> FowlerExam::create() const
{
    return std::make_unique<FowlerExam>(registry());
}

void FowlerExam::assign(const DbPersistent &source)
{
    const auto *e = dynamic_cast<const FowlerExam *>(&source);
    if (!e)
        return;
    Exam::assign(source);
    copyData(*e);
}

FixedBekesyExam::FixedBekesyExam(AdapterRegistry *registry)
    : Exam(registry)
{
    ExamType = etFixedBekesy;
}

std::unique_ptr<Exam> FixedBekesyExam::create() const
{
    return std::make_unique<FixedBekesyExam>(registry());
}

void FixedBekesyExam::assign(const DbPersistent &source)
{
    const auto *e = dynamic_cast<const FixedBekesyExam *>(&source);
    if (!e)
        return;
    Exam::assign(source);
    // A source without data leaves the target without data too, rather than with an empty record.
    if (!e->m_data) {
        m_data.reset();
        return;
    }
    FixedBekesyRecord copy;
    copy.Count = e->m_data->Count;
    // Only the index range is clamped: with Count 7 and 5 diagrams, 5 are copied while Count stays
    // 7; a negative Count copies none.
    const int n = qBound(0, copy.Count, int(copy.Diagrams.size()));
    for (int d = 0; d < n; ++d)
        copy.Diagrams[size_t(d)] = e->m_data->Diagrams[size_t(d)];
    m_data = std::move(copy);
}

bool FixedBekesyExam::isEmpty()
{
    if (!m_data && ID != -1)
        loadStoredRecord();
    // A record with a Count of 0 holds no diagram and counts as empty.
    return !m_data || m_data->Count == 0;
}

FixedBekesyRecord FixedBekesyExam::getData()
{
    if (!m_data) {
        if (ID == -1)
            m_data = FixedBekesyRecord{};
        else
            loadStoredRecord();
    }
    LYR_ASSERT(m_data, m_data = FixedBekesyRecord{});
    return *m_data;
}

void FixedBekesyExam::setData(const FixedBekesyRecord &record)
{
    m_data = record;
}

void SpeechExam::assign(const DbPersistent &source)
{
    // typeid demands the exact class, so a FreiburgExam never takes the block of a MarburgExam,
    // although both are SpeechExams.
    if (typeid(source) != typeid(*this))
        return;
    Exam::assign(source);
    copyData(static_cast<const SpeechExam &>(source));
}

FreiburgExam::FreiburgExam(AdapterRegistry *registry)
    : SpeechExam(registry)
{
    ExamType = etFreiburg;
}

std::unique_ptr<Exam> FreiburgExam::create() const
{
    return std::make_unique<FreiburgExam>(registry());
}

MarburgExam::MarburgExam(AdapterRegistry *registry)
    : SpeechExam(registry)
{
    ExamType = etMarburg;
}

std::unique_ptr<Exam> MarburgExam::create() const
{
    return std::make_unique<MarburgExam>(registry());
}

MainzExam::MainzExam(AdapterRegistry *registry)
    : SpeechExam(registry)
{
    ExamType = etMainz;
}

std::unique_ptr<Exam> MainzExam::create() const
{
    return std::make_unique<MainzExam>(registry());
}

GoettingenExam::GoettingenExam(AdapterRegistry *registry)
    : SpeechExam(registry)
{
    ExamType = etGoettingen;
}

std::unique_ptr<Exam> GoettingenExam::create() const
{
    return std::make_unique<GoettingenExam>(registry());
}

DichoticExam::DichoticExam(AdapterRegistry *registry)
    : BlockExam(registry)
{
    ExamType = etDichotic;
}

std::unique_ptr<Exam> DichoticExam::create() const
{
    return std::make_unique<DichoticExam>(registry());
}

void DichoticExam::assign(const DbPersistent &source)
{
    if (typeid(source) != typeid(*this))
        return;
    Exam::assign(source);
    copyData(static_cast<const DichoticExam &>(source));
}

AdaptiveExam::AdaptiveExam(AdapterRegistry *registry)
    : Exam(registry)
{
    ExamType = etAdaptive;
    // Every track is created here and never replaced, so assign, isEmpty and toRecord can
    // dereference each one without a check.
    m_tracks[0] = std::make_unique<AdaptiveTestData>();
    for (size_t i = 1; i < m_tracks.size(); ++i)
        m_tracks[i] = std::make_unique<MaskedAdaptiveTestData>();
}

std::unique_ptr<Exam> AdaptiveExam::create() const
{
    return std::make_unique<AdaptiveExam>(registry());
}

void AdaptiveExam::assign(const DbPersistent &source)
{
    if (typeid(source) != typeid(*this))
        return;
    Exam::assign(source);
    const auto &e = static_cast<const AdaptiveExam &>(source);
    // Each track copies the track at the same index; both arrays have kAdaptiveTrackCount entries.
    for (size_t i = 0; i < m_tracks.size(); ++i)
        m_tracks[i]->assign(*e.m_tracks[i]);
}

bool AdaptiveExam::isEmpty()
{
    for (const auto &t : m_tracks)
        if (t->levelCount() > 0)
            return false;
    return true;
}

AdaptiveRecord AdaptiveExam::toRecord() const
{
    AdaptiveRecord record;
    for (size_t i = 0; i < m_tracks.size(); ++i) {
        const AdaptiveTestData &t = *m_tracks[i];
        // The fields go into the track record in this order; applyRecord reads them back by name.
        record[i] = {t.NoiseLevel, t.ProgressStart, t.ProgressTarget, t.RecordLimit, t.Levels};
    }
    return record;
}

void AdaptiveExam::applyRecord(const AdaptiveRecord &record)
{
    for (size_t i = 0; i < m_tracks.size(); ++i) {
        const AdaptiveTrackRecord &r = record[i];
        if (r.Levels.empty())
            continue; // a track stored without levels stays as it is
        AdaptiveTestData &t = *m_tracks[i];
        t.NoiseLevel = r.NoiseLevel;
        t.ProgressStart = r.ProgressStart;
        t.ProgressTarget = r.ProgressTarget;
        // Setting the progress to the target marks a restored track as finished.
        t.setProgress(r.ProgressTarget);
        t.RecordLimit = r.RecordLimit;
        // All stored levels come back, whatever the limits: a track whose
        // target is not below its recording limit must not lose its results.
        t.restoreLevels(r.Levels);
    }
}

// Carhart, sweep Bekesy, user-defined and unknown type numbers have no class and fall through to
// the default case.
std::unique_ptr<Exam> createExam(int examType, AdapterRegistry *registry)
{
    switch (examType) {
    case etAudiogram:
        return std::make_unique<AudiogramExam>(registry);
    case etFowler:
        return std::make_unique<FowlerExam>(registry);
    case etFixedBekesy:
        return std::make_unique<FixedBekesyExam>(registry);
    case etFreiburg:
        return std::make_unique<FreiburgExam>(registry);
    case etMarburg:
        return std::make_unique<MarburgExam>(registry);
    case etMainz:
        return std::make_unique<MainzExam>(registry);
    case etGoettingen:
        return std::make_unique<GoettingenExam>(registry);
    case etDichotic:
        return std::make_unique<DichoticExam>(registry);
    case etAdaptive:
        return std::make_unique<AdaptiveExam>(registry);
    default:
        break;
    }
    // Reached only by the default case, since every other case returns.
    throw EUnsupportedExamType(QStringLiteral("Nicht unterstützter Untersuchungstyp"));
}

} // namespace lyr
