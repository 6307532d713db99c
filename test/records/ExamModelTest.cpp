/*
 * Tests the exam model: which class createExam builds for each stored type number, the blank data
 * a new exam starts with, how isEmpty reacts to written results, and the copy rules of assign. It
 * also covers adaptive thresholds and record round trips, Patient assignment, and how ExamList
 * owns and drops exams. Tests build exams directly and fill their blocks with the layout helpers
 * such as audiogram::writeEntry, writeByte and writeInt32. TrackedAudiogram shares an int counter
 * with the test, so ExamList tests can count how many exams the list has deleted.
 */
#include "records/DatabaseErrors.h"
#include "records/Exam.h"
#include "records/ExamList.h"
#include "records/Patient.h"

#include <gtest/gtest.h>
#include <typeinfo>

using namespace lyr;

namespace {

// Counts its destruction, so the tests see which exams a list frees.
class TrackedAudiogram : public AudiogramExam
{
public:
    // Keeps only the pointer, so the counter must outlive the exam: the destructor writes through
    // it.
    explicit TrackedAudiogram(int *deaths)
        : m_deaths(deaths)
    {}
    // One increment per destroyed exam, so a count of 2 means two exams were deleted.
    ~TrackedAudiogram() override { ++*m_deaths; }

private:
    int *m_deaths;
};

// Builds a zeroed audiogram block with one marker entry at ear 0, list 0, slot 4 (the slot
// audiogram::slotOfFrequency gives for 1000). That one entry is enough for audiogram::isEmpty to
// report results.
QByteArray audiogramWithMarker()
{
    QByteArray block(kAudiogramBlockSize, '\0');
    audiogram::writeEntry(block, audiogram::entryOffset(0, 0, 4), {1000, 30, 1, 0});
    return block;
}

} // namespace

// Each row gives a stored type number, the class createExam must build and the CD name that class
// reports. Every new exam has ID and PatientID -1 and is empty, and create() makes another object
// of the same class.
TEST(ExamModel, CreateExamMakesTheClassOfEachStoredType)
{
    struct Case
    {
        int type;
        const std::type_info &cls;
        const char *cd;
    };
    const Case cases[] = {
        {1, typeid(AudiogramExam), ""},
        {2, typeid(FowlerExam), ""},
        {5, typeid(FixedBekesyExam), ""},
        {6, typeid(FreiburgExam), "CD_FREIBURG"},
        {7, typeid(MarburgExam), "CD_MARBURG"},
        {8, typeid(MainzExam), "CD_MAINZ"},
        {9, typeid(GoettingenExam), "CD_GOETTINGEN"},
        {10, typeid(DichoticExam), "CD_DICHOTIC"},
        {11, typeid(AdaptiveExam), ""},
    };
    for (const Case &c : cases) {
        std::unique_ptr<Exam> e = createExam(c.type);
        // Dereferencing gives the dynamic type, and streaming c.type names the row that fails.
        EXPECT_EQ(typeid(*e), c.cls) << c.type;
        EXPECT_EQ(e->ExamType, c.type);
        EXPECT_EQ(e->ID, -1);
        EXPECT_EQ(e->PatientID, -1);
        EXPECT_EQ(e->cdName(), QString::fromLatin1(c.cd));
        EXPECT_TRUE(e->isEmpty());
        EXPECT_EQ(typeid(*e->create()), c.cls);
    }
}

TEST(ExamModel, CreateExamRefusesTypesWithoutClass)
{
    // Covers the gaps 3 and 4 in the table and values outside it, including 12, which examTypeName
    // still names. ADD_FAILURE is reached only if createExam returns instead of throwing.
    for (int type : {-1, 0, 3, 4, 12, 13, 255}) {
        try {
            createExam(type);
            ADD_FAILURE() << type;
        } catch (const EUnsupportedExamType &e) {
            EXPECT_EQ(e.message(), QStringLiteral("Nicht unterstützter Untersuchungstyp"));
            EXPECT_STREQ(e.className(), "EUnsupportedExamType");
        }
    }
}

// A new speech exam's block is all zero except the int32 value 255 at offsets 16856 and 33712, the
// same two values speech::emptyBlock holds.
TEST(ExamModel, NewExamsGetEmptyBlocks)
{
    FreiburgExam speechExam;
    const QByteArray s = speechExam.getData();
    ASSERT_EQ(s.size(), kSpeechBlockSize);
    QByteArray expected(kSpeechBlockSize, '\0');
    writeInt32(expected, 16856, 255);
    writeInt32(expected, 33712, 255);
    EXPECT_EQ(s, expected);

    AudiogramExam a;
    EXPECT_EQ(a.getData(), QByteArray(kAudiogramBlockSize, '\0'));
    FixedBekesyExam b;
    // The Bekesy exam's data is a record with a Count field, not a byte block, and a new one holds
    // zero diagrams.
    EXPECT_EQ(b.getData().Count, 0);
    EXPECT_TRUE(b.isEmpty());
    DichoticExam d;
    EXPECT_EQ(d.getData().size(), kDichoticBlockSize);
}

