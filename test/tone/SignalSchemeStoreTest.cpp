/*
 * Tests the registry that keeps audiogram signal schemes as values under one settings key. Each
 * scheme is a binary value named after it, and its hotkey is a string value with a "_Shortcut"
 * suffix. The current scheme's name is the key's unnamed default value. The fixture reads raw
 * values through the user SettingsStore, so the tests check both the stored layout and the
 * registry's own reading. Further tests cover the hotkey text format, validation of unshowable
 * codes, the transducer table and the messages for combinations that cannot be set.
 */
#include "TestHome.h"
#include "platform/SettingsStore.h"
#include "tone/SignalScheme.h"
#include "tone/SignalSchemeRegistry.h"

#include <gtest/gtest.h>

using namespace lyr;

namespace {

const QString kKey = QStringLiteral("\\Software\\Quelmar\\LyrKX40\\2.0\\SignalSchemes\\Audiogram");

// Sets raw bytes through setBytes so tests can feed short or invalid images. Values above 127 wrap
// when cast to char but keep their bit pattern, so 255 arrives as the byte 0xFF.
AudiogramSignalScheme scheme(std::initializer_list<int> bytes)
{
    AudiogramSignalScheme s;
    QByteArray b;
    for (int v : bytes)
        b.append(char(v));
    s.setBytes(b);
    return s;
}

class SchemeStore : public testing::Test
{
protected:
    test::TestHome home;
    SettingsStore &store = SettingsStore::userStore();
    AudiogramSignalSchemeRegistry registry;
};

} // namespace

TEST_F(SchemeStore, KeyLayoutByteImageAndShortcutString)
{
    EXPECT_EQ(registry.keyPath(), kKey);
    // Ten bytes go in, and the stored value checked below has twelve: the image is padded with two
    // zero bytes.
    const AudiogramSignalScheme s = scheme({1, 2, 1, 0, 5, 3, 2, 5, 0, 1});
    registry.writeScheme(QStringLiteral("Standard"), s);
    registry.writeShortcut(QStringLiteral("Standard"), QKeySequence(Qt::CTRL | Qt::Key_1));
    registry.writeCurrentName(QStringLiteral("Standard"));

    const auto bytes = store.value(kKey, QStringLiteral("Standard"));
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(bytes->type, RegistryType::Binary);
    EXPECT_EQ(bytes->binary, QByteArray("\x01\x02\x01\x00\x05\x03\x02\x05\x00\x01\x00\x00", 12));
    const auto hotkey = store.value(kKey, QStringLiteral("Standard_Shortcut"));
    ASSERT_TRUE(hotkey.has_value());
    EXPECT_EQ(hotkey->type, RegistryType::String);
    EXPECT_EQ(hotkey->string, QStringLiteral("Ctrl+1"));
    // An empty value name reads the key's default value, which holds the current scheme name.
    EXPECT_EQ(store.value(kKey, QString())->string, QStringLiteral("Standard"));

    AudiogramSignalScheme back;
    // Lowercase "standard" still finds "Standard", so reading a scheme by name ignores case.
    EXPECT_TRUE(registry.readScheme(QStringLiteral("standard"), back));
    EXPECT_EQ(back.bytes(), s.bytes());
    EXPECT_EQ(registry.readShortcut(QStringLiteral("Standard")),
              QKeySequence(Qt::CTRL | Qt::Key_1));
    EXPECT_EQ(registry.readCurrentName(), QStringLiteral("Standard"));

    // An empty sequence is written as an empty string rather than removing the value. Reading it
    // back yields an empty sequence.
    registry.writeShortcut(QStringLiteral("Standard"), QKeySequence());
    EXPECT_EQ(store.value(kKey, QStringLiteral("Standard_Shortcut"))->string, QString());
    EXPECT_TRUE(registry.readShortcut(QStringLiteral("Standard")).isEmpty());
}

