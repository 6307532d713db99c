/*
 * Checks PrintSetup, an ordered list of exam printers with one entry per half page, and the
 * printSetupStore functions that keep it in the settings store. As the byte tests show, a setup
 * streams as a 4-byte little-endian count, then one type byte per printer followed by one byte per
 * option. The stored blob appends a CRC-16 of that stream, low byte first. The tests cover the
 * byte layout, the option count of each print type, deep copying, packing of empty page pairs,
 * replacing and padding, lenient option bytes, rejection of damaged blobs, the registry value and
 * the patient-header flag.
 */
#include "print/PrintSetup.h"

#include "TestHome.h"
#include "platform/Crc.h"
#include "platform/SettingsStore.h"
#include "print/ExamPrinters.h"

#include <gtest/gtest.h>

using namespace lyr;

namespace {

// A setup from print types; options listed in `off` (type, option) are off.
std::unique_ptr<PrintSetup> setupOf(std::initializer_list<int> types)
{
    auto setup = std::make_unique<PrintSetup>();
    for (int t : types)
        setup->append(createPrinter(t));
    return setup;
}

// Lists the print types in order, with empty entries reading as 0.
std::vector<int> typesOf(const PrintSetup &setup)
{
    std::vector<int> types;
    for (int i = 0; i < setup.count(); ++i)
        types.push_back(setup.printer(i)->printType());
    return types;
}

QByteArray withCheck(QByteArray stream)
{
    // CRC-16 over the bytes, appended low byte first, the layout save writes; with it a test blob
    // can carry a matching check around broken content.
    const uint16_t check = Crc16(stream.constData(), size_t(stream.size()));
    stream.append(char(check & 0xFF));
    stream.append(char(check >> 8));
    return stream;
}

} // namespace

TEST(PrintSetup, AudiogramAndFowlerWithoutComparisonAreEighteenBytes)
{
    auto setup = setupOf({ptAudiogram, ptFowler});
    setup->printer(1)->setVisible(1, false);
    // 02 00 00 00 is a count of 2. Then comes 01, the audiogram, with ten option bytes all 01.
    // Then 03, Fowler, with two option bytes, the second 00 because option 1 was turned off: 4 +
    // 11 + 3 = 18 bytes.
    EXPECT_EQ(setup->toStream().toHex(' '),
              QByteArray("02 00 00 00 01 01 01 01 01 01 01 01 01 01 01 03 01 00"));
}

TEST(PrintSetup, EveryPrintTypeHasItsOptionsAndSurvivesTheStream)
{
    // Option counts for print types 0 to 12; kPrintTypeCount is 13, and createPrinter gives null
    // just outside that range, at 13 and −1.
    const int expectedOptions[kPrintTypeCount] = {0, 10, 10, 2, 0, 0, 3, 6, 6, 6, 6, 0, 1};
    PrintSetup all;
    for (int t = 0; t < kPrintTypeCount; ++t) {
        std::unique_ptr<ExamPrinter> p = createPrinter(t);
        ASSERT_TRUE(p) << t;
        EXPECT_EQ(p->visibilityCount(), expectedOptions[t]) << t;
        EXPECT_EQ(optionCountOfPrintType(t), expectedOptions[t]) << t;
        // Carhart, sweep-frequency Bekesy and dichotic pages print nothing.
        EXPECT_EQ(p->printType(), t == 4 || t == 5 || t == 11 ? 0 : t);
        // (j + t) % 2 alternates on and off, starting on for even types and off for odd ones, so
        // neighbouring types differ and a swapped option would show.
        for (int j = 0; j < p->visibilityCount(); ++j)
            p->setVisible(j, (j + t) % 2 == 0);
        all.append(std::move(p));
    }
    EXPECT_FALSE(createPrinter(13));
    EXPECT_FALSE(createPrinter(-1));

    PrintSetup back;
    // copyTo fills back with printers of the same types and option states, and the streams of both
    // are also compared byte for byte.
    all.copyTo(back);
    ASSERT_EQ(back.count(), kPrintTypeCount);
    for (int i = 0; i < back.count(); ++i) {
        EXPECT_EQ(back.printer(i)->printType(), all.printer(i)->printType());
        for (int j = 0; j < back.printer(i)->visibilityCount(); ++j)
            EXPECT_EQ(back.printer(i)->visible(j), all.printer(i)->visible(j)) << i << " " << j;
    }
    EXPECT_EQ(back.toStream(), all.toStream());
    // A copy is deep: changing it leaves the original.
    back.printer(1)->setVisible(0, true);
    all.printer(1)->setVisible(0, false);
    EXPECT_TRUE(back.printer(1)->visible(0));
}

