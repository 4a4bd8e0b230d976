#include "catalogue/picturepaths.h"

#include <QFile>
#include <sys/stat.h>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QUrl>
#include <QHash>

namespace tavro {

namespace {

// Picture folders can hold many thousands of files: keep one index per folder, read again
// only when the folder changes, so names are found without regard to case without a scan.
class FolderIndex
{
public:
    static const FolderIndex &of(const QString &folder, bool reread = false)
    {
        static QHash<QString, FolderIndex> cache;
        const QFileInfo info(folder);
        const QString stamp = folderStamp(folder);
        FolderIndex &index = cache[folder];
        if (reread || !index.m_read || index.m_stamp != stamp) {
            index = FolderIndex();
            index.m_read = true;
            index.m_stamp = stamp;
            if (info.isDir()) {
                const QStringList names = QDir(folder).entryList(QDir::Files, QDir::Name);
                for (const QString &name : names) {
                    index.m_byName.insert(name.toLower(), name);
                    const int dot = int(name.lastIndexOf(QLatin1Char('.')));
                    if (dot > 0) {
                        const QString base = name.left(dot).toLower();
                        if (!index.m_byBase.contains(base))
                            index.m_byBase.insert(base, name);
                    }
                }
            }
        }
        return index;
    }
    // A name found in the index is checked on disk; a stale index is read again once.
    static QString name(const QString &folder, const QString &wanted)
    {
        return lookup(folder, [&](const FolderIndex &i) { return i.m_byName.value(wanted.toLower()); });
    }
    static QString anyExtension(const QString &folder, const QString &base)
    {
        return lookup(folder, [&](const FolderIndex &i) { return i.m_byBase.value(base.toLower()); });
    }

private:
    template <class Find>
    static QString lookup(const QString &folder, const Find &find)
    {
        QString hit = find(of(folder));
        if (!hit.isEmpty() && !QFileInfo(folder + QLatin1Char('/') + hit).isFile())
            hit = find(of(folder, true));
        return hit;
    }

    // The folder's identity and its last change to the nanosecond: a folder made again, or a
    // file added, gives another stamp.
    static QString folderStamp(const QString &folder)
    {
        struct stat st {};
        if (::stat(QFile::encodeName(folder).constData(), &st) != 0)
            return QString();
        return QStringLiteral("%1:%2:%3").arg(st.st_ino).arg(st.st_mtim.tv_sec).arg(st.st_mtim.tv_nsec);
    }

    bool m_read = false;
    QString m_stamp;
    QHash<QString, QString> m_byName;
    QHash<QString, QString> m_byBase;
};

// Old catalogues carry Windows paths; either separator splits folder from file name.
void splitPath(const QString &path, QString &folder, QString &file)
{
    const int cut = int(std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\'))));
    folder = cut >= 0 ? path.left(cut) : QString();
    file = path.mid(cut + 1);
}

bool isFile(const QString &path)
{
    return !path.contains(QLatin1Char('\\')) && QFileInfo(path).isFile();
}

// A file of that name in the folder, by exact name or without regard to case.
QString findIn(const QString &folder, const QString &name)
{
    if (folder.isEmpty() || name.isEmpty() || folder.contains(QLatin1Char('\\')))
        return QString();
    const QString exact = folder + QLatin1Char('/') + name;
    if (QFileInfo(exact).isFile())
        return name;
    return FolderIndex::name(folder, name);
}

QString withSlash(const QString &folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

} // namespace

PictureLookup resolvePicture(const QString &column, const QString &stockNo, const QString &picturesFolder)
{
    PictureLookup r;
    const QString p = column;
    if (!p.isEmpty()) {
        if (p.contains(QLatin1String("://"))) {
            // Only pages of the web are loaded in the picture box, and a file address only
            // when it is a picture; any other address is left as it is and not shown.
            const QUrl url(p.trimmed());
            const QString scheme = url.scheme().toLower();
            if (scheme == QStringLiteral("http") || scheme == QStringLiteral("https")) {
                r.kind = PictureLookup::Kind::Web;
                r.show = p;
            } else if (scheme == QStringLiteral("file") && isFile(url.toLocalFile())
                       && !QImageReader::imageFormat(url.toLocalFile()).isEmpty()) {
                r.kind = PictureLookup::Kind::File;
                r.show = url.toLocalFile();
                r.foundName = QFileInfo(r.show).fileName();
            }
            return r;
        }
        if (isFile(p)) {
            r.kind = PictureLookup::Kind::File;
            r.show = p;
            r.foundName = QFileInfo(p).fileName();
            return r;
        }
        // The twin with the other common extension, then the same name with any extension.
        QString folder, file;
        splitPath(p, folder, file);
        QString found;
        if (file.size() > 4 && file.at(file.size() - 4) == QLatin1Char('.')) {
            const QString base = file.left(file.size() - 3);
            const bool isGif = file.right(3).toUpper() == QLatin1String("GIF");
            found = findIn(folder, base + (isGif ? QStringLiteral("jpg") : QStringLiteral("gif")));
            if (found.isEmpty() && !folder.contains(QLatin1Char('\\')) && !folder.isEmpty())
                found = FolderIndex::anyExtension(folder, file.left(file.size() - 4));
        }
        if (!found.isEmpty()) {
            r.kind = PictureLookup::Kind::File;
            r.show = folder + QLatin1Char('/') + found;
            r.newColumn = r.show;
            r.foundName = found;
            return r;
        }
    }

    // By the stock number, in the pictures folder.
    const QString folder = withSlash(picturesFolder);
    const QString dir = folder.chopped(1);
    const QString s = stockNo.trimmed();
    if (!s.isEmpty()) {
        QStringList candidates{s + QStringLiteral(".jpg"), s + QStringLiteral(".gif")};
        if (s.startsWith(QLatin1Char('X')) && s.size() > 1)
            candidates << s.mid(1) + QStringLiteral(".jpg") << s.mid(1) + QStringLiteral(".gif");
        QString found;
        for (const QString &c : std::as_const(candidates)) {
            found = findIn(dir, c);
            if (!found.isEmpty())
                break;
        }
        if (found.isEmpty())
            found = FolderIndex::anyExtension(dir, s);
        if (!found.isEmpty()) {
            r.kind = PictureLookup::Kind::File;
            r.show = folder + found;
            r.foundName = found;
            if (column != r.show)
                r.newColumn = r.show;
            return r;
        }
    }
    // Nothing found: the stored path stays as it is. It may name a drive that is not there
    // just now, or a file that comes back; only a file found replaces it.
    return r;
}

QString pictureAddress(const QString &pictureText, const QString &picturesFolder, const QString &lastFoundName)
{
    // The picture box's own rule: pages of the web, and files on this computer only when they
    // are pictures (by what they hold, so a link named .jpg to any other file is not opened).
    auto picture = [](const QString &path) {
        return isFile(path) && !QImageReader::imageFormat(path).isEmpty() ? QUrl::fromLocalFile(path).toString() : QString();
    };
    const QString text = pictureText.trimmed();
    if (text.isEmpty())
        return lastFoundName.isEmpty() ? QString() : picture(withSlash(picturesFolder) + lastFoundName);
    if (!text.contains(QLatin1String("://")))
        return picture(text);
    const QUrl url(text);
    const QString scheme = url.scheme().toLower();
    if (scheme == QStringLiteral("http") || scheme == QStringLiteral("https"))
        return text;
    return scheme == QStringLiteral("file") ? picture(url.toLocalFile()) : QString();
}

} // namespace tavro