TEST_F(SchemeStore, SchemeNamesAreTheBinaryValuesInGermanOrder)
{
    // "ähnlich" must sort first: German collation treats ä like a and ignores case. A plain
    // code-point order would put Zeta before beta and ä after every ASCII letter.
    for (const char *name : {"Zeta", "beta", "Alpha", "ähnlich"})
        registry.writeScheme(QString::fromUtf8(name), scheme({1, 1}));
    registry.writeShortcut(QStringLiteral("Alpha"), QKeySequence(Qt::CTRL | Qt::Key_2));
    registry.writeCurrentName(QStringLiteral("beta"));
    // This string value shares the key with the shortcut and default values. Only binary values
    // are listed as schemes, so none of these appear and "Notiz" does not count as a scheme.
    store.setValue(kKey, QStringLiteral("Notiz"), RegistryValue::fromString(QStringLiteral("x")));
    EXPECT_EQ(registry.schemeNames(),
              (QStringList{QStringLiteral("ähnlich"), QStringLiteral("Alpha"),
                           QStringLiteral("beta"), QStringLiteral("Zeta")}));
    // storedName maps any spelling back to the name as it was stored.
    EXPECT_EQ(registry.storedName(QStringLiteral("ALPHA")), QStringLiteral("Alpha"));
    EXPECT_FALSE(registry.schemeExists(QStringLiteral("Notiz")));
}

TEST_F(SchemeStore, MissingOversizedShortAndForeignValues)
{
    AudiogramSignalScheme s = scheme({3, 2, 1, 0, 4, 2, 1, 0, 1, 2});
    const QByteArray before = s.bytes();
    // A missing value makes readScheme return false.
    EXPECT_FALSE(registry.readScheme(QStringLiteral("nirgends"), s));
    EXPECT_EQ(s.bytes(), before); // left unchanged

    // More bytes than the stored image: all zero, then made showable.
    store.setValue(kKey, QStringLiteral("lang"), RegistryValue::fromBinary(QByteArray(13, '\x01')));
    // A validated default scheme is the reference, so the oversized value reads as zero followed
    // by the same replacements.
    EXPECT_TRUE(registry.readScheme(QStringLiteral("lang"), s));
    AudiogramSignalScheme zero;
    zero.validate();
    EXPECT_EQ(s.bytes(), zero.bytes());
    EXPECT_EQ(zero.bytes(), QByteArray("\x02\x01\x00\x00\x02\x02\x00\x00\x00\x00\x00\x00", 12));

    // Exactly the image with alignment: read normally.
    store.setValue(kKey, QStringLiteral("genau"),
                   RegistryValue::fromBinary(QByteArray("\x01\x03\x01\x01\x06\x05\x03\x06\x00\x02"
                                                        "\x00\x00",
                                                        12)));
    EXPECT_TRUE(registry.readScheme(QStringLiteral("genau"), s));
    EXPECT_EQ(s.bytes(), QByteArray("\x01\x03\x01\x01\x06\x05\x03\x06\x00\x02\x00\x00", 12));

    // Fewer bytes: only the leading fields.
    s = scheme({3, 2, 1, 0, 4, 2, 1, 0, 1, 2});
    store.setValue(kKey, QStringLiteral("kurz"),
                   RegistryValue::fromBinary(QByteArray("\x07\x05", 2)));
    EXPECT_TRUE(registry.readScheme(QStringLiteral("kurz"), s));
    EXPECT_EQ(s.bytes(), QByteArray("\x07\x05\x01\x00\x04\x02\x01\x00\x01\x02\x00\x00", 12));

    // Not binary: zero.
    store.setValue(kKey, QStringLiteral("text"), RegistryValue::fromString(QStringLiteral("1")));
    // A string value under a scheme name is still reported as found, but it yields the zeroed,
    // validated scheme.
    EXPECT_TRUE(registry.readScheme(QStringLiteral("text"), s));
    EXPECT_EQ(s.bytes(), zero.bytes());
}

