#pragma once

#include <QString>
#include <cstdint>
#include <optional>

class QMimeData;

namespace lyr {

// What the database explorer hands out when one of its records is dragged:
// a patient (its number) or an exam (its number and type). It travels under
// a private MIME type with no text, so it lands nowhere but in the
// workstation's own windows.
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
    // Nullopt for anything but a record drag.
    static std::optional<RecordDrag> read(const QMimeData *mime);
};

} // namespace lyr
