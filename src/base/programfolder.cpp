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
    QString folder;
    if (!fromEnv.isEmpty()) {
        folder = withSlash(QDir(fromEnv).absolutePath());
    } else {
        folder = withSlash(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
        // Once per run: later calls (each window's PrepareForm) find it filled already.
        static const bool filled = (fillProgramFolder(folder, installedResourceFolder()), true);
        Q_UNUSED(filled);
    }
    // The pictures and supplier-list folders are always there for the user to fill.
    QDir().mkpath(folder + QStringLiteral("pictures"));
    QDir().mkpath(folder + QStringLiteral("Supplier"));
    return folder;
}

} // namespace tavro
