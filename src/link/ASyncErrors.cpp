/*
 * Builds the exceptions of the serial link's EASyncIO family with fixed message texts and tells
 * link failures apart from other errors. Each factory returns a new exception by value for the
 * caller to throw, and isLinkFailure checks the dynamic type of a caught exception.
 */
#include "ASyncErrors.h"

namespace lyr {

namespace {

// Upper case without padding, as the device's documentation prints them.
QString hex(uint8_t value)
{
    // Base-16 digits in upper case with no leading zero, so 0x07 gives "7" and 0xF0 gives "F0".
    return QString::number(value, 16).toUpper();
}

} // namespace

EASyncIOTimeOut getByteTimeOut()
{
    return EASyncIOTimeOut(QStringLiteral("Timeout in GetByte"));
}

EASyncIOTimeOut sendByteTimeOut()
{
    return EASyncIOTimeOut(QStringLiteral("Timeout in SendByte"));
}

EASyncIOTransmissionError transmissionError()
{
    return EASyncIOTransmissionError(QStringLiteral("Transmission Error in SendByteAck"));
}

EASyncIODisconnected resyncNotPossible()
{
    return EASyncIODisconnected(QStringLiteral("Resync not possible"));
}

EASyncIOSyntaxError commandSyntaxError(uint8_t cmd, uint8_t dataHi, uint8_t dataLo)
{
    return EASyncIOSyntaxError(QStringLiteral("Syntax Error with Command: %1 DataHi: %2 DataLo: %3")
                                   .arg(hex(cmd), hex(dataHi), hex(dataLo)));
}

EASyncIOSyntaxError statusSyntaxError(uint8_t statusCommand)
{
    return EASyncIOSyntaxError(
        QStringLiteral("Syntax Error with StatusCommand: %1").arg(hex(statusCommand)));
}

bool isLinkFailure(const std::exception &error)
{
    // A pointer dynamic_cast yields null for an unrelated type, so all four derived EASyncIO
    // errors count as link failures.
    return dynamic_cast<const EASyncIO *>(&error) != nullptr ||
           dynamic_cast<const OSError *>(&error) != nullptr;
}

} // namespace lyr
