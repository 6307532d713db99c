/*
 * Keeps the ordered list of printers for the half pages and converts it to and from a compact byte
 * stream. printSetupStore adds a 16-bit Crc16 check value for the settings store, and reads the
 * site block and print options stored beside it. Every read clears the setup first and leaves it
 * empty on damage; after a good load, pack drops pages that are wholly empty. copyTo goes through
 * the stream, so the copy's printers are new objects built by createPrinter with the same options.
 */
#include "PrintSetup.h"

#include "platform/Crc.h"
#include "platform/SettingsStore.h"
#include "print/ExamPrinters.h"

#include <QtEndian>

namespace lyr {

namespace {

const QString kValueName = QStringLiteral("PrintSetup");
constexpr int kCountSize = 4;
constexpr int kCheckSize = 2;

} // namespace

PrintSetup::PrintSetup() = default;
PrintSetup::~PrintSetup() = default;

ExamPrinter *PrintSetup::printer(int i) const
{
    return i >= 0 && i < count() ? m_printers[size_t(i)].get() : nullptr;
}

void PrintSetup::setPrinter(int i, std::unique_ptr<ExamPrinter> printer)
{
    if (!printer)
        return;
    // An index past the end appends rather than pads, so setPrinter(7, p) on a setup of 2 entries
    // puts p at index 2; pad first with padTo when the index matters.
    if (i >= 0 && i < count())
        m_printers[size_t(i)] = std::move(printer);
    else
        m_printers.push_back(std::move(printer));
}

void PrintSetup::append(std::unique_ptr<ExamPrinter> printer)
{
    if (printer)
        m_printers.push_back(std::move(printer));
}

void PrintSetup::clear()
{
    m_printers.clear();
}

void PrintSetup::pack()
{
    // Pairs are taken at their original even indexes; removing in place
    // would shift the pairs that follow.
    std::vector<std::unique_ptr<ExamPrinter>> kept;
    const size_t n = m_printers.size();
    // With print types [0,0,3,0,0,0,0]: pair 0-1 is dropped, pair 2-3 is kept, pair 4-5 is
    // dropped, and the lone entry 6 stays even though it is empty, giving [3,0,0].
    for (size_t i = 0; i < n; i += 2) {
        // Entries are never null here: setPrinter and append ignore null, padTo adds ptEmpty
        // printers, and readStream rejects unknown types.
        if (i + 1 < n && m_printers[i]->printType() == 0 && m_printers[i + 1]->printType() == 0)
            continue;
        kept.push_back(std::move(m_printers[i]));
        if (i + 1 < n)
            kept.push_back(std::move(m_printers[i + 1]));
    }
    m_printers = std::move(kept);
}

void PrintSetup::padTo(int n)
{
    while (count() < n)
        m_printers.push_back(createPrinter(ptEmpty));
}

QByteArray PrintSetup::toStream() const
{
    // The count comes first as 4 little-endian bytes; then each entry with k options takes 1 + k
    // bytes.
    QByteArray bytes(kCountSize, '\0');
    qToLittleEndian<qint32>(qint32(count()), bytes.data());
    for (const auto &p : m_printers) {
        const int type = p->printType();
        bytes.append(char(type));
        // The number of option bytes follows from the type byte alone.
        for (int j = 0; j < optionCountOfPrintType(type); ++j)
            bytes.append(char(p->visible(j) ? 1 : 0));
    }
    return bytes;
}

void PrintSetup::readStream(const QByteArray &stream)
{
    // The setup is cleared first, so any throw below leaves it empty; entries are gathered locally
    // and replace the list only once all of them are read.
    clear();
    if (stream.size() < kCountSize)
        throw EPrintSetupDamaged(QStringLiteral("Die Druckeinstellung ist zu kurz."));
    const qint32 n = qFromLittleEndian<qint32>(stream.constData());
    std::vector<std::unique_ptr<ExamPrinter>> read;
    qsizetype at = kCountSize;
    // A count of 0 or less skips the loop and gives an empty setup; a huge count is limited by the
    // stream, which runs out and throws.
    for (qint32 i = 0; i < n; ++i) {
        if (at >= stream.size())
            throw EPrintSetupDamaged(
                QStringLiteral("Die Druckeinstellung endet nach %1 von %2 Einträgen.")
                    .arg(i)
                    .arg(n));
        // uchar keeps type bytes from 128 to 255 positive, so createPrinter sees them as unknown
        // types and not as negative numbers.
        const int type = uchar(stream.at(at++));
        std::unique_ptr<ExamPrinter> printer = createPrinter(type);
        if (!printer)
            throw EPrintSetupDamaged(
                QStringLiteral("Die Druckeinstellung nennt den unbekannten Drucktyp %1.")
                    .arg(type));
        const int options = optionCountOfPrintType(type);
        // An entry cut off inside its option bytes counts as not read, so this case uses the same
        // message as a missing type byte.
        if (stream.size() - at < options)
            throw EPrintSetupDamaged(
                QStringLiteral("Die Druckeinstellung endet nach %1 von %2 Einträgen.")
                    .arg(i)
                    .arg(n));
        for (int j = 0; j < options; ++j)
            printer->setVisible(j, stream.at(at++) != 0);
        read.push_back(std::move(printer));
    }
    m_printers = std::move(read);
}

void PrintSetup::copyTo(PrintSetup &target) const
{
    // A copy onto itself returns at once and keeps the existing printer objects, which would
    // otherwise be rebuilt.
    if (&target == this)
        return;
    target.readStream(toStream());
}

namespace printSetupStore {

QByteArray toBlob(const PrintSetup &setup)
{
    QByteArray blob = setup.toStream();
    // The check value covers the whole stream, count included, and is appended low byte first,
    // which is the order fromBlob reads.
    const uint16_t check = Crc16(blob.constData(), size_t(blob.size()));
    blob.append(char(check & 0xFF));
    blob.append(char(check >> 8));
    return blob;
}

bool fromBlob(const QByteArray &blob, PrintSetup &setup)
{
    setup.clear();
    // An empty blob, meaning nothing is stored, fails without a warning; any other blob that is
    // too short is logged.
    if (blob.size() < kCountSize + kCheckSize) {
        if (!blob.isEmpty())
            qWarning("Stored print setup ignored: %lld bytes are too few", qlonglong(blob.size()));
        return false;
    }
    const qsizetype n = blob.size() - kCheckSize;
    // The stored value is rebuilt low byte first from the last two bytes; the check runs over all
    // the bytes before them.
    const uint16_t stored = uint16_t(uchar(blob.at(n)) | uchar(blob.at(n + 1)) << 8);
    if (Crc16(blob.constData(), size_t(n)) != stored) {
        qWarning("Stored print setup ignored: its check value does not match");
        return false;
    }
    try {
        // Only EPrintSetupDamaged is expected here, and readStream has already left the setup
        // empty when it throws.
        setup.readStream(blob.left(n));
    } catch (const EPrintSetupDamaged &error) {
        qWarning("Stored print setup ignored: %s", error.what());
        return false;
    }
    return true;
}

void load(SettingsStore &store, PrintSetup &setup)
{
    setup.clear();
    const std::optional<RegistryValue> value = store.value(kRegistryRoot, kValueName);
    if (!value)
        return;
    if (value->type != RegistryType::Binary) {
        qWarning("Stored print setup ignored: the value is not binary");
        return;
    }
    // pack runs only after a good read; a failed read has already left the setup empty.
    if (fromBlob(value->binary, setup))
        setup.pack();
}

void save(SettingsStore &store, const PrintSetup &setup)
{
    store.setValue(kRegistryRoot, kValueName, RegistryValue::fromBinary(toBlob(setup)));
}

PrintSite loadPrintSite(SettingsStore &store)
{
    const QString key = kRegistryRoot + QStringLiteral("\\OwnerInfo");
    const struct
    {
        const char *name;
        int length;
    } fields[] = {{"Name1", 40}, {"Name2", 30}, {"Street", 35}, {"City", 30}};
    QStringList values;
    for (const auto &f : fields) {
        const std::optional<RegistryValue> v = store.value(key, QLatin1String(f.name));
        // A value that is present but of another type ends the loop with an empty site; a missing
        // value only leaves its own field empty.
        if (v && v->type != RegistryType::String && v->type != RegistryType::ExpandString)
            return {};
        values << (v ? v->string.left(f.length) : QString());
    }
    // Name1 becomes the first member and the other three the list; each was cut by left(), so a
    // Name1 of 45 characters keeps its first 40.
    return {values.takeFirst(), values};
}

int loadPrintOptions(SettingsStore &store)
{
    int options = 1;
    DefaultedRegistry registry(store);
    const QString key = kRegistryRoot + QStringLiteral("\\PrintOptions");
    // Bit 0 is cleared only when the key exists, opens, holds the value and the value reads true;
    // any missing step keeps the default of 1.
    if (registry.keyExists(key) && registry.openKeyReadOnly(key) &&
        registry.valueExists(QStringLiteral("DisablePatientHeader")) &&
        registry.readBoolDef(QStringLiteral("DisablePatientHeader"), false))
        options &= ~1;
    return options;
}

} // namespace printSetupStore
} // namespace lyr
