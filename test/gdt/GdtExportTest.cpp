#include "gdt/GdtExport.h"

#include "gdt/GdtFile.h"
#include "gdt/GdtImport.h"
#include "platform/OleDate.h"
#include "records/Exam.h"
#include "records/Patient.h"

#include <QtEndian>
#include <gtest/gtest.h>

namespace lyr {
namespace {

// Little-endian stores into result blocks, at offsets taken from the layout
// of the blocks rather than from the code under test.
void put32(QByteArray &b, int offset, int32_t v)
{
    qToLittleEndian<int32_t>(v, b.data() + offset);
}
void put16(QByteArray &b, int offset, uint16_t v)
{
    qToLittleEndian<uint16_t>(v, b.data() + offset);
}
void put8(QByteArray &b, int offset, uint8_t v)
{
    b[offset] = char(v);
}

// Audiogram marker entry: ear block at 0 or 3688, list k at 4 + 216 k, entry
// i at 12 i: frequency, level, type, flags.
void marker(QByteArray &b, int ear, int list, int index, int frequency, int level, int type,
            int flags = 0)
{
    const int o = ear * 3688 + 4 + list * 216 + index * 12;
    put32(b, o, frequency);
    put32(b, o + 4, level);
    put8(b, o + 8, uint8_t(type));
    put8(b, o + 9, uint8_t(flags));
}

void fillPatient(Patient &p)
{
    p.ID = 7;
    p.LastName = QStringLiteral("Müller");
    p.FirstName = QStringLiteral("Jürgen");
    p.SexMale = true;
    p.HasDateOfBirth = true;
    p.DateOfBirth = oledate::fromDate(QDate(1950, 3, 2));
    p.Street = QStringLiteral("Hauptstraße 1");
    p.ZipCode = QStringLiteral("12345");
    p.City = QStringLiteral("Musterstadt");
    p.Insurance = QStringLiteral("AOK"); // not part of the record
    p.AdditionalID = QStringLiteral("A123456789");
}

void stamp(Exam &exam)
{
    exam.PatientID = 7;
    exam.Creation = oledate::fromDateTime(QDateTime(QDate(2024, 5, 17), QTime(14, 35, 20)));
    exam.Examiner = QStringLiteral("Dr. Weiß");
}

const GDTLines kPatientLines = {
    "01030000",
    "0153101M\xFCller",
    "0153102J\xFCrgen",
    "017310302031950",
    "0193105A123456789",
    "026310612345 Musterstadt",
    "0223107Hauptstra\xDF"
    "e 1",
    "01031101",
};

const GDTLines kHeaderLines = {
    "0098780", "019878117.05.2024", "014878214:35", "01087831", "01087841", "0178790Dr. Wei\xDF",
};

// The header of an exam stamped by stamp(), for an exam type.
GDTLines header(int examType)
{
    GDTLines out = kHeaderLines;
    out[4] = "0108784" + QByteArray::number(examType);
    return out;
}

GDTLines concat(std::initializer_list<GDTLines> parts)
{
    GDTLines out;
    for (const GDTLines &p : parts)
        out += p;
    return out;
}

TEST(GdtExport, PatientRecord)
{
    Patient p;
    fillPatient(p);
    // 13 + 14 for the frame and 134 for the patient lines.
    EXPECT_EQ(PatientToGDT(p), concat({{"01380006302", "014810000161"}, kPatientLines}));
    EXPECT_EQ(gdt::GDTText(PatientToGDT(p)).size(), 161);
}

TEST(GdtExport, PatientWithoutOptionalFields)
{
    // No external number, street, insurance number, date of birth, ZIP code or
    // city: 3000 says 0, and no empty or lone-blank lines appear.
    Patient p;
    p.ID = 3;
    p.LastName = QStringLiteral("Meier");
    p.FirstName = QStringLiteral("Hans");
    p.SexMale = true;
    EXPECT_EQ(PatientToGDT(p), (GDTLines{"01380006302", "014810000074", "01030000", "0143101Meier",
                                         "0133102Hans", "01031101"}));
    p.SexMale = false;
    EXPECT_EQ(PatientToGDT(p).last(), QByteArray("01031102"));
}

TEST(GdtExport, PatientFieldsAreCutToTheirStoredSizes)
{
    Patient p;
    p.LastName = QString(200, QLatin1Char('L'));
    p.FirstName = QString(200, QLatin1Char('F'));
    p.Street = QString(2000, QLatin1Char('S'));
    p.City = QString(100, QLatin1Char('C'));
    p.ZipCode = QStringLiteral("1234567");
    p.ExternalID = QString(50, QLatin1Char('9'));
    const GDTLines lines = PatientToGDT(p);
    EXPECT_EQ(lines.at(2), "0293000" + QByteArray(20, '9'));
    EXPECT_EQ(lines.at(3), "0393101" + QByteArray(30, 'L'));
    EXPECT_EQ(lines.at(4), "0293102" + QByteArray(20, 'F'));
    EXPECT_EQ(lines.at(5), "0393106"
                           "12345 " +
                               QByteArray(24, 'C'));
    EXPECT_EQ(lines.at(6), "0393107" + QByteArray(30, 'S'));
    for (const QByteArray &l : lines)
        EXPECT_LE(l.size() + 2, 999);
}

TEST(GdtExport, FullAudiogramRecord)
{
    Patient p;
    fillPatient(p);
    AudiogramExam exam;
    stamp(exam);
    QByteArray b(7980, '\0');
    // Right ear air conduction (list 0, type 1): flags 1 uncertain, 8 no
    // answer, 4 the third flag, 9 both uncertain and no answer; an entry of
    // another type in the list counts as missing.
    marker(b, 0, 0, 1, 250, 15, 14);
    marker(b, 0, 0, 2, 500, 20, 1);
    marker(b, 0, 0, 4, 1000, 35, 1, 1);
    marker(b, 0, 0, 8, 4000, 60, 1, 8);
    marker(b, 0, 0, 10, 6000, 45, 1, 4);
    marker(b, 0, 0, 11, 8000, 50, 1, 9);
    // Right bone conduction, both kinds of list 3.
    marker(b, 0, 3, 4, 1000, 25, 4);
    marker(b, 0, 3, 6, 2000, 30, 5);
    // Left air conduction with a flag that does not change the value.
    marker(b, 1, 0, 1, 250, 10, 1, 16);
    // Langenbeck: right has list 12 but no type 7 in list 13, so no line.
    marker(b, 0, 12, 2, 500, 40, 6);
    marker(b, 1, 13, 2, 500, 70, 7);
    marker(b, 1, 13, 4, 1000, 85, 7);
    marker(b, 1, 12, 4, 1000, 40, 6);
    // Tinnitus entries at 3676 of each ear block.
    put32(b, 3676, 4000);
    put32(b, 3676 + 4, 45);
    put8(b, 3676 + 8, 17);
    put32(b, 3688 + 3676, 6000);
    put32(b, 3688 + 3676 + 4, 30);
    put8(b, 3688 + 3676 + 8, 18);
    // Right SISI table at 7376, entries of 32 bytes: 1 dB row at 0, x dB row
    // at 12 (base, setting, answers, valid, presented), Lüscher increment at 28.
    put16(b, 7376 + 2 * 32 + 4, 1);
    put16(b, 7376 + 2 * 32 + 8, 23); // 23 of 40 is 57.5 %
    put16(b, 7376 + 2 * 32 + 10, 40);
    put16(b, 7376 + 4 * 32 + 12 + 4, 3);
    put16(b, 7376 + 4 * 32 + 12 + 8, 7); // 7 of 8 is 87.5 %
    put16(b, 7376 + 4 * 32 + 12 + 10, 8);
    put16(b, 7376 + 0 * 32 + 28, 15);
    put16(b, 7376 + 8 * 32 + 28, 4);
    // Weber/Rinne at 7952: Weber 2, Rinne of channel 0 is 1, first text "ä+".
    put32(b, 7952, 2);
    put32(b, 7952 + 4, 1);
    put8(b, 7952 + 12, 2);
    put8(b, 7952 + 13, 0xE4);
    put8(b, 7952 + 14, '+');
    exam.setData(b);

    const GDTLines results = {
        "0929500/255/255/20/255/252;35/255/255/255/253;60/255/254;45/252;50"
        "/255/255/255/255/255/255",
        "0809501/255/10/255/255/255/255/255/255/255/255/255/255/255/255/255/255/255/255",
        "0808902/255/255/255/255/25/255/255/255/255/255/255/255/255/255/255/255/255/255",
        "0809527/255/255/255/255/255/255/30/255/255/255/255/255/255/255/255/255/255/255",
        "0839514/85/255/255/255/255/40/255/255/255/255/255/255/255/255/255/255/255/255/255",
        "0199517/3/45/4000",
        "0199518/5/30/6000",
        "0449519/255/255/58/255/255/255/255/255/255",
        "0469521/255/255/255/255/3;88/255/255/255/255",
        "0459523/1,5/255/255/255/255/255/255/255/0,4",
        "0118829/1",
        "0118830/1",
        "0169525/\xE4+/255",
        "0098799",
    };
    // 27 frame + 134 patient + 79 header + 626 results + 9 closing line.
    const GDTLines expected =
        concat({{"01380006310", "014810000875"}, kPatientLines, kHeaderLines, results});
    EXPECT_EQ(AudiogramToGDT(exam, p), expected);
    EXPECT_EQ(gdt::GDTText(expected).size(), 875);
    EXPECT_EQ(ExamToGDT(exam, p), expected);
}

TEST(GdtExport, AudiogramWithTwoRightThresholdsOnly)
{
    Patient p;
    fillPatient(p);
    AudiogramExam exam;
    stamp(exam);
    QByteArray b(7980, '\0');
    marker(b, 0, 0, 2, 500, 30, 1);
    marker(b, 0, 0, 4, 1000, 40, 1);
    exam.setData(b);
    const GDTLines lines = AudiogramToGDT(exam, p);
    const GDTLines tail = lines.mid(2 + kPatientLines.size() + kHeaderLines.size());
    EXPECT_EQ(tail, (GDTLines{"0799500/255/255/30/255/40/255/255/255/255/255/255/255/255/255/255"
                              "/255/255/255",
                              "0098799"}));
}

TEST(GdtExport, WeberRinneFields)
{
    const struct
    {
        int weber, rinne0, rinne1;
        QByteArray texts; // four short strings of 4 bytes at 7952 + 12
        GDTLines lines;
    } cases[] = {
        {0, 0, 0, QByteArray(16, '\0'), {}},
        // Weber is written as code - 1, Rinne as its code.
        {1, 0, 2, QByteArray(16, '\0'), {"0118829/0", "0118831/2"}},
        {3, 1, 1, QByteArray(16, '\0'), {"0118829/2", "0118830/1", "0118831/1"}},
        // A damaged length byte of 200 reads three characters, not the next string.
        {0,
         0,
         0,
         QByteArray("\0\0\0\0\xC8"
                    "abc\0\0\0\0\0\0\0\0",
                    16),
         {"0179525/255/abc"}},
        {0,
         0,
         0,
         QByteArray("\0\0\0\0\0\0\0\0\x01"
                    "+\0\0\x01-\0\0",
                    16),
         {"0139526/+/-"}},
    };
    Patient p;
    for (const auto &c : cases) {
        AudiogramExam exam;
        QByteArray b(7980, '\0');
        put32(b, 7952, c.weber);
        put32(b, 7956, c.rinne0);
        put32(b, 7960, c.rinne1);
        b.replace(7964, 16, c.texts);
        exam.setData(b);
        const GDTLines lines = AudiogramToGDT(exam, p);
        // Frame, 3000, 3110, five header lines, results, 8799.
        EXPECT_EQ(lines.mid(9, lines.size() - 10), c.lines) << c.weber;
    }
}

TEST(GdtExport, FowlerRecord)
{
    Patient p;
    fillPatient(p);
    FowlerExam exam;
    stamp(exam);
    QByteArray b(1224, '\0');
    // Count at 0, entries of 244 bytes at 4: list byte, 3 reserved, 10 pairs
    // of 24 bytes (side 0, side 1: frequency, level, present).
    put32(b, 0, 2);
    const auto point = [&b](int entry, int pair, int side, int f, int level) {
        const int o = 4 + entry * 244 + 4 + pair * 24 + side * 12;
        put32(b, o, f);
        put32(b, o + 4, level);
        put8(b, o + 8, 1);
    };
    put8(b, 4, 3);            // list byte of entry 0
    point(0, 0, 0, 1000, 40); // pair 0 is incomplete
    point(0, 1, 0, 1000, 50);
    point(0, 1, 1, 2000, 55);
    point(0, 2, 0, 1000, 60);
    point(0, 2, 1, 2000, 70);
    point(1, 7, 0, 500, 30); // entry 1: no complete pair among 0 to 4
    point(1, 7, 1, 4000, 35);
    point(2, 0, 0, 500, 30); // entry 2 is beyond the count
    point(2, 0, 1, 4000, 35);
    exam.setData(b);
    const GDTLines lines = FowlerToGDT(exam, p);
    const GDTLines tail = lines.mid(2 + kPatientLines.size());
    EXPECT_EQ(tail.at(4), QByteArray("01087842"));
    EXPECT_EQ(
        tail.mid(kHeaderLines.size()),
        (GDTLines{"0659630/1000/2000/3/255/50;55/60;70/255/255/255/255/255/255/255", "0098799"}));
}

TEST(GdtExport, FowlerCountBeyondTheBlockReadsFiveEntries)
{
    Patient p;
    FowlerExam exam;
    QByteArray b(1224, '\0');
    put32(b, 0, 1000);
    for (int e = 0; e < 5; ++e) {
        const int o = 4 + e * 244 + 4;
        put32(b, o, 1000);
        put8(b, o + 8, 1);
        put32(b, o + 12, 2000);
        put8(b, o + 20, 1);
    }
    exam.setData(b);
    int lines9630 = 0;
    for (const QByteArray &l : FowlerToGDT(exam, p))
        lines9630 += l.mid(3, 4) == "9630";
    EXPECT_EQ(lines9630, 5);
}

QByteArray points(int count, const QByteArray &point)
{
    QByteArray out;
    for (int i = 0; i < count; ++i)
        out += point;
    return out;
}

TEST(GdtExport, FixedBekesyRecordCutsLongTracesIntoPieces)
{
    Patient p;
    fillPatient(p);
    FixedBekesyExam exam;
    stamp(exam);
    FixedBekesyRecord r;
    r.Count = 3;
    r.Diagrams[0].Frequency = 1000;
    r.Diagrams[0].Rows[0] = FixedBekesyMarkerRow(100, FixedBekesyPoint{123, 45});
    r.Diagrams[0].Rows[3] = {{0, 10}, {15, -5}};
    r.Diagrams[1].Frequency = 0; // not in use
    r.Diagrams[1].Rows[0] = {{1, 1}};
    r.Diagrams[2].Frequency = 4000;
    r.Diagrams[2].Rows[1] = {{7, 20}};
    r.Diagrams[3].Frequency = 500; // beyond the count
    r.Diagrams[3].Rows[0] = {{1, 1}};
    exam.setData(r);

    // "/12,3;45" a hundred times: pieces of 30, 30, 30 and 10 points, the
    // first losing its leading "/" when written, the others lost it at the cut.
    const QByteArray piece = points(30, "/12,3;45").mid(1); // 239 characters
    const GDTLines results = {
        "0209635/1000/100/4",
        "2519637/0/" + piece,
        "2519637/1/" + piece,
        "2519637/2/" + piece,
        "0919637/3/" + points(10, "/12,3;45").mid(1),
        "0099636",
        "0189635/1000/2/1",
        "0259640/0/0,0;10/1,5;-5",
        "0099636",
        "0189635/4000/1/1",
        "0189638/0/0,7;20",
        "0099636",
        "0098799",
    };
    const GDTLines lines = FixedBekesyToGDT(exam, p);
    EXPECT_EQ(lines.mid(2 + kPatientLines.size()), concat({header(5), results}));
    // The length field counts the whole file.
    EXPECT_EQ(lines.at(1).mid(7).toInt(), gdt::GDTText(lines).size());
    for (const QByteArray &l : lines)
        EXPECT_LE(l.size() - 7 - (l.startsWith("2519637") ? 3 : 0), 240) << l.toStdString();
}

TEST(GdtExport, SpeechRecord)
{
    Patient p;
    fillPatient(p);
    FreiburgExam exam;
    stamp(exam);
    QByteArray b = exam.getData(); // new: discomfort 255 on both ears
    // Ear blocks at 4 and 16860; slot s of group g at 4 + 5616 g + 312 s;
    // records of 52 bytes: score, level, masking, type.
    const auto record = [&b](int channel, int group, int slot, int index, int level, int score,
                             int masking, int type) {
        const int o = (channel ? 16860 : 4) + 4 + group * 5616 + slot * 312 + index * 52;
        put32(b, o, score);
        put32(b, o + 4, level);
        put32(b, o + 8, masking);
        put8(b, o + 12, uint8_t(type));
    };
    put32(b, 16860 + 16852, 110);
    record(0, 0, 0, 0, 65, 80, 40, 20);
    record(0, 0, 0, 1, 50, 40, 30, 20);
    record(1, 1, 3, 0, 70, 100, 0, 21);
    record(0, 0, 8, 0, 60, 50, 0, 22); // pair (8, 9), slot 9 holds one record
    record(0, 0, 8, 1, 70, 75, 0, 22);
    record(0, 0, 9, 0, 80, 90, 0, 23);
    record(1, 2, 10, 0, 55, 20, 0, 22); // pair (10, 11), slot 11 holds two
    record(1, 2, 10, 1, 65, 60, 0, 22);
    record(1, 2, 11, 0, 75, 85, 0, 23);
    record(1, 2, 11, 1, 85, 95, 0, 23);
    exam.setData(b);

    const GDTLines results = {
        "0119538/1",
        "0179539/255/110",
        "0409540/40/65;80/50;40/255/255/255/255",
        "0459556/1/80;90/60;50/70;75/255/255/255/255",
        "0389573/0/70;100/255/255/255/255/255",
        "0459611/0/55;20/75;85/85;95/255/255/255/255",
        "0098799",
    };
    const GDTLines lines = SpeechToGDT(exam, p);
    EXPECT_EQ(lines.mid(2 + kPatientLines.size() + kHeaderLines.size()), results);
    EXPECT_EQ(lines.at(2 + kPatientLines.size() + 4), QByteArray("01087846"));

    // The test code follows the CD: Marburg 2, Mainz 3, Göttingen 4.
    MarburgExam marburg;
    MainzExam mainz;
    GoettingenExam goettingen;
    const int codeLine = 2 + kPatientLines.size() + kHeaderLines.size();
    EXPECT_EQ(SpeechToGDT(marburg, p).at(codeLine - 1), QByteArray("0119538/2")); // no examiner
    EXPECT_EQ(SpeechToGDT(mainz, p).at(codeLine - 1), QByteArray("0119538/3"));
    EXPECT_EQ(SpeechToGDT(goettingen, p).at(codeLine - 1), QByteArray("0119538/4"));
}

TEST(GdtExport, OnlyFourExamClassesAreExported)
{
    Patient p;
    DichoticExam dichotic;
    AdaptiveExam adaptive;
    EXPECT_FALSE(ExamToGDT(dichotic, p).has_value());
    EXPECT_FALSE(ExamToGDT(adaptive, p).has_value());
}

TEST(GdtExport, PatientSurvivesARoundTrip)
{
    Patient p;
    fillPatient(p);
    p.ExternalID = QStringLiteral("4711");
    const auto back = GDTToPatient(PatientToGDT(p));
    EXPECT_EQ(back->ID, -1);
    EXPECT_EQ(back->LastName, p.LastName);
    EXPECT_EQ(back->FirstName, p.FirstName);
    EXPECT_EQ(back->SexMale, true);
    EXPECT_TRUE(back->HasDateOfBirth);
    EXPECT_EQ(back->DateOfBirth, p.DateOfBirth);
    EXPECT_EQ(back->Street, p.Street);
    EXPECT_EQ(back->ZipCode, QStringLiteral("12345"));
    EXPECT_EQ(back->City, QStringLiteral("Musterstadt"));
    EXPECT_EQ(back->AdditionalID, p.AdditionalID);
    EXPECT_EQ(back->ExternalID, p.ExternalID);
    EXPECT_TRUE(back->Insurance.isEmpty());
}

} // namespace
} // namespace lyr
