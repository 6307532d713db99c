// A second process that writes to a settings file, for the tests of
// concurrent and interrupted writes.
//
//   lyr_settings_writer FILE count PREFIX N   writes "\Stress" PREFIX1..PREFIXN = 1..N
//   lyr_settings_writer FILE payload SIZE     writes "\Kill" "Payload" over and over,
//                                             printing each finished round's number
#include "platform/SettingsStore.h"

#include <QString>
#include <cstdio>
#include <exception>

int main(int argc, char **argv)
{
    if (argc < 5)
        return 2;
    lyr::SettingsStore store(QString::fromLocal8Bit(argv[1]));
    const QString mode = QString::fromLatin1(argv[2]);
    try {
        if (mode == QLatin1String("count")) {
            const QString prefix = QString::fromLocal8Bit(argv[3]);
            const int n = QString::fromLatin1(argv[4]).toInt();
            for (int i = 1; i <= n; ++i)
                store.setValue(QStringLiteral("\\Stress"), prefix + QString::number(i),
                               lyr::RegistryValue::fromDword(uint32_t(i)));
            return 0;
        }
        if (mode == QLatin1String("payload")) {
            const int size = QString::fromLatin1(argv[3]).toInt();
            for (int round = 1;; ++round) {
                const QString token = QString::number(round) + QLatin1Char(';');
                store.setValue(QStringLiteral("\\Kill"), QStringLiteral("Payload"),
                               lyr::RegistryValue::fromString(token.repeated(size / token.size())));
                std::printf("%d\n", round);
                std::fflush(stdout);
            }
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 2;
}
