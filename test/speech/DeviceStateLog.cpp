/*
 * Reads the simulator's state log, one JSON object per line, and gives the latest value logged for
 * a field on a channel; deviceReaches polls that reading through waitUntil until it equals the
 * wanted value.
 */
#include "DeviceStateLog.h"

#include "EventWait.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace lyr::test {

QJsonValue lastDeviceState(const QString &stateLog, int channel, const QString &field)
{
    QFile file(stateLog);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QJsonValue last;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        // Lines that are not JSON objects parse to empty objects and never match; a negative
        // channel is compared against a null channel.
        if (o.value(QStringLiteral("field")).toString() == field &&
            o.value(QStringLiteral("channel")) == (channel < 0 ? QJsonValue() : channel))
            last = o.value(QStringLiteral("value"));
    }
    return last;
}

bool deviceReaches(const QString &stateLog, int channel, const QString &field,
                   const QJsonValue &value, int timeoutMs)
{
    return waitUntil([&] { return lastDeviceState(stateLog, channel, field) == value; }, timeoutMs);
}

} // namespace lyr::test
