/*
 * Packs a RecordDrag into mime data and unpacks it, tagged with a random token of this run. write
 * streams the kind as 0 or 1, the number, the exam type and the token. read rejects data that
 * fails to stream, has any other kind, has a negative number or carries a different token.
 */
#include "RecordDrag.h"

#include <QDataStream>
#include <QIODevice>
#include <QMimeData>
#include <QRandomGenerator>

namespace lyr {

namespace {

const QByteArray &runToken()
{
    // Drawn once on first use: four random 32-bit words fill the 16 bytes.
    static const QByteArray token = [] {
        QByteArray t(16, '\0');
        QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(t.data()), 4);
        return t;
    }();
    return token;
}

} // namespace

void RecordDrag::write(QMimeData &mime) const
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << qint32(kind == Kind::Patient ? 0 : 1) << qint32(number) << qint32(examType)
        << runToken();
    mime.setData(kMimeType, bytes);
}

std::optional<RecordDrag> RecordDrag::read(const QMimeData *mime)
{
    if (!mime || !mime->hasFormat(kMimeType))
        return std::nullopt;
    QDataStream in(mime->data(kMimeType));
    qint32 kind = -1;
    qint32 number = -1;
    qint32 type = 0;
    QByteArray token;
    in >> kind >> number >> type >> token;
    if (in.status() != QDataStream::Ok || (kind != 0 && kind != 1) || number < 0 ||
        token != runToken())
        return std::nullopt;
    RecordDrag drag;
    drag.kind = kind == 0 ? Kind::Patient : Kind::Exam;
    drag.number = number;
    // The type is kept only for exams; a patient drag always carries 0.
    drag.examType = drag.kind == Kind::Exam ? int(type) : 0;
    return drag;
}

} // namespace lyr
