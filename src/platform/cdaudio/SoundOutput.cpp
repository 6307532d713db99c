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
    const QString programFolderPath =
        QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
    if (!programFolderPath.isEmpty()) {
        const QDir programFolder(programFolderPath);
        candidates << programFolder.filePath(name)
                   << QDir::cleanPath(programFolder.filePath(QStringLiteral("../lib/lyr/") + name));
    }
    // The module where the build made it, for a program that runs from the
    // build folder; an installed program never looks into a build tree.
    const QString buildFolder = QStringLiteral(LYR_BUILD_FOLDER);
    if (programFolderPath.isEmpty() || programFolderPath == buildFolder ||
        programFolderPath.startsWith(buildFolder + QLatin1Char('/')))
        candidates << QStringLiteral(LYR_SOUND_MODULE_BUILD_PATH);
    return candidates;
}

// The loader of the module in use, kept for the life of the process: what
// the module made (sound devices on their way out) may outlive every caller.
QPluginLoader *g_moduleLoader = nullptr;

SoundOutputModule *loadModule()
{
    for (const QString &path : moduleCandidates()) {
        if (path.isEmpty() || !QFileInfo(path).isFile())
            continue;
        auto *loader = new QPluginLoader(path);
        loader->setLoadHints(QLibrary::PreventUnloadHint);
        if (auto *module = qobject_cast<SoundOutputModule *>(loader->instance())) {
            g_moduleLoader = loader;
            return module;
        }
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
