#include "base/programfolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace tavro {

namespace {
QString withSlash(QString path)
{
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path;
}
} // namespace

QString installedResourceFolder()
{
    const QString fromEnv = qEnvironmentVariable("TAVRO_RESOURCES");
    if (!fromEnv.isEmpty())
        return withSlash(fromEnv);
    const QString appDir = QCoreApplication::applicationDirPath();
    for (const QString &candidate : {appDir + QStringLiteral("/../share/tavro"),
                                     appDir + QStringLiteral("/../../share/tavro")}) {
        if (QFileInfo(candidate).isDir())
            return withSlash(QDir(candidate).canonicalPath());
    }
    return QString();
}

void fillProgramFolder(const QString &folder, const QString &resourceFolder)
{
    QDir().mkpath(folder);
    if (resourceFolder.isEmpty() || !QFileInfo(resourceFolder).isDir())
        return;
    const QDir source(resourceFolder);
    QDirIterator it(resourceFolder, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString from = it.next();
        const QString to = withSlash(folder) + source.relativeFilePath(from);
        if (QFileInfo::exists(to))
            continue;
        QDir().mkpath(QFileInfo(to).absolutePath());
        if (QFile::copy(from, to))
            QFile(to).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    }
}

QString programFolder()
{
    const QString fromEnv = qEnvironmentVariable("TAVRO_HOME");
    const QString folder = fromEnv.isEmpty() ? withSlash(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
                                             : withSlash(QDir(fromEnv).absolutePath());
    // A new or empty folder gets the demo catalogue, the tips and the pictures, whichever
    // folder it is. Once per run: later calls (each window's PrepareForm) find it filled.
    static QString filled;
    if (filled != folder) {
        // The per-user folder gets whatever is missing; a folder of the user's own choosing
        // is only filled while it holds nothing, so a shop's own folder is never added to.
        const QDir dir(folder);
        if (fromEnv.isEmpty() || !dir.exists() || dir.isEmpty())
            fillProgramFolder(folder, installedResourceFolder());
        filled = folder;
    }
    // The pictures and supplier-list folders are always there for the user to fill.
    QDir().mkpath(folder + QStringLiteral("pictures"));
    QDir().mkpath(folder + QStringLiteral("Supplier"));
    return folder;
}

} // namespace tavro
