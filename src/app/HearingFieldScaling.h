#pragma once

#include "gdt/GdtRecord.h"

#include <QString>
#include <array>
#include <cstdint>
#include <functional>

namespace lyr {

class Audiometer;
class Patient;

// The hand-over of the audiometer to the external hearing-field-scaling
// program: the patient file it reads, the device set up for it, and the
// device given back in the state it had.
namespace hearingFieldScaling {

// The eleven lines of "whf.in" in Windows-1252: number, first name, last
// name, date of birth ("dd.mm.yyyy" or empty), street, ZIP code, city,
// insurance, the site's first line and two empty lines. Without patient:
// "-1", "Unbekannt", "Unbekannt" and empty data.
GDTLines patientFileLines(int patientNumber, const Patient *patient, const QString &siteName);
// "whf.in" in the folder of the program.
QString patientFilePath(const QString &programPath);
// Writes the lines, each followed by CR LF, atomically; throws
// EResultFileError with the system's reason.
void writePatientFile(const QString &path, const GDTLines &lines);

// What the external program gets: channel 1 on air conduction 2, channel 0
// on the lateral loudspeaker, both on the pre-selected CD source (the CD-ROM
// inputs with digital CD, else the CD player's) at the CD's input levels and
// 90 dB, outputs off first and on last.
struct DeviceSetup
{
    bool useCDDigital = true;
    std::array<uint16_t, 2> inputLevels = {3000, 3000};
};

// Steps of the hand-over around the program's run: remembers the complete
// state of both channels, sets the device up, hands it over, runs the
// program, takes it back and restores everything, outputs off first. The
// device is taken back and restored also when the program cannot start or
// anything in between fails. Returns what runProgram returned.
int runWithDevice(Audiometer &audiometer, const DeviceSetup &setup,
                  const std::function<int()> &runProgram);

} // namespace hearingFieldScaling
} // namespace lyr
