#include "SoundOutput.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPluginLoader>
#include <QStringList>

namespace lyr {

namespace {

QStringList moduleCandidates()
{
    if (qEnvironmentVariableIsSet("LYR_SOUND_MODULE"))
        return {qEnvironmentVariable("LYR_SOUND_MODULE")};
    const QString name = soundOutputModuleFileName();
    QStringList candidates;
    if (QCoreApplication::instance()) {
        const QDir programFolder(QCoreApplication::applicationDirPath());
        candidates << programFolder.filePath(name)
                   << QDir::cleanPath(programFolder.filePath(QStringLiteral("../lib/lyr/") + name));
    }
    candidates << QStringLiteral(LYR_SOUND_MODULE_BUILD_PATH);
    return candidates;
}

SoundOutputModule *loadModule()
{
    for (const QString &path : moduleCandidates()) {
        if (path.isEmpty() || !QFileInfo(path).isFile())
            continue;
        // Kept for the life of the process: what the module made (sound
        // devices on their way out) may outlive every caller.
        auto *loader = new QPluginLoader(path);
        loader->setLoadHints(QLibrary::PreventUnloadHint);
        if (auto *module = qobject_cast<SoundOutputModule *>(loader->instance()))
            return module;
        qWarning("Sound output module %s cannot be loaded: %s", qPrintable(path),
                 qPrintable(loader->errorString()));
        delete loader;
    }
    qWarning("No sound output module (%s): CDs and sounds play silently",
             qPrintable(soundOutputModuleFileName()));
    return nullptr;
}

} // namespace

QString soundOutputModuleFileName()
{
    return QStringLiteral(LYR_SOUND_MODULE_FILE_NAME);
}

SoundOutputModule *soundOutputModule()
{
    static SoundOutputModule *const module = loadModule();
    return module;
}

} // namespace lyr
