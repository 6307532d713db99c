/*
 * Wraps libcdio's paranoia reader for one drive or disc image. open() loads the libraries, opens
 * the device, identifies the drive and creates the paranoia reader, and close() frees these in
 * reverse order. tableOfContents() and read() both call open() first, so they work on a fresh or
 * closed reader. m_next remembers the frame the paranoia reader stands at, so consecutive reads
 * need no seek; a failed read or close() sets it to -1, which forces a seek on the next read.
 */
#include "CdAudioReader.h"

#include "CdioLibrary.h"

#include <QFileInfo>
#include <cstring>

namespace lyr {

namespace {

// Reads that fail this often in a row give up on the sector.
constexpr int kRetries = 20;

} // namespace

QString cdDevicePath(const QString &name)
{
    // A name without a slash becomes a node under /dev, for example "sr0" gives "/dev/sr0". An
    // empty name stays empty, and open() passes it on as null.
    if (!name.isEmpty() && !name.contains(QLatin1Char('/')))
        return QStringLiteral("/dev/") + name;
    return name;
}

CdAudioReader::CdAudioReader(const QString &device)
    : m_device(cdDevicePath(device))
{}

CdAudioReader::~CdAudioReader()
{
    close();
}

bool CdAudioReader::open(QString *error)
{
    // m_paranoia is set only after every step has succeeded, so it alone marks a reader as open.
    if (m_paranoia)
        return true;
    const cdio::Library *lib = cdio::library();
    const cdio::Paranoia *par = cdio::paranoia();
    if (!lib || !par) {
        *error = QStringLiteral("Das digitale Lesen von CDs ist auf diesem Rechner nicht möglich "
                                "(libcdio_paranoia fehlt).");
        return false;
    }
    const QByteArray name = m_device.toLocal8Bit();
    // A regular file is opened with DRIVER_UNKNOWN, so libcdio picks an image driver for it;
    // anything else, including an empty name, goes to the device driver.
    const bool image = QFileInfo(m_device).isFile();
    m_cdio = lib->open(name.isEmpty() ? nullptr : name.constData(),
                       image ? DRIVER_UNKNOWN : DRIVER_DEVICE);
    if (!m_cdio) {
        *error = QStringLiteral("Im Laufwerk %1 liegt keine lesbare CD.")
                     .arg(m_device.isEmpty() ? QStringLiteral("(Standard)") : m_device);
        return false;
    }
    // CDDA_MESSAGE_FORGETIT with a null message buffer discards the drive's diagnostic messages.
    m_drive = par->identify(m_cdio, CDDA_MESSAGE_FORGETIT, nullptr);
    if (!m_drive || par->openDrive(m_drive) != 0) {
        *error = QStringLiteral("Das Laufwerk %1 kann keine Audio-CDs digital lesen.")
                     .arg(m_device.isEmpty() ? QStringLiteral("(Standard)") : m_device);
        // close() frees whatever of m_cdio and m_drive already exists, so a half-opened reader
        // keeps nothing.
        close();
        return false;
    }
    m_paranoia = par->init(m_drive);
    if (!m_paranoia) {
        *error =
            QStringLiteral("Das digitale Lesen von %1 lässt sich nicht beginnen.").arg(m_device);
        close();
        return false;
    }
    // Full checking, but a sector that stays unreadable is skipped rather
    // than read for ever.
    par->modeset(m_paranoia, PARANOIA_MODE_FULL ^ PARANOIA_MODE_NEVERSKIP);
    // A fresh reader's position is unknown, so the first read() seeks.
    m_next = -1;
    return true;
}

void CdAudioReader::close()
{
    // Each pointer is nulled after it is freed, so a second close() or the destructor does nothing
    // more.
    const cdio::Paranoia *par = cdio::paranoia();
    if (m_paranoia)
        par->free(m_paranoia);
    m_paranoia = nullptr;
    if (m_drive)
        par->closeDrive(m_drive);
    m_drive = nullptr;
    if (m_cdio)
        cdio::library()->destroy(m_cdio);
    m_cdio = nullptr;
    m_next = -1;
}

bool CdAudioReader::tableOfContents(std::vector<int> *starts, int *leadOut, QString *error)
{
    if (!open(error))
        return false;
    const cdio::Library *lib = cdio::library();
    // Cleared so that a repeated call does not append to an earlier table.
    starts->clear();
    const track_t first = lib->firstTrack(m_cdio);
    const track_t count = lib->trackCount(m_cdio);
    if (first == CDIO_INVALID_TRACK || count == CDIO_INVALID_TRACK || count == 0) {
        *error = QStringLiteral("Die CD in %1 hat kein lesbares Inhaltsverzeichnis.").arg(m_device);
        return false;
    }
    // Track numbers run from first to first + count - 1. libcdio's LBA counts the 150 lead-in
    // frames, so these starts use the same numbering as read().
    for (int t = first; t < first + count; ++t) {
        const lba_t lba = lib->trackLba(m_cdio, track_t(t));
        if (lba == CDIO_INVALID_LBA) {
            *error =
                QStringLiteral("Die CD in %1 hat kein lesbares Inhaltsverzeichnis.").arg(m_device);
            return false;
        }
        starts->push_back(int(lba));
    }
    *leadOut = int(lib->trackLba(m_cdio, CDIO_CDROM_LEADOUT_TRACK));
    if (*leadOut == CDIO_INVALID_LBA) {
        *error = QStringLiteral("Die CD in %1 hat kein lesbares Inhaltsverzeichnis.").arg(m_device);
        return false;
    }
    return true;
}

bool CdAudioReader::read(int first, int count, int16_t *out, QString *error)
{
    // A zero or negative count succeeds without even opening the drive.
    if (count <= 0)
        return true;
    if (!open(error))
        return false;
    // Paranoia counts sectors from 0 at frame 150, so a position below that has no sector.
    if (first < kLeadIn) {
        *error = QStringLiteral("Die Position %1 liegt vor dem ersten Titel der CD.").arg(first);
        return false;
    }
    const cdio::Paranoia *par = cdio::paranoia();
    // The reader seeks only when the request does not continue the last read. For example, after
    // frames 1000..1012 m_next is 1013, and read(1013, …) goes straight on. A request at frame
    // 1000 seeks to sector 850.
    if (m_next != first) {
        par->seek(m_paranoia, first - kLeadIn, SEEK_SET);
        m_next = first;
    }
    for (int i = 0; i < count; ++i) {
        // Each call yields one sector, 1176 values, after up to kRetries failed attempts. Each
        // sector is copied into out at its frame's offset before the next call.
        const int16_t *sector = par->read(m_paranoia, nullptr, kRetries);
        if (!sector) {
            // After a failed sector the position is unknown, so the next read seeks.
            m_next = -1;
            *error = QStringLiteral("Die CD in %1 lässt sich an der Position %2 nicht lesen.")
                         .arg(m_device)
                         .arg(first + i);
            return false;
        }
        std::memcpy(out + size_t(i) * kValuesPerFrame, sector,
                    sizeof(int16_t) * size_t(kValuesPerFrame));
        ++m_next;
    }
    return true;
}

} // namespace lyr
