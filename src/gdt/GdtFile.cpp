/*
 * Turns GDT lines into file bytes and back. WriteGDTFile joins the lines with gdt::GDTText, builds
 * the target path from folder and name, tags the name when asked, and hands the bytes to
 * AtomicFile. readFile reads a size-bounded regular file and splitLines cuts its bytes into lines.
 * The check value is computed from the same byte array that is written, so a tagged name always
 * matches the file's content.
 */
#include "GdtFile.h"

#include "platform/AtomicFile.h"
#include "platform/Crc.h"

namespace lyr {

QString WriteGDTFile(const QString &path, const QString &fileName, const GDTLines &lines,
                     GDTFileTag tag)
{
    const QByteArray text = gdt::GDTText(lines);
    QString target = path;
    // A '/' is added only when the folder is non-empty and lacks one, so an empty path leaves the
    // file name as given.
    if (!target.isEmpty() && !target.endsWith(QLatin1Char('/')))
        target += QLatin1Char('/');
    switch (tag) {
    case GDTFileTag::None:
        target += fileName;
        break;
    case GDTFileTag::CheckValue:
        target += gdt::taggedFileName(fileName, text);
        break;
    }
    AtomicFile::write(target, text);
    return target;
}

namespace gdt {

QString taggedFileName(const QString &fileName, const QByteArray &text)
{
    const QString tag =
        QStringLiteral("(%1)").arg(Crc16(text.constData(), size_t(text.size())), 0, 16).toUpper();
    // Starting the '.' search after the last '/' keeps a dot in a folder name, such as "a.b/x",
    // from receiving the tag.
    const qsizetype start = fileName.lastIndexOf(QLatin1Char('/')) + 1;
    const qsizetype dot = fileName.indexOf(QLatin1Char('.'), start);
    if (dot < 0)
        return fileName + tag;
    return fileName.left(dot) + tag + fileName.mid(dot);
}

GDTLines splitLines(const QByteArray &text)
{
    GDTLines lines;
    qsizetype start = 0;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char c = text.at(i);
        if (c != '\r' && c != '\n')
            continue;
        lines.append(text.mid(start, i - start));
        // A CR directly followed by LF is skipped as one break, so "a\r\nb" gives two lines, not
        // three.
        if (c == '\r' && i + 1 < size && text.at(i + 1) == '\n')
            ++i;
        start = i + 1;
    }
    if (start < size)
        lines.append(text.mid(start));
    return lines;
}

GDTLines readFile(const QString &fileName)
{
    // A GDT record is a few kilobytes; a file of megabytes is not one.
    return splitLines(readRegularFile(fileName, qint64(16) << 20));
}

} // namespace gdt
} // namespace lyr
