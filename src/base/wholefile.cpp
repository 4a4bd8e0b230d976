/*
 * Writes a file whole or not at all. The constructor makes a hidden temporary beside the target,
 * callers write through device(), and commit() checks the flush, the fsync and the size on disk
 * before renaming the temporary over the target and syncing the folder. A failure before the
 * rename removes the temporary and throws a Failure. A WholeFile destroyed without commit also
 * removes its temporary, so the target keeps its old content.
 */
#include "base/wholefile.h"

#include "base/errors.h"

#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavro {

WholeFile::WholeFile(const QString &path) : m_path(QFileInfo(path).absoluteFilePath())
{
    const QFileInfo target(m_path);
    // Example: "/data/cat.db" becomes "/data/.cat.db.XXXXXX". mkstemp fills in the six X's in
    // place, so pattern then holds the real name, and the shared folder keeps the later rename on
    // one filesystem.
    QByteArray pattern = QFile::encodeName(target.absolutePath() + QStringLiteral("/.") + target.fileName() + QStringLiteral(".XXXXXX"));
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0)
        throw Failure(ErrorNo::FileNotFound, QStringLiteral("The file %1 could not be written: %2.")
                                                 .arg(m_path, QString::fromLocal8Bit(std::strerror(errno))));
    ::fchmod(fd, 0644);
    // Once open succeeds, AutoCloseHandle makes m_file own the descriptor; if it fails, the
    // descriptor is closed and the temporary removed here.
    if (!m_file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        ::unlink(pattern.constData());
        throw Failure(ErrorNo::FileNotFound, QStringLiteral("The file %1 could not be written.").arg(m_path));
    }
    m_temporary = QFile::decodeName(pattern);
}

WholeFile::~WholeFile()
{
    // m_done means commit or fail has already renamed or removed the temporary.
    if (m_done)
        return;
    m_file.close();
    QFile::remove(m_temporary);
}

void WholeFile::fail(const QString &why)
{
    m_file.close();
    QFile::remove(m_temporary);
    // Set before throwing so the destructor does not remove the file again.
    m_done = true;
    throw Failure(ErrorNo::DatabaseError, QStringLiteral("The file %1 could not be written: %2 What was there before is kept.").arg(m_path, why));
}

void WholeFile::commit()
{
    if (!m_file.flush() || m_file.error() != QFileDevice::NoError)
        fail(m_file.errorString() + QLatin1Char('.'));
    const int fd = m_file.handle();
    if (::fsync(fd) != 0)
        fail(QString::fromLocal8Bit(std::strerror(errno)) + QLatin1Char('.'));
    struct stat st {};
    // A file on disk smaller than the position reached by the writes counts as a partial write.
    if (::fstat(fd, &st) != 0 || st.st_size != m_file.pos())
        fail(QStringLiteral("only part of it reached the disk (the disk may be full)."));
    const QString temporary = m_temporary;
    m_file.close();
    // A POSIX rename replaces the target in one step, so readers see either the old file or the
    // new one.
    if (::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(m_path).constData()) != 0) {
        const QString why = QString::fromLocal8Bit(std::strerror(errno));
        QFile::remove(temporary);
        m_done = true;
        throw Failure(ErrorNo::DatabaseError, QStringLiteral("The file %1 could not be written: %2.").arg(m_path, why));
    }
    // The temporary name is gone after the rename; a failed folder sync below is not reported.
    m_done = true;
    // The rename itself reaches the disk with its folder.
    const int dir = ::open(QFile::encodeName(QFileInfo(m_path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

void writeWholeFile(const QString &path, const QByteArray &bytes)
{
    WholeFile file(path);
    file.device()->write(bytes);   // a failed write leaves the device's error for commit() to find
    file.commit();
}

} // namespace tavro