TEST_F(SchemeStore, DeletingRemovesSchemeAndShortcut)
{
    registry.writeScheme(QStringLiteral("kind"), scheme({1}));
    registry.writeShortcut(QStringLiteral("kind"), QKeySequence(Qt::CTRL | Qt::Key_K));
    registry.writeCurrentName(QStringLiteral("kind"));
    // Both values go, while the current-name value is left pointing at a missing scheme. This is
    // the state applyCurrent in the menu tests handles.
    registry.deleteScheme(QStringLiteral("kind"));
    EXPECT_FALSE(store.value(kKey, QStringLiteral("kind")).has_value());
    EXPECT_FALSE(store.value(kKey, QStringLiteral("Kind_Shortcut")).has_value());
    EXPECT_EQ(registry.readCurrentName(), QStringLiteral("kind")); // stays, as before
    EXPECT_FALSE(registry.schemeExists(registry.readCurrentName()));
}

TEST(SchemeShortcuts, OnlyCtrlPlusOneKey)
{
    struct Case
    {
        const char *text;
        bool valid;
    };
    // Only Ctrl with exactly one key is accepted, and lowercase "ctrl" is read too. Other
    // modifiers, a bare key, the German "Strg", two-key sequences, a trailing "Ctrl+" and garbage
    // all give an empty sequence. Each accepted sequence must survive a round trip through
    // shortcutText unchanged.
    const Case cases[] = {
        {"Ctrl+1", true},   {"Ctrl+F5", true},         {"Ctrl+A", true}, {"ctrl+b", true},
        {"Shift+1", false}, {"Ctrl+Shift+1", false},   {"1", false},     {"", false},
        {"Strg+1", false},  {"Ctrl+1, Ctrl+2", false}, {"Ctrl+", false}, {"murks", false}};
    for (const Case &c : cases) {
        const QKeySequence s = SignalSchemeRegistry::shortcutFromText(QString::fromUtf8(c.text));
        EXPECT_EQ(!s.isEmpty(), c.valid) << c.text;
        if (c.valid) {
            EXPECT_EQ(SignalSchemeRegistry::shortcutFromText(SignalSchemeRegistry::shortcutText(s)),
                      s);
        }
    }
    EXPECT_EQ(SignalSchemeRegistry::shortcutText(QKeySequence(Qt::CTRL | Qt::Key_F5)),
              QStringLiteral("Ctrl+F5"));
    // A sequence that parsing would reject, such as Alt+F5, has no text.
    EXPECT_EQ(SignalSchemeRegistry::shortcutText(QKeySequence(Qt::ALT | Qt::Key_F5)), QString());
}

TEST(AudiogramSchemeValidation, CodesTheDialogCannotShowAreReplaced)
{
    struct Case
    {
        std::initializer_list<int> in;
        QByteArray out;
    };
    // Each row goes through validate, and only the first ten bytes are compared. The first row is
    // already showable and comes back unchanged, while all-zero and all-255 inputs are replaced.
    const Case cases[] = {
        {{1, 1, 0, 0, 9, 2, 3, 5, 0, 2},
         QByteArray("\x01\x01\x00\x00\x09\x02\x03\x05\x00\x02", 10)},
        {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         QByteArray("\x02\x01\x00\x00\x02\x02\x00\x00\x00\x00", 10)},
        {{8, 6, 2, 7, 8, 9, 4, 1, 3, 3},
         QByteArray("\x02\x01\x00\x01\x02\x02\x00\x00\x00\x00", 10)},
        {{9, 5, 1, 1, 10, 1, 0, 6, 2, 1},
         QByteArray("\x02\x05\x01\x01\x02\x01\x00\x06\x00\x01", 10)},
        {{255, 255, 255, 255, 255, 255, 255, 255, 255, 255},
         QByteArray("\x02\x01\x00\x01\x02\x02\x00\x00\x00\x00", 10)},
    };
    for (const Case &c : cases) {
        AudiogramSignalScheme s = scheme(c.in);
        s.validate();
        EXPECT_EQ(s.bytes().left(10), c.out);
    }
}