// Each class finds results its own way: an audiogram marker entry, a Bekesy Count above zero, a
// non-zero byte in a dichotic record, or an adaptive track holding a level.
TEST(ExamModel, IsEmptyFollowsTheResults)
{
    AudiogramExam a;
    EXPECT_TRUE(a.isEmpty());
    a.setData(audiogramWithMarker());
    EXPECT_FALSE(a.isEmpty());

    FixedBekesyExam b;
    FixedBekesyRecord r;
    r.Count = 1;
    b.setData(r);
    EXPECT_FALSE(b.isEmpty());

    DichoticExam d;
    QByteArray block(kDichoticBlockSize, '\0');
    // Writes 30 into byte 12 of dichotic record (1, 5).
    writeByte(block, dichotic::recordOffset(1, 5) + 12, 30);
    d.setData(block);
    EXPECT_FALSE(d.isEmpty());

    AdaptiveExam ad;
    EXPECT_TRUE(ad.isEmpty());
    // RecordLimit is set before addLevel, because addLevel drops a level once Progress has reached
    // RecordLimit.
    ad.track(5).RecordLimit = 10;
    ad.track(5).addLevel(60);
    EXPECT_FALSE(ad.isEmpty());
}

// Between exams of the same class, assign copies every header field, including the Modified flag,
// and the data block.
TEST(ExamModel, AssignCopiesHeaderAndDataButNotTheType)
{
    AudiogramExam source;
    source.ID = 12;
    source.PatientID = 3;
    source.Modified = true;
    source.Creation = 45000.25;
    source.Modification = 45001.5;
    source.Examiner = QStringLiteral("Dr. Jörg");
    source.Comment = QStringLiteral("Notiz");
    source.setData(audiogramWithMarker());

    AudiogramExam target;
    target.assign(source);
    EXPECT_EQ(target.ID, 12);
    EXPECT_EQ(target.PatientID, 3);
    EXPECT_TRUE(target.Modified);
    EXPECT_EQ(target.Creation, 45000.25);
    EXPECT_EQ(target.Modification, 45001.5);
    EXPECT_EQ(target.Examiner, source.Examiner);
    EXPECT_EQ(target.Comment, source.Comment);
    EXPECT_EQ(target.getData(), source.getData());

    // A source without data frees the target's data.
    AudiogramExam bare;
    // The ID is -1 and there is no data, as in a fresh exam, so the target takes -1 and its data
    // is dropped instead of keeping the old block.
    bare.ID = -1;
    target.assign(bare);
    EXPECT_FALSE(target.hasData());

    // Another class copies nothing, not even the header.
    FowlerExam fowlerExam;
    // Assigning an audiogram to a Fowler exam is ignored: the ID stays -1 and ExamType stays
    // etFowler.
    fowlerExam.assign(source);
    EXPECT_EQ(fowlerExam.ID, -1);
    EXPECT_EQ(fowlerExam.ExamType, etFowler);
}

TEST(ExamModel, SpeechAssignNeedsExactlyTheSameClass)
{
    // The speech classes share one block layout, yet assign copies only between exams of exactly
    // the same class.
    FreiburgExam freiburg;
    freiburg.ID = 5;
    QByteArray block = speech::emptyBlock();
    // A score of 20 in byte 12 of record (0, 0, 0, 0) gives the block a result.
    writeByte(block, speech::recordOffset(0, 0, 0, 0) + 12, 20);
    freiburg.setData(block);

    MainzExam mainz;
    mainz.assign(freiburg);
    EXPECT_EQ(mainz.ID, -1);
    EXPECT_FALSE(mainz.hasData());

    FreiburgExam other;
    other.assign(freiburg);
    EXPECT_EQ(other.ID, 5);
    EXPECT_EQ(other.getData(), block);
}