// pack looks at the fixed pairs (0,1), (2,3) and so on of the list as it was, and drops a pair
// only when both halves are empty; a last unpaired empty entry stays. Example: E E A F E E E pairs
// as (E,E)(A,F)(E,E)(E), so the first and third pairs go and A F E is left; E A stays because one
// of its halves is not empty.
TEST(PrintSetup, PackRemovesEmptyPairsAtTheirOriginalIndexes)
{
    const int A = ptAudiogram, F = ptFowler, E = ptEmpty;
    const struct
    {
        std::vector<int> before, after;
    } cases[] = {
        {{A, E, E, E, F, E}, {A, E, F, E}},
        {{E, E, E}, {E}},
        {{E, A}, {E, A}},
        {{A, E}, {A, E}},
        {{E, E}, {}},
        {{E, E, E, E}, {}},
        {{A, E, E}, {A, E, E}},
        {{E, E, A, F, E, E, E}, {A, F, E}},
        {{}, {}},
    };
    for (const auto &c : cases) {
        PrintSetup s;
        for (int t : c.before)
            s.append(createPrinter(t));
        s.pack();
        EXPECT_EQ(typesOf(s), c.after);
    }
}

TEST(PrintSetup, SetPrinterReplacesOrAppendsAndPadsWithEmptyPages)
{
    // setPrinter replaces at an index in range. At index 7 of a two-entry list it appends at index
    // 1 without filling the gap, and a null printer leaves the list unchanged; padTo then appends
    // empty printers until the count is 5.
    auto setup = setupOf({ptAudiogram});
    setup->setPrinter(0, createPrinter(ptFowler));
    setup->setPrinter(7, createPrinter(ptAdaptive)); // past the end: appended
    setup->setPrinter(0, nullptr);                   // nothing happens
    EXPECT_EQ(typesOf(*setup), (std::vector<int>{ptFowler, ptAdaptive}));
    setup->padTo(5);
    EXPECT_EQ(typesOf(*setup), (std::vector<int>{ptFowler, ptAdaptive, 0, 0, 0}));
    // printer() gives null for any index outside 0 to count − 1.
    EXPECT_EQ(setup->printer(5), nullptr);
    EXPECT_EQ(setup->printer(-1), nullptr);
}

TEST(PrintSetup, OptionBytesOtherThanZeroReadAsShownAndAreWrittenBackAsOne)
{
    PrintSetup s;
    // Count 1, then type 03 (Fowler) with its two option bytes 07 and 00; 07 stands for any
    // non-zero byte and reads as visible.
    s.readStream(QByteArray::fromHex("01000000 03 07 00"));
    ASSERT_EQ(s.count(), 1);
    EXPECT_TRUE(s.printer(0)->visible(0));
    EXPECT_FALSE(s.printer(0)->visible(1));
    // Writing back turns the 07 into 01 and keeps the 00.
    EXPECT_EQ(s.toStream().toHex(), QByteArray("010000000301"
                                               "00"));
}

