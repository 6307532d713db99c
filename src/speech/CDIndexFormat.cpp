/*
 * Reads and writes the binary CD index. readCDIndex checks the four magic bytes, then IndexReader
 * pulls little-endian fields in file order while readTrack and readEntry fill a CDData through
 * addTrack and addEntry. cdIndexBytes walks the same order through IndexWriter, which collects
 * everything in one QByteArray before writeCDIndex hands it to the device. Reader and writer must
 * keep one field order. The adaptive-only fields (three track integers and each entry's step
 * table) appear exactly when testType is ttAdaptive, on both sides.
 */
#include "CDIndexFormat.h"

#include "platform/Cp1252.h"

#include <QBuffer>
#include <QIODevice>
#include <QtEndian>
#include <cstring>

namespace lyr {

namespace {

// Little-endian reads that fail as a whole when the stream runs dry.
class IndexReader
{
public:
    explicit IndexReader(QIODevice &in)
        : m_in(in)
    {}

    // Zero or negative sizes read nothing, so an empty short string costs no device call. Any read
    // shorter than asked throws, so every later field can count on having all its bytes.
    void read(char *buffer, qint64 size)
    {
        if (size <= 0)
            return;
        if (m_in.read(buffer, size) != size)
            throw EReadError(QStringLiteral("Lesefehler: Der CD-Index endet vorzeitig."));
    }
    uint8_t byte()
    {
        char c;
        read(&c, 1);
        return uint8_t(c);
    }
    int32_t int32()
    {
        char b[4];
        read(b, 4);
        return qFromLittleEndian<qint32>(b);
    }
    QString shortString()
    {
        // The length byte caps n at 255, which is why the fixed 255-byte buffer is always large
        // enough; an n of 0 gives an empty string.
        const int n = byte();
        char buffer[255];
        read(buffer, n);
        return cp1252::decode(buffer, n);
    }
    CDTime time()
    {
        unsigned char b[4];
        read(reinterpret_cast<char *>(b), 4);
        CDTime t;
        t.frame = b[0];
        t.second = b[1];
        t.minute = b[2];
        return t; // b[3] is always 0 on good discs and carries nothing
    }

private:
    QIODevice &m_in;
};

void readEntry(IndexReader &r, CDIndexEntry &e, bool adaptive)
{
    e.text = r.shortString();
    e.startTime = r.time();
    e.endTime = r.time();
    if (!adaptive)
        return;
    // The stored value is the highest index, one less than the table size: 2 means three values
    // follow, while -1 or any other negative value means none.
    const int32_t highest = r.int32();
    // The table grows with what is actually there; a damaged count of 2^31 - 1
    // ends with the stream instead of a huge allocation or an overflow.
    for (int64_t k = 0; k <= int64_t(highest); ++k)
        e.stepTable.push_back(r.int32());
}

void readTrack(IndexReader &r, CDTrack &t)
{
    t.name = r.shortString();
    t.startTime = r.time();
    t.endTime = r.time();
    t.trackType = CDTrackType(r.byte());
    t.testType = CDTestType(r.byte());
    t.signalChannel = CDChannel(r.byte());
    t.secondChannel = CDChannel(r.byte());
    // Read here to keep the field order, but applied only once the entry count is known, since
    // effectiveItemPercent takes both.
    const uint8_t storedPercent = r.byte();
    const bool adaptive = t.testType == CDTestType::ttAdaptive;
    if (adaptive) {
        t.progressStart = r.int32();
        t.progressTarget = r.int32();
        t.recordLimit = r.int32();
    }
    const int32_t count = r.int32();
    for (int32_t i = 0; i < count; ++i)
        readEntry(r, t.addEntry(), adaptive);
    t.itemPercent = CDTrack::effectiveItemPercent(storedPercent, t.entryCount());
}

// Little-endian writes into a byte array; the device gets the whole index at
// once.
class IndexWriter
{
public:
    void byte(uint8_t v) { m_out.append(char(v)); }
    void int32(int32_t v)
    {
        char b[4];
        qToLittleEndian<qint32>(v, b);
        m_out.append(b, 4);
    }
    void shortString(const QString &text, const QString &what)
    {
        int replaced = 0;
        const QByteArray bytes = cp1252::encode(text, &replaced);
        if (replaced > 0)
            throw ECDIndexFormat(
                QStringLiteral("%1 \"%2\" enthält Zeichen außerhalb von Windows-1252.")
                    .arg(what, text));
        if (bytes.size() > 255)
            throw ECDIndexFormat(
                QStringLiteral("%1 \"%2\" ist länger als 255 Zeichen.").arg(what, text));
        byte(uint8_t(bytes.size()));
        m_out.append(bytes);
    }
    void time(const CDTime &t)
    {
        byte(t.frame);
        byte(t.second);
        byte(t.minute);
        byte(0);
    }
    const QByteArray &bytes() const { return m_out; }

private:
    QByteArray m_out;
};

} // namespace

std::unique_ptr<CDData> readCDIndex(QIODevice &in)
{
    char magic[4];
    if (in.read(magic, 4) != 4 || std::memcmp(magic, kCDIndexMagic, 4) != 0)
        return nullptr;
    IndexReader r(in);
    auto data = std::make_unique<CDData>();
    data->identity = r.shortString();
    data->title = r.shortString();
    // Tracks are added in file order, so the n-th track in the file becomes the n-th track of the
    // CDData.
    const int32_t count = r.int32();
    for (int32_t i = 0; i < count; ++i)
        readTrack(r, data->addTrack());
    r.int32(); // the stored test-track count; the track types decide
    // Must run after all tracks are added, so that the test list is built from every track's type.
    data->updateTestTracks();
    return data;
}

std::unique_ptr<CDData> readCDIndex(const QByteArray &bytes)
{
    // The copy gives QBuffer a non-const array to point at; it lives until the nested read has
    // returned.
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    return readCDIndex(buffer);
}

QByteArray cdIndexBytes(const CDData &data)
{
    IndexWriter w;
    // kCDIndexMagic has no terminating zero, so this loop writes exactly its four bytes.
    for (char c : kCDIndexMagic)
        w.byte(uint8_t(c));
    w.shortString(data.identity, QStringLiteral("Die Identität"));
    w.shortString(data.title, QStringLiteral("Der Titel"));
    w.int32(data.trackCount());
    // Counted while writing, with isTestTrack, and stored after the tracks, where readCDIndex
    // reads it and then discards it.
    int testTracks = 0;
    for (int i = 0; i < data.trackCount(); ++i) {
        const CDTrack &t = *data.track(i);
        if (t.isTestTrack())
            ++testTracks;
        w.shortString(t.name, QStringLiteral("Der Name von Track %1").arg(i + 1));
        w.time(t.startTime);
        w.time(t.endTime);
        w.byte(uint8_t(t.trackType));
        w.byte(uint8_t(t.testType));
        w.byte(uint8_t(t.signalChannel));
        w.byte(uint8_t(t.secondChannel));
        // Written as held; the reader passes it through effectiveItemPercent again.
        w.byte(t.itemPercent);
        const bool adaptive = t.testType == CDTestType::ttAdaptive;
        if (adaptive) {
            w.int32(t.progressStart);
            w.int32(t.progressTarget);
            w.int32(t.recordLimit);
        }
        w.int32(t.entryCount());
        for (int k = 0; k < t.entryCount(); ++k) {
            const CDIndexEntry &e = *t.entry(k);
            w.shortString(
                e.text, QStringLiteral("Der Text von Track %1, Eintrag %2").arg(i + 1).arg(k + 1));
            w.time(e.startTime);
            w.time(e.endTime);
            if (adaptive) {
                // Stored as the highest index: a table of three values writes 2, and an empty one
                // writes -1, which readEntry reads back as no values.
                w.int32(int32_t(e.stepTable.size()) - 1);
                for (int32_t v : e.stepTable)
                    w.int32(v);
            }
        }
    }
    w.int32(testTracks);
    return w.bytes();
}

void writeCDIndex(QIODevice &out, const CDData &data)
{
    const QByteArray bytes = cdIndexBytes(data);
    // The whole index goes out in one write, so a short count also throws; errorString supplies
    // the reason, and the code argument is 0.
    if (out.write(bytes) != bytes.size())
        throw OSError(
            QStringLiteral("Der CD-Index kann nicht geschrieben werden: %1").arg(out.errorString()),
            0);
}

} // namespace lyr
