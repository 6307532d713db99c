/*
 * Loads and stores the program's settings under one registry-style key and offers a few static
 * lookups. load() starts from a default-constructed Configuration, reads each value with that
 * default as fallback, and replaces any value outside its range and any Windows path with the
 * default. save() writes every field inside one beginUpdate/commitUpdate bracket. Both run
 * followUp() through a scope guard. The static helpers map update-period positions to day counts
 * and labels and audio sources to preselector pairs, and they sort serial port names by number.
 */
#include "Configuration.h"

#include "platform/Assert.h"
#include "platform/SerialPortList.h"
#include "platform/SettingsStore.h"
#include "speech/CDIndexLoader.h"

#include <QDir>
#include <QRegularExpression>
#include <QtEndian>
#include <algorithm>

namespace lyr {

namespace {

QString configurationKey()
{
    return kRegistryRoot + QStringLiteral("\\Configuration");
}

// Always ends in '/', so file names can be appended directly.
QString homeFolder()
{
    QString home = QDir::homePath();
    if (!home.endsWith(QLatin1Char('/')))
        home += QLatin1Char('/');
    return home;
}

// A Windows path ("C:\GDT\", "\\server\share"), carried over in a settings
// file from a Windows PC: meaningless here, so the default applies.
bool isForeignPath(const QString &path)
{
    // A backslash anywhere or a leading drive letter marks the path as foreign. "C:" and
    // "\\server" both match; "/home/gdt" does not.
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:"));
    return path.contains(QLatin1Char('\\')) || drive.match(path).hasMatch();
}

QString localPath(const QString &stored, const QString &defaultValue)
{
    return isForeignPath(stored) ? defaultValue : stored;
}

// Inclusive on both ends: with low 1 and high 5, both 1 and 5 are kept and 0 or 6 become the
// default.
int inRange(int value, int low, int high, int defaultValue)
{
    return value >= low && value <= high ? value : defaultValue;
}

// Writes 2 bytes per value in fixed little-endian order whatever the host is, so a stored blob
// reads the same on every platform.
QByteArray littleEndian(const uint16_t *values, int count)
{
    QByteArray bytes(2 * count, '\0');
    qToLittleEndian<quint16>(values, count, bytes.data());
    return bytes;
}

uint16_t wordAt(const unsigned char *bytes, int index)
{
    return qFromLittleEndian<quint16>(bytes + 2 * index);
}

// Lays out 4 pairs as 8 words, 16 bytes: source 0 channel 0, source 0 channel 1, then source 1,
// and so on. load() reads them back at word index 2 * s + ch.
QByteArray vuBytes(const std::array<VUPair, 4> &values)
{
    uint16_t words[8];
    for (int s = 0; s < 4; ++s) {
        words[2 * s] = values[size_t(s)][0];
        words[2 * s + 1] = values[size_t(s)][1];
    }
    return littleEndian(words, 8);
}

// An empty path stays empty rather than becoming "/", so an unset folder remains unset.
void appendSeparator(QString &path)
{
    if (!path.isEmpty() && !path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
}

} // namespace

// The GDT folders default to the home folder; every other field keeps its in-class default, which
// load() uses as its fallback.
Configuration::Configuration()
    : GDTExportPath(homeFolder())
    , GDTImportPath(homeFolder())
{}

void Configuration::load()
{
    // Each read below falls back to this instance's field, so a missing value and a rejected value
    // both end up as the default.
    const Configuration d; // the defaults
    // Declared before any read, so its destructor runs last. followUp() therefore runs after the
    // final assignment, or on whatever was assigned when an exception leaves load().
    struct Finally
    {
        Configuration *c;
        ~Finally() { c->followUp(); }
    } finally{this};

    DefaultedRegistry reg;
    reg.openKey(configurationKey(), true); // reading creates nothing

    VUSource =
        inRange(reg.readIntegerDef(QStringLiteral("VUSource"), d.VUSource), 0, 3, d.VUSource);

    // A shorter stored value replaces only the first bytes of the defaults;
    // a value beyond the VU range falls back to its own default.
    const QByteArray vuDefault = vuBytes(d.VUValues);
    QByteArray vu = vuDefault;
    reg.readBinaryDataDef(QStringLiteral("VUValues"), vu.data(), vuDefault.constData(), 16);
    const auto *vuRaw = reinterpret_cast<const unsigned char *>(vu.constData());
    // Checks each of the 8 words on its own: a stored word 5000 in source 1 channel 0 takes only
    // d.VUValues[1][0], and the other words keep their stored values.
    for (int s = 0; s < 4; ++s) {
        for (int ch = 0; ch < 2; ++ch) {
            const uint16_t v = wordAt(vuRaw, 2 * s + ch);
            VUValues[size_t(s)][size_t(ch)] = v <= 4095 ? v : d.VUValues[size_t(s)][size_t(ch)];
        }
    }

    UpdatePeriod = reg.readIntegerDef(QStringLiteral("UpdatePeriod"), d.UpdatePeriod);
    GDTExportPath = localPath(reg.readStringDef(QStringLiteral("GDTExportPath"), d.GDTExportPath),
                              d.GDTExportPath);
    GDTImportPath = localPath(reg.readStringDef(QStringLiteral("GDTImportPath"), d.GDTImportPath),
                              d.GDTImportPath);
    GDTAddTagToFilename =
        reg.readBoolDef(QStringLiteral("GDTAddTagToFilename"), d.GDTAddTagToFilename);

    const struct
    {
        const char *name;
        QString Configuration::*field;
    } fileNames[] = {
        {"GDTPatientFilename", &Configuration::GDTPatientFilename},
        {"GDTAudiogramFilename", &Configuration::GDTAudiogramFilename},
        {"GDTFowlerFilename", &Configuration::GDTFowlerFilename},
        {"GDTCarhartFilename", &Configuration::GDTCarhartFilename},
        {"GDTFreqBekesyFilename", &Configuration::GDTFreqBekesyFilename},
        {"GDTFixedBekesyFilename", &Configuration::GDTFixedBekesyFilename},
        {"GDTSpeechaudiogramFilename", &Configuration::GDTSpeechaudiogramFilename},
        {"GDTDichoticFilename", &Configuration::GDTDichoticFilename},
    };
    // Member pointers let one loop read and filter all eight GDT file names the same way as the
    // folders above.
    for (const auto &f : fileNames)
        this->*f.field =
            localPath(reg.readStringDef(QLatin1String(f.name), d.*f.field), d.*f.field);

    GDTReturnResults = reg.readBoolDef(QStringLiteral("GDTReturnResults"), d.GDTReturnResults);
    OldExamForComparison =
        reg.readBoolDef(QStringLiteral("OldExamForComparison"), d.OldExamForComparison);
    DeleteConfirmation =
        reg.readBoolDef(QStringLiteral("DeleteConfirmation"), d.DeleteConfirmation);
    OwnerResolution =
        inRange(reg.readIntegerDef(QStringLiteral("OwnerResolution"), d.OwnerResolution), 0, 3,
                d.OwnerResolution);

    // Low byte first, matching littleEndian() in save(): 0x0103 becomes {0x03, 0x01} and wordAt()
    // turns it back into 0x0103.
    unsigned char phonesDefault[2] = {uint8_t(d.EquippedPhones & 0xFF),
                                      uint8_t(d.EquippedPhones >> 8)};
    unsigned char phones[2] = {phonesDefault[0], phonesDefault[1]};
    reg.readBinaryDataDef(QStringLiteral("EquippedPhones"), phones, phonesDefault, 2);
    EquippedPhones = wordAt(phones, 0);

    NoAudiometer = reg.readBoolDef(QStringLiteral("NoAudiometer"), d.NoAudiometer);
    SerialPortName = reg.readStringDef(QStringLiteral("SerialPortName"), d.SerialPortName);
    PrintSelectedExams =
        reg.readBoolDef(QStringLiteral("PrintSelectedExams"), d.PrintSelectedExams);
    UseCDDigital = reg.readBoolDef(QStringLiteral("UseCDDigital"), d.UseCDDigital);
    SignalLevelStep =
        inRange(reg.readIntegerDef(QStringLiteral("SignalLevelStep"), d.SignalLevelStep), 1, 5,
                d.SignalLevelStep);
    MaskingLevelStep =
        inRange(reg.readIntegerDef(QStringLiteral("MaskingLevelStep"), d.MaskingLevelStep), 1, 5,
                d.MaskingLevelStep);

    const struct
    {
        const char *name;
        QString Configuration::*field;
    } paths[] = {
        {"ExternalPath", &Configuration::ExternalPath},
        {"FreiburgPath", &Configuration::FreiburgPath},
        {"MainzPath", &Configuration::MainzPath},
        {"GoettingenPath", &Configuration::GoettingenPath},
        {"MarburgPath", &Configuration::MarburgPath},
        {"AdaptivePath", &Configuration::AdaptivePath},
    };
    for (const auto &p : paths)
        this->*p.field =
            localPath(reg.readStringDef(QLatin1String(p.name), d.*p.field), d.*p.field);

    ActivePage =
        inRange(reg.readIntegerDef(QStringLiteral("ActivePage"), d.ActivePage), 0, 4, d.ActivePage);
}

void Configuration::save()
{
    struct Finally
    {
        Configuration *c;
        ~Finally() { c->followUp(); }
    } finally{this};
    // The separator is appended before writing, so the stored folders already carry the form
    // followUp() would give them.
    normalizeGDTPaths(); // stored as they are used

    Registry reg;
    reg.openKey(configurationKey(), true);
    // Every value is written between these two calls; commitUpdate() comes only after the last
    // write.
    reg.beginUpdate();
    reg.writeInteger(QStringLiteral("VUSource"), VUSource);
    reg.writeBinaryData(QStringLiteral("VUValues"), vuBytes(VUValues));
    reg.writeInteger(QStringLiteral("UpdatePeriod"), UpdatePeriod);
    reg.writeString(QStringLiteral("GDTExportPath"), GDTExportPath);
    reg.writeString(QStringLiteral("GDTImportPath"), GDTImportPath);
    reg.writeBool(QStringLiteral("GDTAddTagToFilename"), GDTAddTagToFilename);
    reg.writeString(QStringLiteral("GDTPatientFilename"), GDTPatientFilename);
    reg.writeString(QStringLiteral("GDTAudiogramFilename"), GDTAudiogramFilename);
    reg.writeString(QStringLiteral("GDTFowlerFilename"), GDTFowlerFilename);
    reg.writeString(QStringLiteral("GDTCarhartFilename"), GDTCarhartFilename);
    reg.writeString(QStringLiteral("GDTFreqBekesyFilename"), GDTFreqBekesyFilename);
    reg.writeString(QStringLiteral("GDTFixedBekesyFilename"), GDTFixedBekesyFilename);
    reg.writeString(QStringLiteral("GDTSpeechaudiogramFilename"), GDTSpeechaudiogramFilename);
    reg.writeString(QStringLiteral("GDTDichoticFilename"), GDTDichoticFilename);
    reg.writeBool(QStringLiteral("GDTReturnResults"), GDTReturnResults);
    reg.writeBool(QStringLiteral("OldExamForComparison"), OldExamForComparison);
    reg.writeBool(QStringLiteral("DeleteConfirmation"), DeleteConfirmation);
    reg.writeInteger(QStringLiteral("OwnerResolution"), OwnerResolution);
    // Copied into a 16-bit local so littleEndian() receives a pointer to exactly one uint16_t.
    const uint16_t phones = EquippedPhones;
    reg.writeBinaryData(QStringLiteral("EquippedPhones"), littleEndian(&phones, 1));
    reg.writeBool(QStringLiteral("NoAudiometer"), NoAudiometer);
    reg.writeString(QStringLiteral("SerialPortName"), SerialPortName);
    reg.writeBool(QStringLiteral("PrintSelectedExams"), PrintSelectedExams);
    reg.writeBool(QStringLiteral("UseCDDigital"), UseCDDigital);
    reg.writeInteger(QStringLiteral("SignalLevelStep"), SignalLevelStep);
    reg.writeInteger(QStringLiteral("MaskingLevelStep"), MaskingLevelStep);
    reg.writeString(QStringLiteral("ExternalPath"), ExternalPath);
    reg.writeString(QStringLiteral("FreiburgPath"), FreiburgPath);
    reg.writeString(QStringLiteral("MainzPath"), MainzPath);
    reg.writeString(QStringLiteral("GoettingenPath"), GoettingenPath);
    reg.writeString(QStringLiteral("MarburgPath"), MarburgPath);
    reg.writeString(QStringLiteral("AdaptivePath"), AdaptivePath);
    reg.writeInteger(QStringLiteral("ActivePage"), ActivePage);
    reg.commitUpdate();
}

void Configuration::normalizeGDTPaths()
{
    appendSeparator(GDTExportPath);
    appendSeparator(GDTImportPath);
}

// After every load and save, also when it failed half-way: the alternative
// CD indexes are entered (an empty path brings the built-in one back) and the
// GDT folders end with their separator.
void Configuration::followUp()
{
    normalizeGDTPaths();
    SetCDIndexFile(QStringLiteral("CD_FREIBURG"), FreiburgPath);
    SetCDIndexFile(QStringLiteral("CD_MAINZ"), MainzPath);
    SetCDIndexFile(QStringLiteral("CD_GOETTINGEN"), GoettingenPath);
    SetCDIndexFile(QStringLiteral("CD_MARBURG"), MarburgPath);
    SetCDIndexFile(QStringLiteral("CD_OLSA"), AdaptivePath);
}

namespace {

const struct
{
    int value;
    const char *label;
} kUpdatePeriods[] = {
    {-2147483647, "Bearbeitung nie möglich"},  {2, "1 Tag"}, {8, "7 Tage"}, {31, "30 Tage"},
    {2147483647, "Bearbeitung immer möglich"},
};
constexpr int kUpdatePeriodPositions = 5;

} // namespace

int Configuration::updatePeriodValue(int position)
{
    // On a position outside 0..4 the assertion's fallback returns the value of position 1, the "1
    // Tag" entry.
    LYR_ASSERT(position >= 0 && position < kUpdatePeriodPositions, return kUpdatePeriods[1].value);
    return kUpdatePeriods[position].value;
}

// Returns the first position whose value is at least the given period, so values between entries
// round up: 5 gives position 2 ("7 Tage"), 0 gives position 1 and 2147483647 gives position 4.
int Configuration::updatePeriodPosition(int updatePeriod)
{
    for (int p = 0; p < kUpdatePeriodPositions; ++p) {
        if (kUpdatePeriods[p].value >= updatePeriod)
            return p;
    }
    return kUpdatePeriodPositions - 1;
}

QString Configuration::updatePeriodLabel(int position)
{
    LYR_ASSERT(position >= 0 && position < kUpdatePeriodPositions, return QString());
    return QString::fromUtf8(kUpdatePeriods[position].label);
}

// Each pair is ordered right, then left. Sources 0 to 3 match the range load() accepts for
// VUSource; only source 0 depends on useCDDigital, and the microphone feeds both sides.
std::array<Preselector, 2> Configuration::preselectorsFor(int source, bool useCDDigital)
{
    switch (source) {
    case 0:
        return useCDDigital ? std::array<Preselector, 2>{psCDROMRight, psCDROMLeft}
                            : std::array<Preselector, 2>{psCDRight, psCDLeft};
    case 1:
        return {psCDRight, psCDLeft};
    case 2:
        return {psAUXRight, psAUXLeft};
    case 3:
        return {psMicrophone, psMicrophone};
    default:
        // An unknown source asserts and yields psNone on both sides.
        LYR_ASSERT(false, return (std::array<Preselector, 2>{psNone, psNone}));
    }
    return {psNone, psNone};
}

QStringList Configuration::serialPortNames()
{
    return sortSerialPortNames(availableSerialPorts());
}

QStringList Configuration::sortSerialPortNames(QStringList names)
{
    // Runs of digits compare as numbers, everything else character by
    // character: "ttyS2" < "ttyS10" < "ttyUSB0".
    auto less = [](const QString &a, const QString &b) {
        qsizetype i = 0;
        qsizetype j = 0;
        while (i < a.size() && j < b.size()) {
            // A whole run of digits is read as one number, so "ttyS2" against "ttyS10" compares 2
            // with 10 rather than '2' with '1'.
            if (a.at(i).isDigit() && b.at(j).isDigit()) {
                qsizetype ei = i;
                qsizetype ej = j;
                while (ei < a.size() && a.at(ei).isDigit())
                    ++ei;
                while (ej < b.size() && b.at(ej).isDigit())
                    ++ej;
                const qulonglong na = a.mid(i, ei - i).toULongLong();
                const qulonglong nb = b.mid(j, ej - j).toULongLong();
                if (na != nb)
                    return na < nb;
                // Equal numbers skip past both runs, which may differ in length: "COM01" and
                // "COM1" continue from the same point after their digits.
                i = ei;
                j = ej;
                continue;
            }
            if (a.at(i) != b.at(j))
                return a.at(i) < b.at(j);
            ++i;
            ++j;
        }
        // When one name runs out, the one with fewer characters left sorts first, so "COM" <
        // "COM1". Names equal under these rules, such as "COM01" and "COM1", compare false both
        // ways, and stable_sort keeps them in input order.
        return a.size() - i < b.size() - j;
    };
    std::stable_sort(names.begin(), names.end(), less);
    return names;
}

} // namespace lyr
