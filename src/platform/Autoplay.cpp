#include "Autoplay.h"

#include "SettingsStore.h"

#include <QProcess>
#include <QStandardPaths>
#include <QtDebug>
#include <optional>

namespace lyr {

namespace {

const QString kSchema = QStringLiteral("org.gnome.desktop.media-handling");
const QString kSetting = QStringLiteral("autorun-never");
const QString kMarkerKey = kRegistryRoot + QStringLiteral("\\AutoPlay");
const QString kMarker = QStringLiteral("SwitchedOff");
constexpr int kProgramTimeoutMs = 5000;

// Runs gsettings; the standard output on success, nothing when the program,
// the schema or the setting is missing.
std::optional<QByteArray> gsettings(const QStringList &arguments)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("gsettings"));
    if (program.isEmpty())
        return std::nullopt;
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(kProgramTimeoutMs)) {
        process.kill();
        process.waitForFinished();
        return std::nullopt;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return process.readAllStandardOutput().trimmed();
}

// The desktop's "never start a program for media" setting, if there is one.
std::optional<bool> autorunNever()
{
    const std::optional<QByteArray> out = gsettings({QStringLiteral("get"), kSchema, kSetting});
    if (out == "true")
        return true;
    if (out == "false")
        return false;
    return std::nullopt;
}

bool setAutorunNever(bool never)
{
    return gsettings({QStringLiteral("set"), kSchema, kSetting,
                      never ? QStringLiteral("true") : QStringLiteral("false")})
        .has_value();
}

bool switchedOffByUs()
{
    DefaultedRegistry reg;
    return reg.openKeyReadOnly(kMarkerKey) && reg.readBoolDef(kMarker, false);
}

void rememberSwitchedOff(bool off)
{
    try {
        if (off) {
            Registry reg;
            reg.openKey(kMarkerKey, true);
            reg.writeBool(kMarker, true);
        } else {
            SettingsStore::userStore().deleteValue(kMarkerKey, kMarker);
        }
    } catch (const LyrError &e) {
        // The switch itself worked; only the note for a crash is missing.
        qWarning("Autoplay switch not remembered: %s", e.what());
    }
}

} // namespace

bool IsAudioCDAutoPlay()
{
    const std::optional<bool> never = autorunNever();
    if (!never)
        return false;
    return !*never || switchedOffByUs();
}

void SetAudioCDAutoPlay(bool on)
{
    const std::optional<bool> never = autorunNever();
    if (!never)
        return;
    if (on) {
        if (*never && !setAutorunNever(false))
            return;
        if (switchedOffByUs())
            rememberSwitchedOff(false);
        return;
    }
    // Only a switch we made ourselves is remembered, so a user who keeps
    // autorun off never gets it switched on by us.
    if (!*never && setAutorunNever(true))
        rememberSwitchedOff(true);
}

void RestoreAudioCDAutoPlay()
{
    if (!switchedOffByUs())
        return;
    const std::optional<bool> never = autorunNever();
    if (!never)
        return; // keep the note for a session where the switch exists
    if (*never && !setAutorunNever(false))
        return;
    rememberSwitchedOff(false);
}

} // namespace lyr