// Only the first Count diagrams are copied, so diagram 1's frequency 999 comes back as 0.
TEST(ExamModel, FixedBekesyAssignCopiesTheDiagramsInUse)
{
    FixedBekesyExam source;
    FixedBekesyRecord r;
    r.Count = 1;
    r.Diagrams[0].Frequency = 500;
    r.Diagrams[0].Rows[2] = {{1, 2}, {3, 4}};
    r.Diagrams[1].Frequency = 999; // not in use
    source.setData(r);
    FixedBekesyExam target;
    target.assign(source);
    const FixedBekesyRecord got = target.getData();
    EXPECT_EQ(got.Count, 1);
    EXPECT_EQ(got.Diagrams[0], r.Diagrams[0]);
    EXPECT_EQ(got.Diagrams[1].Frequency, 0);
}

// With levels 1..n, the threshold is the last level while n is at most 12, and after that it is
// the mean of the levels from the twelfth on. For example, 13 levels give the mean of 12 and 13,
// which is 12.5, and 20 levels give (12 + 20) / 2 = 16.
TEST(ExamModel, AdaptiveThresholds)
{
    struct Case
    {
        int levels;
        double threshold;
    };
    // Levels 1, 2, 3, ...: the first eleven are the approach.
    const Case cases[] = {{0, 0}, {1, 1}, {11, 11}, {12, 12}, {13, 12.5}, {20, 16}};
    for (const Case &c : cases) {
        AdaptiveTestData t;
        t.RecordLimit = 100;
        for (int i = 1; i <= c.levels; ++i)
            t.addLevel(i);
        // The cached Threshold and a fresh computeThreshold must agree.
        EXPECT_DOUBLE_EQ(t.Threshold, c.threshold) << c.levels;
        EXPECT_DOUBLE_EQ(t.computeThreshold(), c.threshold) << c.levels;
    }

    // For a masked track the threshold is measured against the noise: level 65 over noise level 60
    // gives 5.
    MaskedAdaptiveTestData masked;
    masked.RecordLimit = 100;
    masked.NoiseLevel = 60;
    masked.addLevel(65);
    EXPECT_DOUBLE_EQ(masked.Threshold, 5);
}

// levelAt returns 255 for any index outside the stored levels. Finished turns true once Progress
// reaches ProgressTarget 2. After Progress reaches RecordLimit 3, addLevel(70) is dropped, so one
// level and threshold 50 remain.
TEST(ExamModel, AdaptiveTrackRules)
{
    AdaptiveTestData t;
    t.RecordLimit = 3;
    t.ProgressTarget = 2;
    t.addLevel(50);
    EXPECT_EQ(t.levelAt(0), 50);
    EXPECT_EQ(t.levelAt(1), 255);
    EXPECT_EQ(t.levelAt(-1), 255);
    EXPECT_FALSE(t.Finished);
    t.setProgress(2);
    EXPECT_TRUE(t.Finished);
    t.setProgress(3);
    t.addLevel(70); // Progress has reached RecordLimit
    EXPECT_EQ(t.levelCount(), 1);
    EXPECT_DOUBLE_EQ(t.Threshold, 50);

    AdaptiveTestData copy;
    copy.Modified = true;
    // assign copies the levels and progress but leaves the copy marked unmodified.
    copy.assign(t);
    EXPECT_EQ(copy.Levels, t.Levels);
    EXPECT_EQ(copy.Progress, 3);
    EXPECT_FALSE(copy.Modified);

    // reset clears the levels, progress and Finished flag and sets the threshold to 0.
    t.reset();
    EXPECT_EQ(t.levelCount(), 0);
    EXPECT_EQ(t.Progress, 0);
    EXPECT_FALSE(t.Finished);
    EXPECT_EQ(t.Threshold, 0);
}

// Round trip through toRecord, writeAdaptive, readAdaptive and applyRecord, run with
// ProgressTarget both below and above RecordLimit. Either way the track comes back finished with
// Progress equal to the target, and track 2 comes back as a MaskedAdaptiveTestData.
TEST(ExamModel, AdaptiveTracksComeBackWithAllStoredLevels)
{
    for (auto [target, limit] : {std::pair{100, 150}, std::pair{150, 100}}) {
        AdaptiveExam source;
        AdaptiveTestData &t = source.track(2);
        // The high limit lets all 14 levels in. It is lowered afterwards to 150 or 100, both still
        // above the 14 stored levels.
        t.RecordLimit = 1000;
        t.NoiseLevel = 55;
        for (int i = 0; i < 14; ++i)
            t.addLevel(60 + i);
        t.ProgressTarget = target;
        t.RecordLimit = limit;
        t.ProgressStart = 7;

        AdaptiveExam back;
        back.applyRecord(examrecord::readAdaptive(examrecord::writeAdaptive(source.toRecord())));
        const AdaptiveTestData &b = back.track(2);
        EXPECT_EQ(b.Levels, t.Levels) << target;
        EXPECT_TRUE(b.Finished);
        EXPECT_EQ(b.Progress, target);
        EXPECT_EQ(b.ProgressStart, 7);
        EXPECT_EQ(b.NoiseLevel, 55);
        EXPECT_DOUBLE_EQ(b.Threshold, t.Threshold);
        EXPECT_EQ(typeid(b), typeid(MaskedAdaptiveTestData));
        // Tracks that were never filled stay empty after the round trip.
        EXPECT_EQ(back.track(0).levelCount(), 0);
    }
}

