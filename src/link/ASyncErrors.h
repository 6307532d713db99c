#pragma once

#include "platform/LyrError.h"

#include <cstdint>
#include <exception>

// The failures of the serial link to the audiometer. Callers catch by class:
// every member of the family means "the device no longer talks to us", and
// the main window reconnects on any of them. Failures of the operating
// system's port calls are OSError, which is not of this family.
namespace lyr {

LYR_DECLARE_ERROR(EASyncIO, LyrError);
// A one-byte read or write did not complete in time.
LYR_DECLARE_ERROR(EASyncIOTimeOut, EASyncIO);
// The device echoed another byte than the one sent.
LYR_DECLARE_ERROR(EASyncIOTransmissionError, EASyncIO);
// The device did not answer the resynchronisation.
LYR_DECLARE_ERROR(EASyncIODisconnected, EASyncIO);
// A frame failed on every attempt.
LYR_DECLARE_ERROR(EASyncIOSyntaxError, EASyncIO);

// The family's messages, byte for byte. Hexadecimal values are upper case
// without padding ("Syntax Error with Command: 2F DataHi: 7 DataLo: F0").
EASyncIOTimeOut getByteTimeOut();              // "Timeout in GetByte"
EASyncIOTimeOut sendByteTimeOut();             // "Timeout in SendByte"
EASyncIOTransmissionError transmissionError(); // "Transmission Error in SendByteAck"
EASyncIODisconnected resyncNotPossible();      // "Resync not possible"
EASyncIOSyntaxError commandSyntaxError(uint8_t cmd, uint8_t dataHi, uint8_t dataLo);
EASyncIOSyntaxError statusSyntaxError(uint8_t statusCommand);

// True for the failures that mean the link to the device is gone: the
// EASyncIO family and the system errors of the port (a vanished pseudo
// terminal or an unplugged adapter hangs up with a system error).
bool isLinkFailure(const std::exception &error);

} // namespace lyr
