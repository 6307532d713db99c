#pragma once

#include <QString>
#include <cstdint>
#include <optional>

class QMimeData;

namespace lyr {

// What the database explorer hands out when one of its records is dragged:
// a patient (its number) or an exam (its number and type). It travels under
// a private MIME type with no text, so it lands nowhere but in the
// workstation's own windows, and with a random token of this run of the
// workstation: a record dragged in from anywhere else (another program,
// another run) is not taken. (Qt names a drag's source only while its own
// drag loop runs; the token tells where a record comes from in any case.)
struct RecordDrag
{
    enum class Kind { Patient, Exam };
    Kind kind = Kind::Patient;
    int32_t number = -1;
    int examType = 0; // exams only

    bool operator==(const RecordDrag &) const = default;

    static inline const QString kMimeType = QStringLiteral("application/x-lyr-record");
    // The object name of the only widget records are dragged from.
    static inline const QString kSourceName = QStringLiteral("lvExplorer");

    void write(QMimeData &mime) const;
    // Nullopt for anything but a record drag of this run.
    static std::optional<RecordDrag> read(const QMimeData *mime);
};

} // namespace lyr