// A new Patient starts with ID 0, not the -1 of a new exam. assign copies every field set here and
// ignores a source that is not a Patient.
TEST(ExamModel, PatientStartsWithIdZeroAndAssignCopiesEverything)
{
    Patient p;
    EXPECT_EQ(p.ID, 0);
    p.ID = 4;
    p.LastName = QStringLiteral("Müller");
    p.HasDateOfBirth = true;
    p.DateOfBirth = 18264;
    p.ExternalID = QStringLiteral("X1");
    Patient q;
    q.assign(p);
    EXPECT_EQ(q.ID, 4);
    EXPECT_EQ(q.LastName, p.LastName);
    EXPECT_TRUE(q.HasDateOfBirth);
    EXPECT_EQ(q.DateOfBirth, 18264);
    EXPECT_EQ(q.ExternalID, p.ExternalID);
    AudiogramExam notAPatient;
    q.assign(notAPatient);
    EXPECT_EQ(q.ID, 4);
}

// When an empty exam is added and the list already holds one of the same type, the list deletes
// both and returns nullptr, so the counter reaches 2.
TEST(ExamList, AddingAnEmptySuccessorDropsBothExams)
{
    int deaths = 0;
    ExamList list;
    auto first = std::make_unique<TrackedAudiogram>(&deaths);
    first->setData(audiogramWithMarker());
    // add takes ownership and returns a raw pointer to the exam as it now sits in the list.
    Exam *kept = list.add(std::move(first));
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(list.findByType(etAudiogram), kept);

    EXPECT_EQ(list.add(std::make_unique<TrackedAudiogram>(&deaths)), nullptr);
    EXPECT_EQ(deaths, 2);
    EXPECT_EQ(list.findByType(etAudiogram), nullptr);
    EXPECT_EQ(list.count(), 0);
}

TEST(ExamList, ReAddingAListedExamThatBecameEmptyTakesItOut)
{
    int deaths = 0;
    ExamList list;
    auto exam = std::make_unique<TrackedAudiogram>(&deaths);
    exam->setData(audiogramWithMarker());
    Exam *listed = list.add(std::move(exam));
    // Re-adding an exam that is already listed and still holds results neither copies nor deletes
    // anything.
    list.add(listed); // still holds results: nothing happens
    EXPECT_EQ(list.count(), 1);
    EXPECT_EQ(deaths, 0);
    // Zeroing the block empties the exam, so the next add removes it from the list and deletes it.
    static_cast<AudiogramExam *>(listed)->setData(QByteArray(kAudiogramBlockSize, '\0'));
    list.add(listed);
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(deaths, 1);
}

// A second audiogram with results replaces the first, which is deleted. The Fowler exam keeps
// index 0 and the new audiogram sits at index 1.
TEST(ExamList, SuccessorReplacesTheExamOfItsTypeAndOrderIsKept)
{
    int deaths = 0;
    ExamList list;
    auto fowlerExam = std::make_unique<FowlerExam>();
    QByteArray f(kFowlerBlockSize, '\0');
    // A Fowler count of 1 at offset 0 plus one written point gives the exam results.
    writeInt32(f, 0, 1);
    fowler::writePoint(f, 0, 0, 0, {1000, 40, 1});
    fowlerExam->setData(f);
    Exam *fw = list.add(std::move(fowlerExam));
    auto a1 = std::make_unique<TrackedAudiogram>(&deaths);
    a1->setData(audiogramWithMarker());
    list.add(std::move(a1));
    auto a2 = std::make_unique<TrackedAudiogram>(&deaths);
    a2->setData(audiogramWithMarker());
    Exam *second = list.add(std::move(a2));
    EXPECT_EQ(deaths, 1);
    ASSERT_EQ(list.count(), 2);
    EXPECT_EQ(list.at(0), fw);
    EXPECT_EQ(list.at(1), second);
    // remove(nullptr) changes nothing. Removing the untracked Fowler exam leaves the counter
    // alone, and clear deletes the remaining audiogram, which brings the counter to 2.
    list.remove(nullptr);
    list.remove(fw);
    EXPECT_EQ(list.count(), 1);
    list.clear();
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(deaths, 2);
}
