#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace lyr {

// The fields of a health insurance card the patient entry takes over.
struct CardRecord
{
    QString insurance;
    QString insuranceId;
    QString firstName;
    QString lastName;
    QString dateOfBirth; // as the card holds it
    QString street;
    QString zipCode;
    QString city;
    bool operator==(const CardRecord &) const = default;
};

// The card reader keyboard's library, loaded with dlopen. It exports
// G801501_Init (int(void), 0 when the reader is ready), G801501_SetParameter
// (int(int, int)), G801501_ReadCardRecord (int(unsigned char *), filling 238
// bytes) and optionally G801501_Close. Without the library or a ready reader
// the reader is not available and reads nothing.
//
// Threads: made on one thread (the workstation makes it beside its start),
// used and destroyed on others, one at a time; readCard may run on a thread
// of its own (one read at a time), since a reader may wait for a card.
class CardReader
{
public:
    static constexpr int kRecordSize = 238;

    // A plain library name is looked up as the system does; otherwise the
    // name must be an absolute path (a relative path would load whatever
    // lies in the working folder and is refused).
    explicit CardReader(const QString &libraryName);
    // Closes the reader. The library stays loaded: it may have threads of
    // its own running.
    ~CardReader();
    CardReader(const CardReader &) = delete;
    CardReader &operator=(const CardReader &) = delete;

    bool isAvailable() const { return m_available; }
    // Why the reader is not available (for the log); empty when it is.
    QString problem() const { return m_problem; }

    // The card's record bytes; nullopt when not available or the read failed.
    std::optional<QByteArray> readCard();

    // The library named in the settings ("\Configuration", "CardReaderLibrary").
    static QString configuredLibrary();

private:
    using InitFn = int (*)();
    using SetParameterFn = int (*)(int, int);
    using ReadFn = int (*)(unsigned char *);
    using CloseFn = int (*)();

    void *m_library = nullptr;
    SetParameterFn m_setParameter = nullptr;
    ReadFn m_read = nullptr;
    CloseFn m_close = nullptr;
    bool m_available = false;
    QString m_problem;
};

// The fields of a card record: each ends at its first zero byte or at its
// length, trailing blanks removed, decoded as Windows-1252.
CardRecord decodeCardRecord(const QByteArray &record);

} // namespace lyr
