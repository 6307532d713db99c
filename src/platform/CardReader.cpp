/*
 * Loads a card-reader library at run time and cuts its fixed-layout record into named fields. The
 * constructor opens the library, looks up four entry points and calls the init function once; only
 * a zero answer makes the reader available, and each failure leaves a text in m_problem. readCard
 * needs that state plus the parameter and read functions and copies kRecordSize bytes out of a
 * zeroed buffer for decodeCardRecord.
 */
#include "CardReader.h"

#include "Cp1252.h"
#include "SettingsStore.h"

#include <QDir>
#include <QFile>
#include <dlfcn.h>
#include <vector>

namespace lyr {

namespace {

// Room beyond the record, so a library that writes a little more than it
// should does not overwrite anything else.
constexpr int kBufferSize = 4096;

QString field(const QByteArray &record, int offset, int length)
{
    // An offset beyond the end of the record gives an empty field.
    QByteArray bytes = record.mid(offset, length);
    // The field ends at the first NUL, then trailing spaces go: "Bonn   " becomes "Bonn".
    const qsizetype zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    while (!bytes.isEmpty() && bytes.endsWith(' '))
        bytes.chop(1);
    return cp1252::decode(bytes);
}

} // namespace

CardRecord decodeCardRecord(const QByteArray &record)
{
    CardRecord card;
    // Fixed offsets and widths; bytes between fields, such as 29 to 42, are not read.
    card.insurance = field(record, 0, 29);
    card.insuranceId = field(record, 43, 13);
    card.firstName = field(record, 81, 29);
    card.lastName = field(record, 126, 29);
    card.dateOfBirth = field(record, 155, 11);
    card.street = field(record, 166, 29);
    card.zipCode = field(record, 199, 8);
    card.city = field(record, 207, 24);
    return card;
}

QString CardReader::configuredLibrary()
{
    DefaultedRegistry registry(SettingsStore::userStore());
    if (!registry.openKeyReadOnly(kRegistryRoot + QStringLiteral("\\Configuration")))
        return QStringLiteral("libg8015012.so");
    return registry.readStringDef(QStringLiteral("CardReaderLibrary"),
                                  QStringLiteral("libg8015012.so"));
}

CardReader::CardReader(const QString &libraryName)
{
    if (libraryName.isEmpty()) {
        m_problem = QStringLiteral("no card library configured");
        return;
    }
    // A bare name is left to the loader's search; a name with a slash must be an absolute path.
    if (libraryName.contains(QLatin1Char('/')) && !QDir::isAbsolutePath(libraryName)) {
        m_problem = QStringLiteral("card library %1: a path must be absolute").arg(libraryName);
        return;
    }
    m_library = ::dlopen(QFile::encodeName(libraryName).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!m_library) {
        m_problem = QString::fromLocal8Bit(::dlerror());
        return;
    }
    auto init = reinterpret_cast<InitFn>(::dlsym(m_library, "G801501_Init"));
    m_setParameter = reinterpret_cast<SetParameterFn>(::dlsym(m_library, "G801501_SetParameter"));
    m_read = reinterpret_cast<ReadFn>(::dlsym(m_library, "G801501_ReadCardRecord"));
    m_close = reinterpret_cast<CloseFn>(::dlsym(m_library, "G801501_Close"));
    if (!init) {
        m_problem = QStringLiteral("card library %1 has no G801501_Init").arg(libraryName);
        return;
    }
    const int result = init();
    // Only a zero answer makes the reader usable, and only then does the destructor call close.
    m_available = result == 0;
    if (!m_available)
        m_problem = QStringLiteral("card reader not ready (G801501_Init answered %1)").arg(result);
}

CardReader::~CardReader()
{
    if (m_available && m_close)
        m_close();
}

std::optional<QByteArray> CardReader::readCard()
{
    if (!m_available || !m_setParameter || !m_read)
        return std::nullopt;
    if (m_setParameter(3, 1) != 0)
        return std::nullopt;
    // Zero-filled, so bytes the library leaves unwritten read as NUL and end a field.
    std::vector<unsigned char> buffer(kBufferSize, 0);
    if (m_read(buffer.data()) != 0)
        return std::nullopt;
    return QByteArray(reinterpret_cast<const char *>(buffer.data()), kRecordSize);
}

} // namespace lyr