TEST(AudiogramCombination, TransducerTableRows)
{
    const TransducerSet all = 0x2FE; // codes 1..7 and 9
    const TransducerSet noFrontal = all & ~(1u << 7);
    // These are the expected rows for codes 1 to 7 with bit 7 cleared. Only codes 6 and 7 are also
    // checked against the full set, where row 6 becomes 0x00.
    const uint8_t rows[] = {0x9E, 0x5E, 0x3E, 0xE7, 0xE7, 0xFE, 0xFC};
    for (int t = 1; t <= 7; ++t)
        EXPECT_EQ(audiogramTransducerRow(t, noFrontal), rows[t - 1]) << t;
    EXPECT_EQ(audiogramTransducerRow(6, all), 0x00); // both free-field transducers equipped
    EXPECT_EQ(audiogramTransducerRow(7, all), 0xFC);
    // Codes 0 and 9 give an empty row, even though 9 is in the set.
    EXPECT_EQ(audiogramTransducerRow(0, all), 0x00);
    EXPECT_EQ(audiogramTransducerRow(9, all), 0x00);
    EXPECT_TRUE(audiogramTransducerPairAllowed(4, 9, all));  // bone with air conduction 4
    EXPECT_FALSE(audiogramTransducerPairAllowed(1, 9, all)); // air 1 with air 4
    EXPECT_FALSE(audiogramTransducerPairAllowed(1, 8, all));
    // The pair (6, 1) is allowed only without bit 7, the same change that empties row 6.
    EXPECT_TRUE(audiogramTransducerPairAllowed(6, 1, noFrontal));
    EXPECT_FALSE(audiogramTransducerPairAllowed(6, 1, all));
}

TEST(AudiogramCombination, MessagesNameWhatMustChange)
{
    const QString both = QString::fromUtf8(
        "Die von Ihnen gewählte Kombination kann nicht gesetzt werden.\r\nBitte verändern sie die "
        "Einstellung für den Kopfhörer\r\nund die Signalart.");
    const QString transducer = QString::fromUtf8(
        "Die von Ihnen gewählte Kombination kann nicht gesetzt werden.\r\nBitte verändern sie die "
        "Einstellung für den Kopfhörer.");
    const QString type = QString::fromUtf8(
        "Die von Ihnen gewählte Kombination kann nicht gesetzt werden.\r\nBitte verändern sie die "
        "Einstellung für die Signalart.");
    // Only codes 1, 2, 4 and 5 are equipped, so a scheme using air 3 fails on the transducer.
    const TransducerSet equipped = (1u << 1) | (1u << 2) | (1u << 4) | (1u << 5);
    struct Case
    {
        int signalPhone, signalType, maskingPhone, maskingType;
        QString message;
    };
    // An empty string means the combination can be set. Otherwise the message names the
    // transducer, the signal type or both.
    const Case cases[] = {
        {1, 1, 1, 2, QString()},                            // air 1 masked by air 1
        {1, 1, 2, 2, transducer},                           // air 1 with air 2
        {1, 2, 1, 3, type},                                 // Q1.4 with Q3.4 on an allowed pair
        {1, 3, 1, 2, type},                                 // and the other way round
        {1, 2, 2, 3, both},       {3, 1, 1, 2, transducer}, // air 3 not equipped
        {5, 1, 1, 2, QString()},                            // bone mastoid masked by air 1
        {5, 1, 4, 2, transducer},                           // bone with bone
        {1, 2, 1, 2, QString()},
    };
    for (const Case &c : cases) {
        AudiogramSignalScheme s;
        s.signalPhone = uint8_t(c.signalPhone);
        s.signalType = uint8_t(c.signalType);
        s.maskingPhone = uint8_t(c.maskingPhone);
        s.maskingSignalType = uint8_t(c.maskingType);
        EXPECT_EQ(audiogramCheckCombination(s, equipped), c.message)
            << c.signalPhone << "/" << c.signalType << " " << c.maskingPhone << "/"
            << c.maskingType;
    }
}