TEST(PrintSetup, DamagedStoredValuesGiveAnEmptySetupWithoutThrowing)
{
    // good is a valid blob of two printers; wrongCheck flips bits in its last byte, the check
    // value's high byte, so only the check fails.
    const QByteArray good = printSetupStore::toBlob(*setupOf({ptAudiogram, ptEmpty}));
    QByteArray wrongCheck = good;
    wrongCheck[wrongCheck.size() - 1] = char(wrongCheck.at(wrongCheck.size() - 1) ^ 0x55);
    const struct
    {
        const char *what;
        QByteArray blob;
    } cases[] = {
        {"one byte", QByteArray(1, '\x01')},
        {"two zero bytes (their check value is 0)", QByteArray(2, '\0')},
        {"four zero bytes", QByteArray(4, '\0')},
        {"five bytes", QByteArray(5, '\x01')},
        {"wrong check value", wrongCheck},
        {"type 13 with a matching check", withCheck(QByteArray::fromHex("01000000 0d"))},
        {"count past the data", withCheck(QByteArray::fromHex("05000000 01 01010101010101010101"))},
        {"options cut short", withCheck(QByteArray::fromHex("01000000 01 0101"))},
        {"huge count", withCheck(QByteArray::fromHex("ffffff7f 00"))},
    };
    for (const auto &c : cases) {
        PrintSetup s;
        // The setup starts with a printer, so each case shows that a failing fromBlob still
        // empties it.
        s.append(createPrinter(ptFowler)); // whatever was there goes
        // Every damaged case makes fromBlob return false and leave zero printers, without an
        // exception escaping.
        EXPECT_FALSE(printSetupStore::fromBlob(c.blob, s)) << c.what;
        EXPECT_EQ(s.count(), 0) << c.what;
    }
    PrintSetup negative;
    // feffffff read little-endian is a count of −2 with a matching check; fromBlob returns true
    // for it and yields zero printers.
    EXPECT_TRUE(printSetupStore::fromBlob(withCheck(QByteArray::fromHex("feffffff")), negative));
    EXPECT_EQ(negative.count(), 0);
    PrintSetup ok;
    EXPECT_TRUE(printSetupStore::fromBlob(good, ok));
    EXPECT_EQ(typesOf(ok), (std::vector<int>{ptAudiogram, ptEmpty}));
}

TEST(PrintSetup, StoreKeepsTheExactBytesWithTheCheckValueLowByteFirst)
{
    test::TestHome home;
    SettingsStore &store = SettingsStore::userStore();
    auto setup = setupOf({ptEmpty, ptEmpty, ptHiAudiogram, ptEmpty});
    // save writes the blob as a binary value named PrintSetup under kRegistryRoot.
    printSetupStore::save(store, *setup);
    const std::optional<RegistryValue> v = store.value(kRegistryRoot, QStringLiteral("PrintSetup"));
    ASSERT_TRUE(v);
    ASSERT_EQ(v->type, RegistryType::Binary);
    const QByteArray stream = setup->toStream();
    const uint16_t check = Crc16(stream.constData(), size_t(stream.size()));
    EXPECT_EQ(v->binary,
              stream + QByteArray(1, char(check & 0xFF)) + QByteArray(1, char(check >> 8)));
    // 4 count bytes, 4 type bytes, the high-frequency audiogram's 10 option bytes and 2 check
    // bytes give 20.
    EXPECT_EQ(v->binary.size(), 4 + 4 + 10 + 2);

    // Loading packs: the empty first page goes.
    PrintSetup loaded;
    // load packs after reading, so the first pair E E is dropped and the pair HiA E is kept.
    printSetupStore::load(store, loaded);
    EXPECT_EQ(typesOf(loaded), (std::vector<int>{ptHiAudiogram, ptEmpty}));

    // A value of another type is ignored.
    store.setValue(kRegistryRoot, QStringLiteral("PrintSetup"),
                   RegistryValue::fromString(QStringLiteral("0100000001")));
    // A string value under the same name is not read as a setup, and load leaves loaded with zero
    // printers in place of the two it had.
    printSetupStore::load(store, loaded);
    EXPECT_EQ(loaded.count(), 0);
}

TEST(PrintSetup, PrintOptionsClearTheLowerHeaderBitOnlyWhenSwitchedOff)
{
    test::TestHome home;
    SettingsStore &store = SettingsStore::userStore();
    // With no key the result is 1. A DWORD DisablePatientHeader of 1 gives 0 and one of 0 gives 1;
    // a string "1" is not taken as a switch and gives 1.
    EXPECT_EQ(printSetupStore::loadPrintOptions(store), 1);
    const QString key = kRegistryRoot + QStringLiteral("\\PrintOptions");
    store.setValue(key, QStringLiteral("DisablePatientHeader"), RegistryValue::fromDword(1));
    EXPECT_EQ(printSetupStore::loadPrintOptions(store), 0);
    store.setValue(key, QStringLiteral("DisablePatientHeader"), RegistryValue::fromDword(0));
    EXPECT_EQ(printSetupStore::loadPrintOptions(store), 1);
    store.setValue(key, QStringLiteral("DisablePatientHeader"),
                   RegistryValue::fromString(QStringLiteral("1")));
    EXPECT_EQ(printSetupStore::loadPrintOptions(store), 1);
}
