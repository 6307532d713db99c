#pragma once

#include "link/AudiometerTypes.h"

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>

namespace lyr {

/// VU calibration values (0..4095) of one external source: channel 0 (right)
/// and channel 1 (left).
using VUPair = std::array<uint16_t, 2>;

/// All program-wide settings, kept under "\Configuration" with one value per
/// field of the same name. The main window owns the one instance, loads it at
/// start and saves it after the configuration dialog ends with OK.
class Configuration
{
public:
    /// The defaults; the GDT folders default to the user's home folder.
    Configuration();

    // Fields in their stored order.
    int VUSource = 0; // 0 CD-ROM drive, 1 external CD player, 2 AUX, 3 microphone
    std::array<VUPair, 4> VUValues = {{{0, 0}, {2048, 2048}, {2048, 2048}, {1638, 1638}}};
    int UpdatePeriod = 1;  // days in which a stored exam is updated instead of stored anew
    QString GDTExportPath; // ends with "/" when not empty
    QString GDTImportPath; // ends with "/" when not empty
    bool GDTAddTagToFilename = false;
    QString GDTPatientFilename = QStringLiteral("patient.gdt");
    QString GDTAudiogramFilename = QStringLiteral("audiogram.gdt");
    QString GDTFowlerFilename = QStringLiteral("fowler.gdt");
    QString GDTCarhartFilename = QStringLiteral("carhart.gdt");
    QString GDTFreqBekesyFilename = QStringLiteral("bekesy.gdt");
    QString GDTFixedBekesyFilename = QStringLiteral("fixbekesy.gdt");
    QString GDTSpeechaudiogramFilename = QStringLiteral("sprachaudiogramm.gdt");
    QString GDTDichoticFilename = QStringLiteral("dichotisch.gdt");
    // A stored exam of a patient handed over by practice software goes back
    // to it at once as a result file (6310) in the export folder.
    bool GDTReturnResults = false;
    bool OldExamForComparison = true;
    bool DeleteConfirmation = true;
    int OwnerResolution = 2; // 0 new patient, 1 existing patient, 2 do not save, 3 ask
    TransducerSet EquippedPhones = 0x00B4;
    bool NoAudiometer = true;
    QString SerialPortName = QStringLiteral("COM2"); // any length: "ttyUSB10", "/dev/ttyACM0"
    bool PrintSelectedExams = true;
    bool UseCDDigital = true;
    int SignalLevelStep = 5;  // dB, 1..5
    int MaskingLevelStep = 5; // dB, 1..5
    QString ExternalPath;     // hearing-field scaling program
    QString FreiburgPath;     // alternative CD index files; empty: the built-in one
    QString MainzPath;
    QString GoettingenPath;
    QString MarburgPath;
    QString AdaptivePath;
    int ActivePage = 4; // dialog page shown last, 0..4

    /// Reads every value; absent, mistyped and out-of-range values and paths
    /// written for another system take their defaults. Then announces the
    /// alternative CD index files and ends the GDT folders with "/".
    void load();
    /// Writes every value in one atomic change of the store; afterwards (also
    /// when writing failed) the same follow-up as load(). Throws
    /// ERegistryException when the store cannot be written.
    void save();

    /// Ends non-empty GDT folders with "/". The dialog calls it after copying
    /// its fields back, so exports never go to "<folder>name.gdt".
    void normalizeGDTPaths();

    /// Names of the machine's serial ports ("ttyS0", "ttyUSB0"), in numeric
    /// order. Pseudo-terminals are not listed; a port may still be typed in.
    static QStringList serialPortNames();
    /// Sorts port names so that "ttyS2" comes before "ttyS10".
    static QStringList sortSerialPortNames(QStringList names);

    /// The five positions of the update-period track bar: the stored value
    /// of a position, the first position whose value is >= updatePeriod, and
    /// its label ("1 Tag" stores 2, so a default of 1 becomes 2 after OK).
    static int updatePeriodValue(int position);
    static int updatePeriodPosition(int updatePeriod);
    static QString updatePeriodLabel(int position);

    /// Pre-selectors of channel 0 and 1 for a VU source: 0 CD-ROM (1, 2) when
    /// wired to the digital input, else (3, 4); 1 (3, 4); 2 (5, 6); 3 (8, 8).
    static std::array<Preselector, 2> preselectorsFor(int source, bool useCDDigital);

    bool operator==(const Configuration &) const = default;

private:
    void followUp();
};

} // namespace lyr
