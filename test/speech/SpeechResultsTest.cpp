// The rules of the speech results: slots of six ordered by level, kinds,
// slots and groups, the stored form of an ear, the masking table, the
// reference curves, the scheme's bytes and combinations, the control keys.

#include "speech/SpeechResults.h"

#include "TestHome.h"
#include "platform/SettingsStore.h"
#include "records/Exam.h"
#include "speech/MaskingTable.h"
#include "speech/SpeechAudiogram.h"
#include "speech/SpeechHotkeys.h"
#include "speech/SpeechSignalScheme.h"
#include "speech/VirtualKey.h"

#include <gtest/gtest.h>

namespace lyr {
namespace {

// Builds a marker by assigning only its Marker base from Marker::create, so the SpeechMarker
// fields of its own keep their defaults apart from maskingLevel. The default kind 20 is what
// speechKind gives below for tdAC1 with syllables, and masking 255 is the value these tests use
// for no masking.
SpeechMarker result(int level, int percent, int kind = 20, int masking = 255, uint8_t side = 0)
{
    SpeechMarker m;
    static_cast<Marker &>(m) = Marker::create(side, level, percent, 0, uint8_t(kind));
    m.maskingLevel = masking;
    return m;
}

// Copies the levels in the list's stored order, so comparing with a sorted vector checks both the
// content and the ordering.
std::vector<int> levels(const SpeechMarkerList &list)
{
    std::vector<int> out;
    for (const SpeechMarker &m : list.results())
        out.push_back(m.level);
    return out;
}

TEST(SpeechMarkerList, SixResultsOrderedByLevel)
{
    SpeechMarkerList list;
    for (int level : {50, 30, 40, 70, 60, 35})
        list.add(result(level, 10));
    // The six levels go in unsorted and come out ascending, so add keeps the list ordered by
    // level.
    EXPECT_EQ(levels(list), (std::vector<int>{30, 35, 40, 50, 60, 70}));
    // A result at a level already there replaces it.
    list.add(result(40, 90));
    // Level 40 sits at index 2 of {30, 35, 40, 50, 60, 70}; replacing it keeps the count at six
    // and carries the new 90 %.
    EXPECT_EQ(list.count(), 6);
    EXPECT_EQ(list.at(2).percent(), 90);
    // A seventh level replaces the nearest (the first of two as near).
    list.add(result(45, 20));
    // Level 45 is 5 dB from both 40 and 50, and the earlier one, 40, is dropped.
    EXPECT_EQ(levels(list), (std::vector<int>{30, 35, 45, 50, 60, 70}));
    // Likewise 65 lies 5 from both 60 and 70, and 60 is the one replaced.
    list.add(result(65, 20));
    EXPECT_EQ(levels(list), (std::vector<int>{30, 35, 45, 50, 65, 70}));
    // nearest returns an index: 33 is 2 from 35 at index 1 and 3 from 30 at index 0; an empty list
    // gives -1.
    EXPECT_EQ(list.nearest(33), 1);
    EXPECT_EQ(SpeechMarkerList().nearest(10), -1);
    // Removing a result that is not there removes the nearest one.
    EXPECT_TRUE(list.remove(result(51, 0)));
    EXPECT_EQ(levels(list), (std::vector<int>{30, 35, 45, 65, 70}));
    // Every result was made with the default masking 255.
    EXPECT_EQ(list.highestMaskingLevel(), 255);
    // at returns a writable reference, so these assignments change the stored results; with 255
    // still on the other three results the maximum stays 255.
    list.at(0).maskingLevel = 40;
    list.at(3).maskingLevel = 55;
    EXPECT_EQ(list.highestMaskingLevel(), 255); // the empty masking levels are 255
    // Only when every result carries a real masking level does the plain maximum, 55, come
    // through.
    SpeechMarkerList masked;
    masked.add(result(50, 10, 20, 40));
    masked.add(result(60, 10, 20, 55));
    EXPECT_EQ(masked.highestMaskingLevel(), 55);
}

TEST(SpeechKinds, KindsSlotsAndGroups)
{
    using namespace speechkind;
    struct Case
    {
        Transducer t;
        bool binaural;
        int aid;
        CDTestType type;
        int kind;
    };
    // Syllables on tdAC1 and on tdAC2 both give 20, so the earphone number does not enter the
    // kind; on air conduction the groups step by 8 (20 syllables, 28 words, 36 sentences).
    const Case cases[] = {
        {tdAC1, false, 0, CDTestType::ttSyllable, 20},
        {tdAC2, false, 0, CDTestType::ttWord, 28},
        {tdAC3, false, 0, CDTestType::ttSentence, 36},
        {tdBCMastoid, false, 0, CDTestType::ttSyllable, 21},
        {tdFFLateral, true, 0, CDTestType::ttSyllable, 22},
        {tdFFFrontal, true, 2, CDTestType::ttWord, 31},
        {tdFFLateral, false, 0, CDTestType::ttSyllable, 24},
        {tdFFLateral, false, 3, CDTestType::ttSentence, 43},
        // A hearing aid counts only in the free field.
        {tdAC2, false, 2, CDTestType::ttSyllable, 20},
        // Lists of no material add nothing.
        {tdAC2, false, 0, CDTestType::ttNone, 20},
        {tdFFDiffuse, false, 0, CDTestType::ttWord, 0},
        {tdAC4, false, 0, CDTestType::ttWord, 0},
        {tdNone, false, 0, CDTestType::ttWord, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(speechKind(c.t, c.binaural, c.aid, c.type), c.kind) << int(c.t) << " " << c.aid;

    EXPECT_EQ(noiseKind(tdAC1, 0), 44);
    EXPECT_EQ(noiseKind(tdFFLateral, 0), 45);
    EXPECT_EQ(noiseKind(tdFFFrontal, 3), 48);
    EXPECT_EQ(noiseKind(tdAC2, 3), 44); // no aid on earphones
    // The aid is ignored for tdAC3, which lands on slot 8 like tdAC2 without one.
    EXPECT_EQ(currentSpeechSlot(tdAC2, 0), 8);
    EXPECT_EQ(currentSpeechSlot(tdBCMastoid, 0), 10);
    EXPECT_EQ(currentSpeechSlot(tdFFLateral, 2), 14);
    EXPECT_EQ(currentSpeechSlot(tdAC3, 2), 8);

    // With false each kind maps to one of slots 0 to 7; the noise kinds 44 and 48 fall to 0 here.
    const std::pair<int, int> single[] = {{20, 0}, {28, 0}, {36, 0}, {21, 1}, {22, 6}, {31, 7},
                                          {24, 2}, {33, 3}, {42, 4}, {27, 5}, {44, 0}, {48, 0}};
    for (const auto &[kind, slot] : single)
        EXPECT_EQ(slotOfKind(kind, false), slot) << kind;
    // With true, speech kinds map to even slots and noise kinds 44 to 48 to the odd slot one above
    // (20 to 8 and 44 to 9, 24 to 10 and 45 to 11, and so on); kinds 21 and 22 have no pair slot
    // and give 0.
    const std::pair<int, int> pairs[] = {{20, 8},  {36, 8}, {24, 10}, {33, 12}, {34, 14},
                                         {43, 16}, {44, 9}, {45, 11}, {46, 13}, {47, 15},
                                         {48, 17}, {21, 0}, {22, 0}};
    for (const auto &[kind, slot] : pairs)
        EXPECT_EQ(slotOfKind(kind, true), slot) << kind;
    // Only the three list types have a group; ttNone and ttAdaptive give -1.
    EXPECT_EQ(groupOfTestType(CDTestType::ttSyllable), 0);
    EXPECT_EQ(groupOfTestType(CDTestType::ttWord), 1);
    EXPECT_EQ(groupOfTestType(CDTestType::ttSentence), 2);
    EXPECT_EQ(groupOfTestType(CDTestType::ttNone), -1);
    EXPECT_EQ(groupOfTestType(CDTestType::ttAdaptive), -1);
}

TEST(SpeechResults, StoredFormRoundTrip)
{
    SpeechResults right;
    right.setGroup(sgNumbers);
    // trackIndex and the first item byte are checked below as listNumber and items[0] of the
    // stored record.
    SpeechMarker m = result(40, 70, 28, 35);
    m.trackIndex = 3;
    m.items[0] = 0x0A;
    m.items[31] = 0x40;
    right.add(m);
    right.add(result(55, 100, 28, 35));
    right.setGroup(sgMonosyllables);
    // Once the noise field is on, adds use the pair slots, so kind 20 lands in slot 8 and noise
    // kind 44 in slot 9, as the counts below check.
    right.setNoiseField(true);
    right.add(result(60, 50, 20, 65));
    right.add(result(65, 50, 44, 60));
    right.setDiscomfortLevel(95);
    EXPECT_TRUE(right.modified());
    EXPECT_EQ(right.slot(sgNumbers, 0).count(), 2);
    EXPECT_EQ(right.slot(sgMonosyllables, 8).count(), 1);
    EXPECT_EQ(right.slot(sgMonosyllables, 9).count(), 1);

    QByteArray block = speech::emptyBlock();
    // The right side is stored with 0, 0; the empty left set is stored with 1, 1, so its part of
    // the block is written too, and its ear byte reads 1.
    right.store(block, 0, 0);
    SpeechResults left; // nothing on the left
    left.store(block, 1, 1);
    // recordOffset(0, 1, 0, 0) addresses where the level-40 numbers result is expected; score,
    // levels, kind and trackIndex come back under their record names.
    const speech::ResultRecord r = speech::readRecord(block, speech::recordOffset(0, 1, 0, 0));
    EXPECT_EQ(r.score, 70);
    EXPECT_EQ(r.signalLevel, 40);
    EXPECT_EQ(r.maskingLevel, 35);
    EXPECT_EQ(r.type, 28);
    EXPECT_EQ(r.listNumber, 3);
    EXPECT_EQ(r.items[0], 0x0A);
    // Index 2 of the same slot lies past the two numbers results, so it shows the empty record:
    // type 0 and both levels 255.
    const speech::ResultRecord empty = speech::readRecord(block, speech::recordOffset(0, 1, 0, 2));
    EXPECT_EQ(empty.type, 0);
    EXPECT_EQ(empty.signalLevel, 255);
    EXPECT_EQ(empty.maskingLevel, 255);
    EXPECT_EQ(speech::discomfortLevel(block, 0), 95);
    // The left side never set a discomfort level, so 255 is stored for it.
    EXPECT_EQ(speech::discomfortLevel(block, 1), 255);
    EXPECT_EQ(readByte(block, speech::earOffset(1)), 1);

    // Through the stored form and back: the same results, not modified.
    const QByteArray again = examrecord::readSpeech(examrecord::writeSpeech(block));
    SpeechResults loaded;
    loaded.load(again, 0, 0);
    // load clears the flag, so freshly loaded results count as unchanged.
    EXPECT_FALSE(loaded.modified());
    EXPECT_EQ(loaded.slot(sgNumbers, 0), right.slot(sgNumbers, 0));
    EXPECT_EQ(loaded.slot(sgMonosyllables, 9), right.slot(sgMonosyllables, 9));
    EXPECT_EQ(loaded.discomfortLevel(), 95);
    QByteArray rewritten = speech::emptyBlock();
    loaded.store(rewritten, 0, 0);
    left.store(rewritten, 1, 1);
    // Byte equality after storing the loaded results shows that load keeps everything store
    // writes, for this data.
    EXPECT_EQ(rewritten, block);
}

TEST(SpeechResults, RecordsOfOtherKindsAreNoResults)
{
    // Records are written straight into slot 2 of side 0, bypassing SpeechResults; only the
    // kind-24 record, which slotOfKind(24, false) places in slot 2, loads, while types 49, 0 and
    // 19 are dropped though they carry a score and a level.
    QByteArray block = speech::emptyBlock();
    speech::ResultRecord r;
    r.score = 50;
    r.signalLevel = 40;
    r.type = 49;
    speech::writeRecord(block, speech::recordOffset(0, 0, 2, 0), r);
    r.type = 0;
    speech::writeRecord(block, speech::recordOffset(0, 0, 2, 1), r);
    r.type = 19;
    speech::writeRecord(block, speech::recordOffset(0, 0, 2, 2), r);
    r.type = 24;
    r.signalLevel = 45;
    speech::writeRecord(block, speech::recordOffset(0, 0, 2, 3), r);
    SpeechResults results;
    results.load(block, 0, 0);
    ASSERT_EQ(results.slot(0, 2).count(), 1);
    EXPECT_EQ(results.slot(0, 2).at(0).kind, 24);
}

TEST(SpeechResults, AnUncomfortableLevelAloneIsAChange)
{
    SpeechResults results;
    // A loaded empty block is unchanged; after that the flag follows only real changes of the
    // discomfort level.
    results.load(speech::emptyBlock(), 0, 0);
    EXPECT_FALSE(results.modified());
    results.setDiscomfortLevel(90);
    EXPECT_TRUE(results.modified());
    // Resetting the flag lets the next call be judged on its own.
    results.setModified(false);
    results.setDiscomfortLevel(90); // the same level is no change
    EXPECT_FALSE(results.modified());
    results.setDiscomfortLevel(255); // clearing it is one
    EXPECT_TRUE(results.modified());
}

TEST(MaskingTable, RowsCellsAndTheFillRule)
{
    MaskingTable table;
    // The first argument selects the text column (0 gives column 0, 1 gives column 1) and the last
    // a slot; slots 0 and 9 have no row, and the return value says whether a cell changed.
    EXPECT_FALSE(table.setValue(0, sgNumbers, 40, 0)); // air conduction: no row
    EXPECT_FALSE(table.setValue(0, sgNumbers, 40, 9)); // pairs: none
    EXPECT_TRUE(table.setValue(0, sgNumbers, 40, 1));
    EXPECT_EQ(table.text(0, 0), QStringLiteral("40"));
    EXPECT_FALSE(table.setValue(0, sgNumbers, 40, 1)); // unchanged
    EXPECT_TRUE(table.setValue(1, sgSentences, 55, 4));
    // Sentences in slot 4 land in row 5; writing 255 then empties the cell and still counts as a
    // change.
    EXPECT_EQ(table.text(5, 1), QStringLiteral("55"));
    EXPECT_TRUE(table.setValue(1, sgSentences, 255, 4));
    EXPECT_TRUE(table.text(5, 1).isEmpty());

    // Filling: the first group, else the second; stale cells are emptied.
    SpeechResults results;
    results.setGroup(sgSentences);
    results.add(result(50, 40, 37, 60)); // bone conduction, sentences
    results.setGroup(sgNumbers);
    results.add(result(50, 40, 29, 45)); // bone conduction, numbers
    // fill returns true when cells change; numbers kind 29 puts 45 in row 0, and row 1 takes the
    // sentences value 60 only because there is no monosyllables result yet.
    EXPECT_TRUE(table.fill(0, results));
    EXPECT_EQ(table.text(0, 0), QStringLiteral("45")); // "Zahlen KL"
    EXPECT_EQ(table.text(1, 0), QStringLiteral("60")); // "Worte KL": sentences
    results.setGroup(sgMonosyllables);
    results.add(result(50, 40, 21, 35));
    // Once a monosyllables result (kind 21, masking 35) exists, it takes row 1 over sentences.
    table.fill(0, results);
    EXPECT_EQ(table.text(1, 0), QStringLiteral("35")); // monosyllables first
    // Filling from an empty set clears the earlier cells and reports the change.
    EXPECT_TRUE(table.fill(0, SpeechResults()));
    EXPECT_TRUE(table.text(0, 0).isEmpty());
    EXPECT_EQ(QString::fromUtf8(MaskingTable::row(6).label), QStringLiteral("Worte HH 3"));
}

TEST(SpeechAudiogramGeometry, ReferenceCurves)
{
    // These reference levels at 50 fix the y positions of the sixth curve points checked below.
    EXPECT_NEAR(numbersReferenceLevel(50), 18.806, 0.001);
    EXPECT_NEAR(monosyllablesReferenceLevel(50), 30.052, 0.001);
    // A plot 8 pixels wide draws no curves, 90 pixels wide 11 points each.
    SpeechAudiogramProperties narrow;
    narrow.setPlotRect({0, 0, 8, 260});
    // The narrow plot yields no points at all.
    EXPECT_TRUE(speechReferenceCurves(narrow).numbers.empty());
    SpeechAudiogramProperties p;
    p.setPlotRect({10, 20, 100, 280});
    const SpeechReferenceCurves curves = speechReferenceCurves(p);
    ASSERT_EQ(curves.numbers.size(), 11u);
    ASSERT_EQ(curves.monosyllables.size(), 11u);
    // Point 5 sits at 50 on the x scale, the level used for the reference values above.
    EXPECT_EQ(curves.numbers[5].x(), p.xToPixel(50));
    // Two pixels a dB: from -10 dB at the top, unrounded levels.
    EXPECT_EQ(curves.numbers[5].y(), 20 + 58);
    EXPECT_EQ(curves.monosyllables[5].y(), 20 + 80);
    // maskingLabel appends the value and "dB", and 255 leaves the label bare.
    EXPECT_EQ(LyrStaticSpeechAudiogram::maskingLabel(QStringLiteral("Vert.LL Z:"), 45),
              QStringLiteral("Vert.LL Z:45dB"));
    EXPECT_EQ(LyrStaticSpeechAudiogram::maskingLabel(QStringLiteral("Vert.LL E:"), 255),
              QStringLiteral("Vert.LL E:"));
}

TEST(SpeechSignalScheme, BytesValidationAndCombinations)
{
    SpeechSignalScheme s;
    s.signalPhone = tdAC2;
    s.signalSource = psCDROMRight;
    s.hearingAid = 2;
    s.maskingPhone = tdFFDiffuse;
    s.maskingSource = psMaskingNoise;
    s.maskingMode = 2;
    s.monitorLevel = 63;
    s.signalMonitor = 1;
    const QByteArray expected = QByteArray::fromHex("0201020807020000"
                                                    "3f000000"
                                                    "01000000");
    // bytes() and setBytes() round-trip to an equal scheme.
    EXPECT_EQ(s.bytes(), expected);
    SpeechSignalScheme back;
    back.setBytes(expected);
    EXPECT_EQ(back, s);

    // A missing scheme (all zero) routes the CD on air conduction 2.
    SpeechSignalScheme zero;
    // validate replaces fields the scheme cannot use; for the all-zero scheme that gives tdAC2 for
    // both phones, the right CD channel, masking noise and monitor level 50.
    zero.validate();
    EXPECT_EQ(zero.signalPhone, tdAC2);
    EXPECT_EQ(zero.maskingPhone, tdAC2);
    EXPECT_EQ(zero.signalSource, psCDROMRight);
    EXPECT_EQ(zero.maskingSource, psMaskingNoise);
    EXPECT_EQ(zero.monitorLevel, 50);
    SpeechSignalScheme odd;
    odd.setBytes(QByteArray::fromHex("04090509070300004d000000"));
    // The odd bytes fall back to the same phones and sources, with hearing aid and masking mode 0,
    // while the monitor level ends at 72.
    odd.validate();
    EXPECT_EQ(odd.signalPhone, tdAC2);
    EXPECT_EQ(odd.signalSource, psCDROMRight);
    EXPECT_EQ(odd.hearingAid, 0);
    EXPECT_EQ(odd.maskingPhone, tdAC2);
    EXPECT_EQ(odd.maskingSource, psMaskingNoise);
    EXPECT_EQ(odd.maskingMode, 0);
    EXPECT_EQ(odd.monitorLevel, 72);

    const TransducerSet all = 0x03FE;
    const QString transducer = QStringLiteral(
        "Die von Ihnen gewählte Kombination kann nicht gesetzt werden.\r\nBitte verändern sie "
        "die Einstellung für den Kopfhörer.");
    const QString noiseField = QStringLiteral(
        "Die von Ihnen gewählte Kombination kann nicht gesetzt werden.\r\nBitte verändern sie "
        "die Einstellung für den Kopfhörer\r\noder die Vertäubungsart.");
    struct Case
    {
        int speech, masking;
        bool noiseField;
        TransducerSet equipped;
        QString message;
    };
    // An empty message means the combination may be set; the longer message that names the masking
    // kind appears only in the case that asks for competing noise.
    const Case cases[] = {
        {0, 0, true, all, QString()},      // LL1 / LL1, competing noise allowed
        {1, 0, false, all, transducer},    // LL2 / LL1
        {1, 3, true, all, noiseField},     // LL2 / KL: masking yes, competing noise no
        {3, 2, false, all, QString()},     // KL / LL3
        {3, 3, false, all, transducer},    // KL / KL
        {4, 4, true, all, QString()},      // FF lateral / FF lateral
        {5, 6, true, all, QString()},      // FF frontal / diffus
        {5, 4, false, all, transducer},    // FF frontal / FF lateral
        {1, 1, false, 0x0002, transducer}, // LL2 not fitted
    };
    for (const Case &c : cases)
        EXPECT_EQ(speechCheckCombination(c.speech, c.masking, c.noiseField, c.equipped), c.message)
            << c.speech << " " << c.masking;
    // speechPhoneItem and speechPhoneCode map between transducers and the item numbers used in the
    // cases above, where item 3 is labelled KL.
    EXPECT_EQ(speechPhoneItem(tdBCForehead), 1);
    EXPECT_EQ(speechPhoneItem(tdFFDiffuse), 6);
    EXPECT_EQ(speechPhoneCode(3), tdBCMastoid);
}

TEST(VirtualKeys, SingleKeysWithoutModifiers)
{
    struct Case
    {
        int key;
        Qt::KeyboardModifiers modifiers;
        int vk;
    };
    // The keypad modifier changes the code: Key_7 gives 0x67 on the keypad, and Key_Plus gives
    // 0x6B there but 0xBB otherwise.
    const Case cases[] = {
        {Qt::Key_A, Qt::NoModifier, 0x41},
        {Qt::Key_Z, Qt::NoModifier, 0x5A},
        {Qt::Key_0, Qt::NoModifier, 0x30},
        {Qt::Key_7, Qt::KeypadModifier, 0x67},
        {Qt::Key_F1, Qt::NoModifier, 0x70},
        {Qt::Key_F12, Qt::NoModifier, 0x7B},
        {Qt::Key_Left, Qt::NoModifier, 0x25},
        {Qt::Key_Down, Qt::NoModifier, 0x28},
        {Qt::Key_Delete, Qt::NoModifier, 0x2E},
        {Qt::Key_Plus, Qt::NoModifier, 0xBB},
        {Qt::Key_Plus, Qt::KeypadModifier, 0x6B},
        {Qt::Key_Odiaeresis, Qt::NoModifier, 0xC0},
        {Qt::Key_Adiaeresis, Qt::NoModifier, 0xDE},
        {Qt::Key_Udiaeresis, Qt::NoModifier, 0xBA},
        {Qt::Key_ssharp, Qt::NoModifier, 0xDB},
        {Qt::Key_NumberSign, Qt::NoModifier, 0xBF},
        {Qt::Key_Less, Qt::NoModifier, 0xE2},
        // With a modifier a key is no shortcut; unknown keys are none either.
        {Qt::Key_A, Qt::ControlModifier, kNoVirtualKey},
        {Qt::Key_A, Qt::ShiftModifier, kNoVirtualKey},
        {Qt::Key_Left, Qt::AltModifier, kNoVirtualKey},
        {Qt::Key_VolumeUp, Qt::NoModifier, kNoVirtualKey},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(virtualKeyOf(c.key, c.modifiers), c.vk) << c.key;
        // The reverse lookup is checked only for positive codes; it must return the key and set
        // keypad exactly when the case used KeypadModifier.
        if (c.vk > 0) {
            bool keypad = false;
            EXPECT_EQ(qtKeyOfVirtualKey(c.vk, &keypad), c.key) << c.vk;
            EXPECT_EQ(keypad, bool(c.modifiers & Qt::KeypadModifier)) << c.vk;
        }
    }
    // 0x2E, the code of Key_Delete above, is named "Entf"; code 0 has no name.
    EXPECT_EQ(virtualKeyName(0x2E), QStringLiteral("Entf"));
    EXPECT_EQ(virtualKeyName(0x41), QStringLiteral("A"));
    EXPECT_TRUE(virtualKeyName(0).isEmpty());
}

TEST(SpeechHotkeys, AllOrNothing)
{
    test::TestHome home;
    // With nothing written, read() returns a default-constructed SpeechHotkeys.
    EXPECT_EQ(SpeechHotkeys::read(), SpeechHotkeys{});
    SpeechHotkeys keys;
    keys.signalUp = 0x26;
    keys.signalDown = 0x28;
    keys.signalLeft = 0x25;
    keys.signalRight = 0x27;
    keys.maskingUp = 0x21;
    keys.maskingDown = 0x22;
    keys.activePageIndex = 3;
    keys.position = QPoint(120, 80);
    // After write, read returns every field, including the page index and the position.
    keys.write();
    EXPECT_EQ(SpeechHotkeys::read(), keys);
    // One value of the wrong type: all keys 0 and the position (0, 0).
    Registry registry;
    // This is the key write() used, since a value written there changes what read() returns.
    ASSERT_TRUE(
        registry.openKey(kRegistryRoot + QStringLiteral("\\SpeechAudiogramProperties"), false));
    // The string "34" holds 0x22, the value written above, so only the stored type differs, and
    // read() then drops every field.
    registry.writeString(QStringLiteral("MaskingDownShortCut"), QStringLiteral("34"));
    EXPECT_EQ(SpeechHotkeys::read(), SpeechHotkeys{});
}

} // namespace
} // namespace lyr
