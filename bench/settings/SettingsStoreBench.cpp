// Measures the settings store in a temporary folder: a read from the cache
// (one stat of the file), a read after another process changed the file (a
// full parse), one locked atomic write, and saving the configuration record
// in one atomic change against writing its 31 values one by one. Prints
// medians and ratios.

#include "platform/SettingsStore.h"
#include "settings/Configuration.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

using namespace lyr;

namespace {

double medianMicroseconds(int rounds, const std::function<void()> &body)
{
    std::vector<double> times;
    times.reserve(size_t(rounds));
    for (int i = 0; i < rounds; ++i) {
        const auto start = std::chrono::steady_clock::now();
        body();
        times.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                .count());
    }
    std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(3, atoi(argv[1])) : 51;
    QTemporaryDir dir;
    qputenv("XDG_CONFIG_HOME", dir.path().toLocal8Bit());
    SettingsStore &store = SettingsStore::userStore();
    SettingsStore other(store.filePath()); // stands for lyr-admin

    // A store of realistic size: the configuration and a few hundred values.
    Configuration config;
    config.save();
    for (int i = 0; i < 300; ++i)
        store.setValue(kRegistryRoot + QStringLiteral("\\SignalSchemes\\Audio"),
                       QStringLiteral("Scheme %1").arg(i),
                       RegistryValue::fromBinary(QByteArray(16, char(i))));
    const QString key = kRegistryRoot + QStringLiteral("\\Configuration");

    const double cached =
        medianMicroseconds(rounds, [&] { store.value(key, QStringLiteral("SerialPortName")); });
    int n = 0;
    // Only the read is timed: the other store changes the file first.
    std::vector<double> reads;
    for (int i = 0; i < rounds; ++i) {
        other.setValue(key, QStringLiteral("Counter"), RegistryValue::fromDword(uint32_t(++n)));
        reads.push_back(
            medianMicroseconds(1, [&] { store.value(key, QStringLiteral("Counter")); }));
    }
    std::nth_element(reads.begin(), reads.begin() + reads.size() / 2, reads.end());
    const double changed = reads[reads.size() / 2];
    const double oneWrite = medianMicroseconds(rounds, [&] {
        store.setValue(key, QStringLiteral("Counter"), RegistryValue::fromDword(uint32_t(++n)));
    });
    const double save = medianMicroseconds(rounds, [&] {
        config.UpdatePeriod = ++n;
        config.save();
    });
    const double oneByOne = medianMicroseconds(std::max(3, rounds / 5), [&] {
        Registry reg;
        reg.openKey(key, true);
        for (int i = 0; i < 31; ++i)
            reg.writeInteger(QStringLiteral("Value%1").arg(i), ++n);
    });
    const double load = medianMicroseconds(rounds, [&] { config.load(); });

    std::printf("settings store, %d rounds, medians:\n", rounds);
    std::printf("  cached read                      %10.1f us\n", cached);
    std::printf("  read after another store wrote   %10.1f us  (%.1f x a cached read)\n", changed,
                changed / cached);
    std::printf("  one write (lock, fsync, rename)  %10.1f us\n", oneWrite);
    std::printf("  Configuration::save (31 values)  %10.1f us  (%.2f x one write)\n", save,
                save / oneWrite);
    std::printf("  31 separate writes               %10.1f us  (%.1f x the grouped save)\n",
                oneByOne, oneByOne / save);
    std::printf("  Configuration::load              %10.1f us  (%.1f x a cached read)\n", load,
                load / cached);
    return 0;
}
