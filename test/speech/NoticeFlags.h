#pragma once

#include <QList>
#include <QSignalSpy>

namespace lyr::test {

// The flags of the completion notices a spy on CdAudioDevice::notified saw.
inline QList<int> flagsOf(const QSignalSpy &spy)
{
    QList<int> flags;
    for (const QList<QVariant> &args : spy)
        flags << args.at(0).toInt();
    return flags;
}

} // namespace lyr::test
